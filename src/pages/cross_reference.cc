#include "pages/cross_reference.h"

#include <cstring>

#include "help/help_source.h"
#include "topics/topic_keys.h"

namespace vecthelp {

namespace {

// The character at 1-based position i of v; 0 outside it, as String255::At.
unsigned char CharAt(std::string_view v, int i) {
  return i >= 1 && i <= static_cast<int>(v.size()) ? static_cast<unsigned char>(v[static_cast<size_t>(i) - 1]) : 0;
}

// "T" and the four hex digits of topic number n: the name a link leads to.
constexpr int kTargetLength = 5;
void PutTopicTarget(int n, char* out) {
  out[0] = 'T';
  PutHexWord(static_cast<unsigned>(n), out + 1);
}

String255 TopicTarget(int n) {
  char target[kTargetLength];
  PutTopicTarget(n, target);
  return String255(std::string_view(target, kTargetLength));
}

// The bytes the list text of a reference line stands for in the help source:
// its braces and colons escaped (three comparisons a byte: fewer
// instructions than a look into a table of 256).
void EscapeLinkText(std::string& s) {
  for (char& c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    const unsigned char to = b == ':' ? kEscapedColon : b == '{' ? kEscapedOpenBrace : b == '}' ? kEscapedCloseBrace : b;
    c = static_cast<char>(to);
  }
}

// A lookup key into key: two blanks and the class letter (head), then the
// pieces of the item it takes.
void KeyOf(String255& key, std::string_view head, std::string_view piece, std::string_view more = {}) {
  key.SetLength(0);
  key.Append(head).Append(piece).Append(more);
}

// LookupKey of an item and a current key as they stand in the text, into
// key: a reference line's items are looked at where they are, not copied.
void LookupKeyOf(std::string_view v, std::string_view current_key, String255& key) {
  if (BeginsWith(v, "#")) return KeyOf(key, "  T", SubView(v, 2, TableNumberLength(v, 2)));
  if (CharAt(v, 1) == '@') return KeyOf(key, "  a", SubView(v, 2, 4), SubView(v, 8, 4));
  if (BeginsWith(v, "MEM ")) {
    if (CharAt(v, 10) == kEscapedColon) return KeyOf(key, "  M", SubView(v, 5, 4), SubView(v, 11, 4));
    return KeyOf(key, "  M", SubView(v, 5, 8));
  }
  if (BeginsWith(v, "PORT ")) {
    const unsigned char c = CharAt(v, 12);
    if (CharAt(v, 11) == '-' && c >= '0' && c <= 'F')
      return KeyOf(key, "  P", SubView(v, 6, 4), SubView(v, 12, 4));
    return KeyOf(key, "  P", SubView(v, 6, 4));
  }
  if (BeginsWith(v, "CMOS ")) return KeyOf(key, "  R", SubView(v, 6, 2));
  KeyOf(key, "  I", BeginsWith(v, "INT ") ? SubView(v, 5, 2) : SubView(current_key, 4, 2));
  // Every "=" gives a register pair: the two characters before it and the
  // value after it, two characters after an H or L register, else four.
  int start = 1;
  for (;;) {
    int p = PosFrom("=", v, start);
    if (p == 0) break;
    unsigned char before = CharAt(v, p - 1);
    int width = before == 'H' || before == 'L' ? 2 : 4;
    key.Append(SubView(v, p - 2, 2));
    key.Append(SubView(v, p + 1, width));
    start = p + 1;
  }
}

// FindTopic's topic number; -1 when nothing is found.
int FindTopicNumber(const TopicIndex& index, const String255& lookup_key, std::string_view description) {
  const TopicList& topics = index.topics;
  int n = 0;
  bool found = FindSorted(topics, lookup_key, n, false);
  if (!found) found = FindSorted(topics, lookup_key, n, true);
  if (!found) return -1;
  if (description.empty()) return n;
  // The first lines of the records looked at first lie apart in the list:
  // asked for at once, they come in the time of one.
  for (int m = n; m < topics.ItemCount() && m < n + 4; ++m) AskForFirstLine(index, m);
  for (int m = n; m < topics.ItemCount() && m <= n + DescriptionScanLimit; ++m) {
    const std::string_view line = LineViewAt(index.list, StartOf(index, m));
    if (PosOf(description, line) != 0) return m;
  }
  return -1;
}

}  // namespace

String255 LookupKey(const String255& item, const String255& current_key) {
  String255 key;
  LookupKeyOf(item.View(), current_key.View(), key);
  return key;
}

String255 ResolveReference(const TopicIndex& index, const String255& item,
                           const String255& current_key) {
  const int n = FindTopicNumber(index, LookupKey(item, current_key), QuotedText(item.View()));
  return n < 0 ? String255(" ") : TopicTarget(n);
}

String255 FindTopic(const TopicIndex& index, const String255& lookup_key,
                    const String255& description) {
  const int n = FindTopicNumber(index, lookup_key, description.View());
  return n < 0 ? String255(" ") : TopicTarget(n);
}

int LinkTableReferences(const TopicList& topics, std::string_view line, unsigned char* out) {
  struct Link {
    size_t at;      // where its "#" stands in the line
    size_t digits;  // four or five
    int target;     // the topic it leads to
  };
  Link links[String255::kCapacity / 5 + 1];
  size_t count = 0;
  const size_t size = line.size();
  auto digit = [&line](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  for (size_t i = 2; i < size; ++i) {
    const void* hash = std::memchr(line.data() + i, '#', size - i);
    if (!hash) break;
    i = static_cast<size_t>(static_cast<const char*>(hash) - line.data());
    if (size - i < 5 || !digit(i + 1) || !digit(i + 2) || !digit(i + 3) || !digit(i + 4)) return -1;
    const size_t digits = static_cast<size_t>(TableNumberLength(line, static_cast<int>(i) + 2));
    if (digits == 5 && !digit(i + 5)) return -1;
    const int target = topics.FirstOfTableNumber(line.substr(i + 1, digits));
    if (target < 0) return -1;
    links[count++] = {i, digits, target};
    i += digits;
  }
  char copy[String255::kCapacity];
  std::memcpy(copy, line.data(), size);  // out may be where the line stands
  constexpr size_t kMost = String255::kCapacity - 1;
  size_t length = 0;
  auto put = [out, &length](const char* bytes, size_t n) {
    if (n > kMost - length) n = kMost - length;
    std::memcpy(out + length, bytes, n);
    length += n;
  };
  size_t from = 0;
  for (size_t k = 0; k < count && length < kMost; ++k) {
    const Link& link = links[k];
    put(copy + from, link.at - from);
    put("{", 1);
    put(copy + link.at, 1 + link.digits);
    char close[kTargetLength + 2];
    close[0] = ':';
    PutTopicTarget(link.target, close + 1);
    close[kTargetLength + 1] = '}';
    put(close, sizeof close);
    from = link.at + 1 + link.digits;
  }
  put(copy + from, size - from);
  return static_cast<int>(length);
}

std::string LinkReferences(const TopicIndex& index, const String255& list, const String255& current_key) {
  std::string s(list.View());
  EscapeLinkText(s);
  if (s.empty()) return s;
  const std::string_view current = current_key.View();
  // From the last item to the first: insertions only move what lies after the
  // item, so the items before it keep their places in s, where they are read.
  // The key of the item before is made, and its part asked for, before an
  // item is looked up: the two searches wait for memory at the same time.
  // The two keys take turns in keys.
  String255 keys[2];
  int k = 0;
  int c = PosBackFrom(",", s, static_cast<int>(s.size()));
  size_t item_at = static_cast<size_t>(c);
  size_t item_size = s.size() - item_at;
  LookupKeyOf(std::string_view(s).substr(item_at, item_size), current, keys[k]);
  for (;;) {
    int before = 0;
    size_t before_size = 0;
    if (c > 0) {
      before = PosBackFrom(",", s, c - 1);
      before_size = static_cast<size_t>(c - 1 - before);
      LookupKeyOf(std::string_view(s).substr(static_cast<size_t>(before), before_size), current, keys[1 - k]);
      AskForKey(index.topics, keys[1 - k]);
    }
    const int n = FindTopicNumber(index, keys[k], QuotedText(std::string_view(s).substr(item_at, item_size)));
    if (n >= 0) {
      char close[kTargetLength + 2];
      close[0] = ':';
      PutTopicTarget(n, close + 1);
      close[kTargetLength + 1] = '}';
      s.insert(item_at + item_size, close, sizeof close);
      s.insert(item_at, 1, '{');
    }
    if (c == 0) return s;
    c = before;
    item_at = static_cast<size_t>(before);
    item_size = before_size;
    k = 1 - k;
  }
}

}  // namespace vecthelp
