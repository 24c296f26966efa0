#include "pages/cross_reference.h"

#include <cstring>

#include "help/help_source.h"
#include "topics/topic_keys.h"

namespace vecthelp {

namespace {

bool BeginsWith(const String255& s, std::string_view text) { return vecthelp::BeginsWith(s.View(), text); }

// "T" and the four hex digits of topic number n: the name a link leads to.
String255 TopicTarget(int n) {
  String255 target("T");
  target.Append(HexWord(static_cast<unsigned>(n)).View());
  return target;
}

// The bytes the list text of a reference line stands for in the help source:
// its braces and colons escaped.
struct LinkEscapes {
  unsigned char to[256];
  constexpr LinkEscapes() : to() {
    for (int c = 0; c < 256; ++c) to[c] = static_cast<unsigned char>(c);
    to[static_cast<unsigned char>(':')] = kEscapedColon;
    to[static_cast<unsigned char>('{')] = kEscapedOpenBrace;
    to[static_cast<unsigned char>('}')] = kEscapedCloseBrace;
  }
};
constexpr LinkEscapes kLinkEscapes;

// A lookup key: two blanks and the class letter (head), then the pieces of
// the item it takes.
String255 KeyOf(std::string_view head, std::string_view piece, std::string_view more = {}) {
  String255 key(head);
  key.Append(piece).Append(more);
  return key;
}

}  // namespace

String255 LookupKey(const String255& item, const String255& current_key) {
  const std::string_view v = item.View();
  if (BeginsWith(item, "#")) return KeyOf("  T", SubView(v, 2, TableNumberLength(item, 2)));
  if (item.At(1) == '@') return KeyOf("  a", SubView(v, 2, 4), SubView(v, 8, 4));
  if (BeginsWith(item, "MEM ")) {
    if (item.At(10) == kEscapedColon) return KeyOf("  M", SubView(v, 5, 4), SubView(v, 11, 4));
    return KeyOf("  M", SubView(v, 5, 8));
  }
  if (BeginsWith(item, "PORT ")) {
    const unsigned char c = item.At(12);
    if (item.At(11) == '-' && c >= '0' && c <= 'F') return KeyOf("  P", SubView(v, 6, 4), SubView(v, 12, 4));
    return KeyOf("  P", SubView(v, 6, 4));
  }
  if (BeginsWith(item, "CMOS ")) return KeyOf("  R", SubView(v, 6, 2));
  String255 key = KeyOf("  I", BeginsWith(item, "INT ") ? SubView(v, 5, 2) : SubView(current_key.View(), 4, 2));
  // Every "=" gives a register pair: the two characters before it and the
  // value after it, two characters after an H or L register, else four.
  int start = 1;
  for (;;) {
    int p = PosFrom("=", v, start);
    if (p == 0) break;
    unsigned char before = item.At(p - 1);
    int width = before == 'H' || before == 'L' ? 2 : 4;
    key.Append(SubView(v, p - 2, 2));
    key.Append(SubView(v, p + 1, width));
    start = p + 1;
  }
  return key;
}

namespace {

// ResolveReference of an item whose lookup key is made already.
String255 ResolveByKey(const TopicIndex& index, const String255& item, const String255& key) {
  int at = 1, close_pos = 0;
  String255 description = ExtractQuoted(item, at, close_pos);
  return FindTopic(index, key, description);
}

}  // namespace

String255 ResolveReference(const TopicIndex& index, const String255& item,
                           const String255& current_key) {
  return ResolveByKey(index, item, LookupKey(item, current_key));
}

String255 FindTopic(const TopicIndex& index, const String255& lookup_key,
                    const String255& description) {
  const TopicList& topics = index.topics;
  int n = 0;
  bool found = FindSorted(topics, lookup_key, n, false);
  if (!found) found = FindSorted(topics, lookup_key, n, true);
  if (!found) return " ";
  if (description.Empty()) return TopicTarget(n);
  // The first lines of the records looked at first lie apart in the list:
  // asked for at once, they come in the time of one.
  for (int m = n; m < topics.ItemCount() && m < n + 4; ++m)
    __builtin_prefetch(index.list.bytes.data() + topics.RecordAt(m)->Start);
  for (int m = n; m < topics.ItemCount() && m <= n + DescriptionScanLimit; ++m) {
    const std::string_view line = LineViewAt(index.list, topics.RecordAt(m)->Start);
    if (PosOf(description.View(), line) != 0) return TopicTarget(m);
  }
  return " ";
}

// True when s holds a character that TrimBlanks keeps.
bool HasText(const String255& s) {
  for (int i = 1; i <= s.Length(); ++i) {
    unsigned char c = s.At(i);
    if (c != ' ' && c != 0 && c != 255) return true;
  }
  return false;
}

std::string LinkReferences(const TopicIndex& index, const String255& list, const String255& current_key) {
  std::string s(list.View());
  for (char& c : s) c = static_cast<char>(kLinkEscapes.to[static_cast<unsigned char>(c)]);
  if (s.empty()) return s;
  // From the last item to the first: insertions only move what lies after the
  // item, so the items before it keep their positions. The key of the item
  // before is made, and its part asked for, before an item is looked up:
  // the two searches wait for memory at the same time.
  int c = PosBackFrom(",", s, static_cast<int>(s.size()));
  String255 item(SubView(s, c + 1, static_cast<int>(s.size()) - c));
  String255 key = LookupKey(item, current_key);
  for (;;) {
    int before = 0;
    String255 before_item, before_key;
    if (c > 0) {
      before = PosBackFrom(",", s, c - 1);
      before_item = String255(SubView(s, before + 1, c - 1 - before));
      before_key = LookupKey(before_item, current_key);
      AskForKey(index.topics, before_key);
    }
    String255 target = ResolveByKey(index, item, key);
    if (HasText(target)) {
      char close[String255::kCapacity + 2];
      close[0] = ':';
      std::memcpy(close + 1, target.Bytes(), target.Length());
      close[target.Length() + 1] = '}';
      s.insert(c + item.Length(), close, target.Length() + 2);
      s.insert(c, 1, '{');
    }
    if (c == 0) return s;
    c = before;
    item = before_item;
    key = before_key;
  }
}

}  // namespace vecthelp
