/*
 * Joins, edits, converts and searches strings of at most 255 bytes. Text that can grow is built in
 * a local String255, where Append enforces the limit; DeleteAt and InsertAt then assign that local
 * back to their argument. The position searches take plain views, count offsets from 0 inside and
 * add 1 on return, which leaves 0 free to mean no match. No state is shared between calls.
 */
#include "text/string255.h"

#include <cstring>

namespace vecthelp {

// Only the length changes, so a length at or above the current one does nothing and a negative one
// empties the string.
void String255::Truncate(int length) {
  if (length < 0) length = 0;
  if (length < length_) length_ = static_cast<uint8_t>(length);
}

String255 operator+(const String255& a, const String255& b) {
  // With 200 characters in a and 100 in b, Append keeps just the first 55 of b.
  String255 r = a;
  r.Append(b.View());
  return r;
}

String255 operator+(const String255& a, std::string_view b) {
  String255 r = a;
  r.Append(b);
  return r;
}

String255 operator+(std::string_view a, const String255& b) {
  String255 r(a);
  r.Append(b.View());
  return r;
}

bool operator==(const String255& a, const String255& b) { return a.View() == b.View(); }

String255 SubStr(const String255& s, int index, int count) {
  return String255(SubView(s.View(), index, count));
}

int PosOf(std::string_view sub, std::string_view s) {
  if (sub.empty() || sub.size() > s.size()) return 0;
  // The strings are short: a plain scan beats the library's search set-up.
  const char first = sub[0];
  const size_t rest = sub.size() - 1;
  const char* begin = s.data();
  // The last offset where sub still fits; stopping there keeps the memcmp below inside s.
  const char* last = begin + (s.size() - sub.size());
  for (const char* p = begin; p <= last; ++p) {
    p = static_cast<const char*>(std::memchr(p, first, last - p + 1));
    if (!p) return 0;
    if (rest == 0 || std::memcmp(p + 1, sub.data() + 1, rest) == 0)
      return static_cast<int>(p - begin) + 1;
  }
  return 0;
}

namespace {
bool MatchesAt(std::string_view sub, std::string_view s, size_t at) {
  for (size_t i = 0; i < sub.size(); ++i)
    if (s[at + i] != sub[i]) return false;
  return true;
}
}  // namespace

// Tests the wanted place first, then rules out earlier matches, overlapping ones included: "aa" in
// "aaa" at position 2 gives false, because position 1 matches too.
bool FirstFoundAt(std::string_view sub, std::string_view s, int position) {
  if (sub.empty() || position < 1) return false;
  size_t at = static_cast<size_t>(position) - 1;
  if (at + sub.size() > s.size() || !MatchesAt(sub, s, at)) return false;
  for (size_t i = 0; i < at; ++i)
    if (MatchesAt(sub, s, i)) return false;
  return true;
}

void DeleteAt(String255& s, int index, int count) {
  int length = s.Length();
  if (count <= 0 || index > length) return;
  // For "abcdef" with index 2 and count 3 the range is 2 to 4, leaving "a" and "ef". Index 0 with
  // count 2 covers 0 to 1, so one character goes.
  int first = index, last = index + count - 1;  // inclusive range
  if (first < 1) first = 1;
  if (last > length) last = length;
  if (last < first) return;
  std::string_view v = s.View();
  String255 r(v.substr(0, first - 1));
  r.Append(v.substr(last));
  s = r;
}

void InsertAt(std::string_view src, String255& s, int index) {
  if (src.empty()) return;
  int length = s.Length();
  if (index < 1) index = 1;
  if (index > length + 1) index = length + 1;
  // v looks into s itself, so the result must be complete in r before s is overwritten.
  std::string_view v = s.View();
  String255 r(v.substr(0, index - 1));
  r.Append(src);
  r.Append(v.substr(index - 1));
  s = r;
}

static const char kHexDigits[] = "0123456789ABCDEF";

String255 HexByte(unsigned value) {
  char d[2] = {kHexDigits[(value >> 4) & 15], kHexDigits[value & 15]};
  return String255(std::string_view(d, 2));
}

// Writes exactly four characters and no terminating NUL, so out needs room for four.
void PutHexWord(unsigned value, char* out) {
  out[0] = kHexDigits[(value >> 12) & 15];
  out[1] = kHexDigits[(value >> 8) & 15];
  out[2] = kHexDigits[(value >> 4) & 15];
  out[3] = kHexDigits[value & 15];
}

String255 HexWord(unsigned value) {
  char d[4];
  PutHexWord(value, d);
  return String255(std::string_view(d, 4));
}

static bool IsTrimmed(unsigned char c) { return c == ' ' || c == 0 || c == 255; }

String255 TrimBlanks(const String255& s) {
  std::string_view v = s.View();
  while (!v.empty() && IsTrimmed(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  while (!v.empty() && IsTrimmed(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  return String255(v);
}

String255 ExpandTabs(const String255& s, int size) {
  String255 r;
  int column = 0;
  for (int i = 1; i <= s.Length(); ++i) {
    unsigned char c = s.At(i);
    if (c != '\t') {
      r.Append(c);
      if (++column >= 255) break;
      continue;
    }
    // The next tab stop strictly after column: with size 8, column 3 goes to 8 and column 8 to 16.
    // The division requires a size other than 0.
    int stop = (column / size + 1) * size;
    // A tab that would pass 255 is dropped whole, along with the rest of s: at column 250 with
    // size 8 the stop is 256, so no blanks are added.
    if (stop >= 256) break;
    while (column < stop) {
      r.Append(' ');
      ++column;
    }
  }
  return r;
}

String255 ReplaceChar(unsigned char old_char, unsigned char new_char, const String255& s) {
  String255 r = s;
  for (int i = 1; i <= r.Length(); ++i)
    if (r.At(i) == old_char) r.Set(i, new_char);
  return r;
}

// Position from is itself excluded: "a" in "banana" from 2 gives 4. Unlike PosOf, an empty sub
// matches, at from + 1, provided from lies before the end of s.
int PosFrom(std::string_view sub, std::string_view s, int from) {
  int length = static_cast<int>(s.size());
  if (length == 0 || from >= length) return 0;
  if (from < 0) from = 0;
  if (static_cast<int>(sub.size()) > length - from) return 0;
  if (sub.empty()) return from + 1;
  if (sub.size() == 1) {
    const void* p = std::memchr(s.data() + from, sub[0], static_cast<size_t>(length - from));
    return p ? static_cast<int>(static_cast<const char*>(p) - s.data()) + 1 : 0;
  }
  size_t p = s.find(sub, from);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosBackFrom(std::string_view sub, std::string_view s, int from) {
  int length = static_cast<int>(s.size());
  // A from past the end gives 0 rather than being clipped to the length.
  if (from <= 0 || length == 0 || from > length) return 0;
  if (sub.empty()) return from;
  if (sub.size() == 1) {
    const void* p = ::memrchr(s.data(), sub[0], from);
    return p ? static_cast<int>(static_cast<const char*>(p) - s.data()) + 1 : 0;
  }
  int n = static_cast<int>(sub.size());
  // end is the position of the match's last character: "an" in "banana" from 4 fails at end 4,
  // matches at end 3 and gives 2.
  for (int end = from; end >= n; --end)
    if (s.compare(end - n, n, sub) == 0) return end - n + 1;
  return 0;
}

// The result points into the bytes of s and is valid only as long as they are.
std::string_view QuotedText(std::string_view s) {
  const size_t open = s.find('"');
  if (open == std::string_view::npos || open + 1 == s.size()) return {};
  const size_t close = s.find('"', open + 1);
  if (close == std::string_view::npos) return s.substr(open + 1);
  return s.substr(open + 1, close - open - 1);
}

}  // namespace vecthelp
