// String255: the one text type of the converter. A byte string of 0 to 255
// characters held in place (a length byte and 255 character places, no heap),
// with 1-based positions. Every operation that could grow a string past 255
// characters cuts the result at 255. Bytes from 128 up are ordinary characters;
// comparison is byte by byte as unsigned values.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vecthelp {

class String255 {
 public:
  static constexpr int kCapacity = 255;

  String255() = default;
  // Takes the first 255 bytes of text.
  String255(std::string_view text)  // NOLINT: implicit on purpose
      : length_(static_cast<uint8_t>(text.size() < kCapacity ? text.size() : kCapacity)) {
    if (length_) std::memcpy(data_, text.data(), length_);  // an empty view may have no data
  }
  String255(const char* text) : String255(std::string_view(text)) {}  // NOLINT
  String255(const std::string& text) : String255(std::string_view(text)) {}  // NOLINT

  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // The character at 1-based position index; 0 when index lies outside 1..Length().
  unsigned char At(int index) const {
    return index >= 1 && index <= length_ ? data_[index - 1] : 0;
  }
  void Set(int index, unsigned char c) {
    if (index >= 1 && index <= length_) data_[index - 1] = c;
  }
  unsigned char Last() const { return length_ ? data_[length_ - 1] : 0; }

  // Appends; what does not fit into 255 characters is lost.
  String255& Append(std::string_view text) {
    size_t room = kCapacity - length_;
    size_t n = text.size() < room ? text.size() : room;
    if (n) std::memcpy(data_ + length_, text.data(), n);  // an empty view may have no data
    length_ = static_cast<uint8_t>(length_ + n);
    return *this;
  }
  String255& Append(unsigned char c) {
    if (length_ < kCapacity) data_[length_++] = c;
    return *this;
  }
  String255& operator+=(std::string_view text) { return Append(text); }
  String255& operator+=(const String255& text) { return Append(text.View()); }
  String255& operator+=(const char* text) { return Append(std::string_view(text)); }
  // Drops characters from the end so that at most length remain.
  void Truncate(int length);

  std::string_view View() const {
    return {reinterpret_cast<const char*>(data_), length_};
  }
  const unsigned char* Bytes() const { return data_; }
  // Direct access for readers that fill a string in place: the first length
  // bytes of MutableBytes() become the string.
  unsigned char* MutableBytes() { return data_; }
  void SetLength(int length) { length_ = static_cast<uint8_t>(length < 0 ? 0 : length > kCapacity ? kCapacity : length); }
  std::string Str() const { return std::string(View()); }

 private:
  uint8_t length_ = 0;
  unsigned char data_[kCapacity];
};

// Concatenation, cut to its first 255 characters.
String255 operator+(const String255& a, const String255& b);
String255 operator+(const String255& a, std::string_view b);
String255 operator+(std::string_view a, const String255& b);
inline String255 operator+(const String255& a, const char* b) { return a + std::string_view(b); }
inline String255 operator+(const char* a, const String255& b) { return std::string_view(a) + b; }

// Unsigned byte order; a string that is the start of another is the smaller.
// Gives -1, 0 or +1.
inline int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
bool operator==(const String255& a, const String255& b);
inline bool operator<(const String255& a, const String255& b) {
  return CompareBytes(a.View(), b.View()) < 0;
}

// The min(count, length - index + 1) characters from index on; an index below 1
// counts as 1, a count below 0 as 0; empty when index lies past the end.
String255 SubStr(const String255& s, int index, int count);
inline std::string_view SubView(std::string_view s, int index, int count) {
  if (index < 1) index = 1;
  if (count < 0) count = 0;
  int length = static_cast<int>(s.size());
  if (index > length) return {};
  int n = count < length - index + 1 ? count : length - index + 1;
  return s.substr(index - 1, n);
}
// Position of the first occurrence of sub in s; 0 when there is none, when sub
// is empty or when sub is longer than s.
int PosOf(std::string_view sub, std::string_view s);
// PosOf(text, s) = 1: s begins with text (never with an empty text).
inline bool BeginsWith(std::string_view s, std::string_view text) {
  if (text.empty() || s.size() < text.size()) return false;
  return std::memcmp(s.data(), text.data(), text.size()) == 0;
}
// PosOf(sub, s) = position, without searching the rest of s.
bool FirstFoundAt(std::string_view sub, std::string_view s, int position);
// Removes the characters at index .. index + count - 1 that exist.
void DeleteAt(String255& s, int index, int count);
// Places src before position index (clipped to 1 .. length + 1); the result is
// cut at 255 characters.
void InsertAt(std::string_view src, String255& s, int index);
// Two and four upper-case hexadecimal digits of the low 8 / 16 bits of value.
String255 HexByte(unsigned value);
String255 HexWord(unsigned value);
// The four digits of HexWord into out.
void PutHexWord(unsigned value, char* out);
// s without blanks, NUL bytes and 255 bytes at either end.
String255 TrimBlanks(const String255& s);
// s with each tab replaced by blanks up to the next multiple of size; the
// expansion ends where the result would pass 255 characters.
String255 ExpandTabs(const String255& s, int size);
// s with every byte old replaced by new_char.
String255 ReplaceChar(unsigned char old_char, unsigned char new_char, const String255& s);
// Position of the first occurrence of sub that begins after position from; 0 if none.
int PosFrom(std::string_view sub, std::string_view s, int from);
// Position of the last occurrence of sub lying wholly within 1 .. from; 0 if none.
int PosBackFrom(std::string_view sub, std::string_view s, int from);
// The text between the first double quote of s and the next one, or to the
// end of s when there is no next one; empty when s has no quote or ends with
// its first.
std::string_view QuotedText(std::string_view s);

}  // namespace vecthelp
