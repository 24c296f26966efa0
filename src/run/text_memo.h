// TextMemo: the answers a run remembers by a text, such as the record a lookup
// key finds. The texts are kept one after the other in one string and the
// table is open addressing in one array, so that a search touches little
// memory: a run asks tens of thousands of times.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vecthelp {

class TextMemo {
 public:
  // The answer remembered for text, or nullptr.
  const int* Find(std::string_view text) const {
    if (slots_.empty()) return nullptr;
    const uint32_t hash = Hash(text);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.hash == hash && slot.length == text.size() &&
          std::memcmp(texts_.data() + slot.offset, text.data(), text.size()) == 0)
        return &slot.answer;
    }
  }

  // Remembers answer for text (of at most 65535 bytes), which is not
  // remembered yet.
  void Store(std::string_view text, int answer) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Slot slot;
    slot.used = true;
    slot.hash = Hash(text);
    slot.offset = static_cast<uint32_t>(texts_.size());
    slot.length = static_cast<uint16_t>(text.size());
    slot.answer = answer;
    texts_.append(text);
    Place(slot);
    ++count_;
  }

  size_t Count() const { return count_; }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t offset = 0;  // of the text in texts_
    int32_t answer = 0;
    uint16_t length = 0;
    bool used = false;
  };

  // FNV-1a: the texts are short keys and descriptions.
  static uint32_t Hash(std::string_view text) {
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
  }

  void Place(const Slot& slot) {
    size_t i = slot.hash & mask_;
    while (slots_[i].used) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old)
      if (slot.used) Place(slot);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  std::string texts_;
};

}  // namespace vecthelp
