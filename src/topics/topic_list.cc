#include "topics/topic_list.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "topics/record_heap.h"
#include "console/run_end.h"

namespace vecthelp {

SortedList::SortedList(int capacity, int growth_step, RecordHeap& heap)
    : heap_(heap), capacity_(capacity), growth_step_(growth_step) {
  heap_.Charge(sizeof(ListItem) * capacity_);
  slots_ = growth_step_ > 0 ? MaxListItems : capacity_;
  items_ = static_cast<ListItem*>(std::malloc(sizeof(ListItem) * slots_));
  if (!items_) {
    heap_.Uncharge(sizeof(ListItem) * capacity_);
    RuntimeError(kHeapOverflow, "out of memory");
  }
}

SortedList::~SortedList() {
  // The variants dispose of their items in their own destructors; this only
  // covers a list whose variant never got that far.
  if (items_) heap_.Uncharge(sizeof(ListItem) * capacity_);
  std::free(items_);
}

void SortedList::Dispose() {
  for (int i = 0; i < count_; ++i) ReleaseItem(items_[i]);
  DropItems();
}

void SortedList::DropItems() {
  ++changes_;
  count_ = 0;
  if (items_) heap_.Uncharge(sizeof(ListItem) * capacity_);
  std::free(items_);
  items_ = nullptr;
  capacity_ = 0;
}

void SortedList::OrderItems() {
  ++changes_;
  std::reverse(items_, items_ + count_);
  std::stable_sort(items_, items_ + count_,
                   [this](ListItem a, ListItem b) { return Compare(a, b) < 0; });
}

namespace {

// The binary search of a sorted list of count items, compare(i) comparing
// item i with the probe: index becomes the first of a run of equal items when
// duplicates are allowed, else that of the equal item, or where the probe
// belongs.
template <typename CompareAt>
bool BinarySearch(int count, bool allow_duplicates, CompareAt compare, int& index) {
  int lo = 0, hi = count - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = compare(mid);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (!allow_duplicates) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

}  // namespace

bool FindSorted(const SortedList& list, ListItem probe, int& index) {
  return BinarySearch(list.count_, list.AllowDuplicates,
                      [&](int i) { return list.Compare(list.items_[i], probe); }, index);
}

void AddSorted(SortedList& list, ListItem item) {
  int i = list.count_;
  if (!list.defer_order_) {
    bool found = FindSorted(list, item, i);
    if (found && !list.AllowDuplicates) return;
  }
  InsertItem(list, item, i);
}

void InsertItem(SortedList& list, ListItem item, int i) {
  if (list.count_ == list.capacity_) {
    int capacity = list.count_ + list.growth_step_;
    if (capacity > MaxListItems) capacity = MaxListItems;
    if (capacity > list.slots_) capacity = list.slots_;
    if (capacity != list.capacity_) {
      // The larger array is charged while the old one is still held.
      list.heap_.Charge(sizeof(ListItem) * capacity);
      list.heap_.Uncharge(sizeof(ListItem) * list.capacity_);
      list.capacity_ = capacity;
    }
    if (list.count_ == list.capacity_) return;
  }
  ++list.changes_;
  std::memmove(list.items_ + i + 1, list.items_ + i, sizeof(ListItem) * (list.count_ - i));
  list.items_[i] = item;
  ++list.count_;
}

int CompareTopicKeys(std::string_view stored_key, std::string_view probe_key, bool prefix_mode) {
  return CompareKeyParts(SubView(stored_key, 3, 20), SubView(probe_key, 3, 20), prefix_mode);
}

namespace {

// CompareKeyParts outside prefix mode, of parts whose first m characters
// (m at most the shorter length) are the same and, when m is below it, whose
// character m + 1 differs.
int CompareFromDifference(std::string_view s, std::string_view p, size_t m) {
  const size_t n = s.size() < p.size() ? s.size() : p.size();
  if (m == n && s.size() == p.size()) return 0;
  // Two interrupts with the same first four characters (the class letter,
  // the interrupt number and one more): characters 6-7 decide first.
  const size_t head = n < 4 ? n : 4;
  if (n > 0 && s[0] == 'I' && p[0] == 'I' && m >= head &&
      (s.size() < 4 ? s.size() : 4) == (p.size() < 4 ? p.size() : 4)) {
    int c = CompareBytes(SubView(s, 6, 2), SubView(p, 6, 2));
    if (c != 0) return c;
  }
  if (m < n) return static_cast<unsigned char>(s[m]) < static_cast<unsigned char>(p[m]) ? -1 : 1;
  return s.size() < p.size() ? -1 : 1;
}

}  // namespace

int CompareKeyParts(std::string_view s, std::string_view p, bool prefix_mode) {
  if (!prefix_mode) {
    // One scan for the first character in which they differ answers every
    // test of the order.
    const size_t n = s.size() < p.size() ? s.size() : p.size();
    size_t m = 0;
    while (m < n && s[m] == p[m]) ++m;
    return CompareFromDifference(s, p, m);
  }
  return ComparePrefixParts(s, CutPrefixProbe(p));
}

int TopicList::CompareExact(const KeyPart& a, const KeyPart& b) {
  // CompareFromDifference on zero-padded parts, with no view made: a search
  // compares hundreds of thousands of parts. The first character in which
  // they differ is found 8 bytes at a time.
  uint64_t wa[3], wb[3];
  std::memcpy(wa, a.text, sizeof wa);
  std::memcpy(wb, b.text, sizeof wb);
  size_t m = 24;
  for (int w = 0; w < 3; ++w) {
    if (const uint64_t x = wa[w] ^ wb[w]) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(x)
                                                                 : std::countl_zero(x);
      m = static_cast<size_t>(w) * 8 + static_cast<size_t>(bit) / 8;
      break;
    }
  }
  const size_t la = a.length, lb = b.length;
  const size_t n = la < lb ? la : lb;
  if (m > n) m = n;
  if (m == n && la == lb) return 0;
  const auto* ta = reinterpret_cast<const unsigned char*>(a.text);
  const auto* tb = reinterpret_cast<const unsigned char*>(b.text);
  // Two interrupts with the same first four characters (the class letter,
  // the interrupt number and one more): characters 6-7 decide first.
  if (n > 0 && ta[0] == 'I' && tb[0] == 'I' && m >= (n < 4 ? n : 4) &&
      (la < 4 ? la : 4) == (lb < 4 ? lb : 4)) {
    // Characters 6-7 as far as each part has them, in byte order.
    const size_t ca = la > 5 ? (la - 5 < 2 ? la - 5 : 2) : 0;
    const size_t cb = lb > 5 ? (lb - 5 < 2 ? lb - 5 : 2) : 0;
    const size_t both = ca < cb ? ca : cb;
    for (size_t i = 5; i < 5 + both; ++i)
      if (ta[i] != tb[i]) return ta[i] < tb[i] ? -1 : 1;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (m < n) return ta[m] < tb[m] ? -1 : 1;
  return la < lb ? -1 : 1;
}

std::string_view CutPrefixProbe(std::string_view p) {
  // The probe is cut to the length of its class letter with its numbers.
  int n = -1;
  if (!p.empty()) {
    switch (p[0]) {
      case 'I':
        n = PosOf("AH", p) ? 7 : PosOf("AX", p) ? 9 : 3;
        break;
      case 'M':
      case 'a':
        n = 9;
        break;
      case 'P':
        n = 5;
        break;
      case 'R':
        n = 3;
        break;
      case 'S':
        n = 1;
        break;
      default:
        break;
    }
  }
  if (n >= 0 && static_cast<int>(p.size()) > n) p = p.substr(0, n);
  return p;
}

int ComparePrefixParts(std::string_view s, std::string_view cut) {
  // A stored key that holds the cut probe anywhere matches it (PosOf, with
  // the key parts short enough for a plain scan).
  if (!cut.empty() && cut.size() <= s.size()) {
    for (size_t at = 0; at + cut.size() <= s.size(); ++at) {
      size_t i = 0;
      while (i < cut.size() && s[at + i] == cut[i]) ++i;
      if (i == cut.size()) return 0;
    }
  }
  return CompareBytes(s, cut);
}

int ComparePositions(int32_t stored, int32_t probe) {
  return stored > probe ? 1 : stored < probe ? -1 : 0;
}

TopicList::TopicList(RecordHeap& heap) : SortedList(10, 10, heap) { AllowDuplicates = true; }

void TopicList::EndDeferredOrder() {
  if (!defer_order_) return;
  defer_order_ = false;
  // What OrderItems does, with the comparison made on the key parts side by
  // side: the parts are then ready for the searches.
  const int count = ItemCount();
  ListItem* items = MutableItems();
  struct Entry {
    KeyPart part;
    ListItem item;
  };
  std::vector<Entry> entries(count);
  for (int i = 0; i < count; ++i) {
    Entry& e = entries[i];
    e.item = items[count - 1 - i];  // the records stored last first among equal ones
    e.part = KeyPart::Of(*e.item.record);
  }
  // The order of the entries: by a code of each part's first characters,
  // which orders two parts as the exact comparison does wherever the codes
  // differ, and by that comparison where they are the same. Sorting codes
  // moves a fifth of the bytes and compares one number for most pairs. A
  // part with a zero byte could be ordered otherwise by its code: a list
  // that has one is sorted by the comparison alone.
  std::vector<SortCode> codes(static_cast<size_t>(count));
  bool coded = true;
  for (int i = 0; i < count; ++i) {
    const KeyPart& part = entries[static_cast<size_t>(i)].part;
    if (std::memchr(part.text, 0, part.length)) coded = false;
    codes[static_cast<size_t>(i)] = {OrderCode(part), i};
  }
  if (coded) {
    std::stable_sort(codes.begin(), codes.end(), [&](const SortCode& a, const SortCode& b) {
      if (a.code != b.code) return a.code < b.code;
      return CompareExact(entries[static_cast<size_t>(a.at)].part, entries[static_cast<size_t>(b.at)].part) < 0;
    });
  } else {
    std::stable_sort(codes.begin(), codes.end(), [&](const SortCode& a, const SortCode& b) {
      return CompareExact(entries[static_cast<size_t>(a.at)].part, entries[static_cast<size_t>(b.at)].part) < 0;
    });
  }
  std::vector<KeyPart> parts(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Entry& e = entries[static_cast<size_t>(codes[static_cast<size_t>(i)].at)];
    items[i] = e.item;
    parts[static_cast<size_t>(i)] = e.part;
  }
  NoteChange();
  parts_made_at_ = Changes();
  MakePartTable(parts);
}

uint64_t TopicList::OrderCode(const KeyPart& part) {
  // The first eight characters as a number, the first the highest byte; an
  // interrupt's characters 6-7 before its fifth, as the exact comparison
  // takes them. A character a part does not have counts as zero, below any
  // it has.
  const auto* t = reinterpret_cast<const unsigned char*>(part.text);
  static constexpr int kPlain[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  static constexpr int kInterrupt[8] = {0, 1, 2, 3, 5, 6, 4, 7};
  const int* order = part.length > 0 && t[0] == 'I' ? kInterrupt : kPlain;
  uint64_t code = 0;
  for (int i = 0; i < 8; ++i) code = code << 8 | t[order[i]];
  return code;
}

int TopicList::Compare(ListItem stored, ListItem probe) const {
  return CompareTopicKeys(stored.record->Key.View(), probe.record->Key.View(), PrefixMode);
}

static void ReleaseHeld(RecordHeap& heap, HeldString& s) {
  if (s.data) heap.ReleaseBlock(const_cast<char*>(s.data), s.length);
  s = HeldString();
}

void TopicList::ReleaseItem(ListItem item) {
  ReleaseHeld(heap_, item.record->Key);
  ReleaseHeld(heap_, item.record->OwnerKey);
  heap_.ReleaseBlock(item.record, sizeof(TopicRecord));
}

BoundaryList::BoundaryList(RecordHeap& heap) : SortedList(kBoundaryCapacity, 0, heap) {
  AllowDuplicates = false;
}

int BoundaryList::Compare(ListItem stored, ListItem probe) const {
  return ComparePositions(stored.position, probe.position);
}

TopicList::KeyPart TopicList::KeyPart::Of(std::string_view part) {
  KeyPart k;
  std::memset(k.text, 0, sizeof k.text);
  k.length = static_cast<uint8_t>(part.size());
  if (!part.empty()) std::memcpy(k.text, part.data(), part.size());
  return k;
}

TopicList::KeyPart TopicList::KeyPart::Of(const TopicRecord& record) {
  return Of(SubView(record.Key.View(), 3, 20));
}

void TopicList::MakeKeyParts() const {
  std::vector<KeyPart> parts(static_cast<size_t>(ItemCount()));
  for (int i = 0; i < ItemCount(); ++i) parts[static_cast<size_t>(i)] = KeyPart::Of(*RecordAt(i));
  parts_made_at_ = Changes();
  MakePartTable(parts);
}

TopicList::KeyPart TopicList::PartAt(int i) const {
  const PartSlot& slot = first_of_part_[slot_of_[static_cast<size_t>(i)]];
  KeyPart part;
  std::memcpy(part.text, slot.text, kSlotPartBytes);
  std::memset(part.text + kSlotPartBytes, 0, sizeof part.text - kSlotPartBytes);
  part.length = slot.length;
  return part;
}

namespace {

// A key part's hash: where it goes among the slots of the part table.
size_t PartHash(const char (&text)[24], uint8_t length, size_t slots) {
  uint64_t w[3];
  std::memcpy(w, text, sizeof w);
  uint64_t h = (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^
               (w[2] * 0x165667B19E3779F9ull) ^ length;
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  // The hash taken to 0 .. slots - 1 (fewer than 2^32) by its high bits:
  // the table need not have a power of two slots.
  return static_cast<size_t>(((h >> 32) * slots) >> 32);
}

}  // namespace

void TopicList::MakePartTable(const std::vector<KeyPart>& parts) const {
  // Four parts for every five slots at most: a few looks, in one or two
  // neighbouring places of memory.
  const size_t slots = parts.size() + parts.size() / 4 + 1;
  PartSlot empty{};
  empty.first = -1;
  first_of_part_.assign(slots, empty);
  slot_of_.resize(parts.size());
  first_of_table_.clear();
  // In list order, so that each slot keeps the first record of its part.
  for (size_t i = 0; i < parts.size(); ++i) {
    const KeyPart& part = parts[i];
    if (const int table = TableNumberSlot(part); table >= 0) {
      if (static_cast<size_t>(table) >= first_of_table_.size()) first_of_table_.resize(static_cast<size_t>(table) + 1, -1);
      if (first_of_table_[static_cast<size_t>(table)] < 0) first_of_table_[static_cast<size_t>(table)] = static_cast<int16_t>(i);
    }
    for (size_t at = PartHash(part.text, part.length, slots);; at = at + 1 == slots ? 0 : at + 1) {
      PartSlot& slot = first_of_part_[at];
      if (slot.first < 0) {
        std::memcpy(slot.text, part.text, kSlotPartBytes);
        slot.length = part.length;
        slot.first = static_cast<int16_t>(i);
      } else if (slot.length != part.length || std::memcmp(slot.text, part.text, kSlotPartBytes) != 0) {
        continue;
      }
      slot_of_[i] = static_cast<uint16_t>(at);
      break;
    }
  }
}

int TopicList::TableNumberSlot(const KeyPart& part) {
  if ((part.length != 5 && part.length != 6) || part.text[0] != 'T') return -1;
  int number = 0;
  for (int k = 1; k < part.length; ++k) {
    const unsigned digit = static_cast<unsigned char>(part.text[k]) - unsigned{'0'};
    if (digit > 9) return -1;
    number = number * 10 + static_cast<int>(digit);
  }
  return part.length == 5 ? number : 10000 + number;
}

int TopicList::FirstOfPart(const KeyPart& part) const {
  if (const int table = TableNumberSlot(part); table >= 0)
    return static_cast<size_t>(table) < first_of_table_.size() ? first_of_table_[static_cast<size_t>(table)] : -1;
  const size_t slots = first_of_part_.size();
  for (size_t at = PartHash(part.text, part.length, slots);; at = at + 1 == slots ? 0 : at + 1) {
    const PartSlot& slot = first_of_part_[at];
    if (slot.first < 0) return -1;
    if (slot.length == part.length && std::memcmp(slot.text, part.text, kSlotPartBytes) == 0)
      return slot.first;
  }
}

int TopicList::FirstOfTableNumber(std::string_view digits) const {
  if (!AllowDuplicates || (digits.size() != 4 && digits.size() != 5)) return -1;
  PrepareSearches();
  char part[6] = {'T'};
  std::memcpy(part + 1, digits.data(), digits.size());
  const KeyPart key = KeyPart::Of(std::string_view(part, 1 + digits.size()));
  return TableNumberSlot(key) >= 0 ? FirstOfPart(key) : -1;
}

void AskForKey(const TopicList& list, const String255& key) {
  list.PrepareSearches();
  if (!list.AllowDuplicates || list.first_of_part_.empty()) return;
  const TopicList::KeyPart part = TopicList::KeyPart::Of(SubView(key.View(), 3, 20));
  if (TopicList::TableNumberSlot(part) >= 0) return;  // the small array: at hand
  __builtin_prefetch(&list.first_of_part_[PartHash(part.text, part.length, list.first_of_part_.size())]);
}

bool FindSorted(const TopicList& list, const String255& key, int& index) {
  return FindSorted(list, key, index, list.PrefixMode);
}

bool FindSorted(const TopicList& list, const String255& key, int& index, bool prefix_mode) {
  // The search of SortedList, with the comparison of TopicList made on the
  // key parts side by side.
  list.PrepareSearches();
  std::string_view probe = SubView(key.View(), 3, 20);
  if (!prefix_mode) {
    const TopicList::KeyPart part = TopicList::KeyPart::Of(probe);
    // Equal parts are the same bytes: the table finds the first of them at
    // once. A part that is not there is searched for where it belongs.
    if (list.AllowDuplicates) {
      const int first = list.FirstOfPart(part);
      if (first >= 0) {
        index = first;
        return true;
      }
    }
    return BinarySearch(list.ItemCount(), list.AllowDuplicates, [&](int i) {
      return TopicList::CompareExact(list.PartAt(i), part);
    }, index);
  }
  probe = CutPrefixProbe(probe);  // the same for every comparison
  return BinarySearch(list.ItemCount(), list.AllowDuplicates, [&](int i) {
    return ComparePrefixParts(list.PartView(i), probe);
  }, index);
}

bool FindSorted(const BoundaryList& list, int32_t position, int& index) {
  // The search of SortedList with its comparison written out: every topic
  // looks up where its text ends.
  return BinarySearch(list.ItemCount(), list.AllowDuplicates, [&](int i) {
    return ComparePositions(list.PositionAt(i), position);
  }, index);
}

void AddSorted(BoundaryList& list, int32_t position) {
  // The place found by the search of positions, without a virtual call for
  // each comparison; a position past the last one, as the index pass meets
  // nearly all of them, goes to the end at once.
  int i = list.ItemCount();
  if (i > 0 && position > list.PositionAt(i - 1)) {
    ListItem item;
    item.position = position;
    InsertItem(list, item, i);
    return;
  }
  if (FindSorted(list, position, i) && !list.AllowDuplicates) return;
  ListItem item;
  item.position = position;
  InsertItem(list, item, i);
}

bool AddPosition(BoundaryList& list, int32_t position) {
  int before = list.ItemCount();
  AddSorted(list, position);
  if (list.ItemCount() != before) return true;
  // Not stored: either it was there already or the list is full.
  int at = 0;
  return FindSorted(list, position, at);
}

static HeldString Hold(RecordHeap& heap, const String255& s) {
  HeldString held;
  if (s.Empty()) return held;
  char* copy = static_cast<char*>(heap.AllocateBlock(s.Length()));
  std::memcpy(copy, s.Bytes(), s.Length());
  held.data = copy;
  held.length = static_cast<uint8_t>(s.Length());
  return held;
}

AddTopicResult AddTopic(TopicList& topics, BoundaryList& boundaries, const String255& key,
                        const String255& owner_key, int32_t start, int32_t owner_start) {
  auto* record = static_cast<TopicRecord*>(topics.Heap().AllocateRecordBlock(sizeof(TopicRecord)));
  if (!record) return AddTopicResult::kSkipped;
  new (record) TopicRecord;
  ListItem item;
  item.record = record;
  int topics_before = topics.ItemCount();
  {
    // A string or a growth of the item array that cannot be had ends the run
    // from inside: the record, not yet the list's, is given back on the way out.
    struct Unstored {
      TopicList& list;
      ListItem item;
      bool held = true;
      ~Unstored() {
        if (held) list.ReleaseItem(item);
      }
    } unstored{topics, item};
    record->Key = Hold(topics.Heap(), key);
    record->OwnerKey = Hold(topics.Heap(), owner_key);
    record->Start = start;
    record->OwnerStart = owner_start;
    AddSorted(topics, item);
    unstored.held = false;
  }
  bool stored = topics.ItemCount() != topics_before;
  bool position_kept = AddPosition(boundaries, start);
  if (!stored) {
    topics.ReleaseItem(item);
    return AddTopicResult::kTopicListFull;
  }
  return position_kept ? AddTopicResult::kStored : AddTopicResult::kBoundaryFull;
}

int FindOwner(const TopicList& topics, const TopicRecord& table) {
  if (table.OwnerKey.length == 0) return -1;
  const String255 owner_key = table.OwnerKey.Value();
  int k = 0;
  if (!FindSorted(topics, owner_key, k, false)) return -1;
  // Records of equal keys stand together: the owner is the one that begins
  // where the table's entry begins.
  for (; k < topics.ItemCount(); ++k) {
    const TopicRecord& record = *topics.RecordAt(k);
    if (CompareTopicKeys(record.Key.View(), owner_key.View(), false) != 0) break;
    if (record.Start == table.OwnerStart) return k;
  }
  return -1;
}

}  // namespace vecthelp
