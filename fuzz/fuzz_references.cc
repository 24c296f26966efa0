// Fuzzes the resolution of cross references. The input is a set of lines
// (ended by LF): the lines up to the first empty one are topic keys, added to
// a TopicList in that order, each with the offset of its own line as its
// start; the lines after it are reference lists handed to LinkReferences. The
// input is also the list file, so that a description scan reads real lines.
//
// What must hold: PrefixMode is off after every call; the result is the
// escaped list with links "{" + item + ":T" + four hex digits + "}" put
// around whole comma-separated items and nothing else changed; exactly the
// items that resolve on their own are linked, to the same target; and a
// target found by the exact search is the first record whose key compares
// equal, found by a plain scan of the list (with a description, the first
// record from there on, within the scan limit, whose first line holds it).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "help/help_source.h"
#include "topics/topic_list.h"
#include "pages/cross_reference.h"
#include "topics/topic_index.h"

namespace {

using vecthelp::String255;
using vecthelp::fuzz::Fail;

constexpr size_t kMaxReferenceLines = 64;

struct Link {
  size_t start;   // of the item in the result without links
  size_t length;  // of the item
  std::string target;
};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Takes the links out of a result; fails on anything that is not plain
// escaped text or a well-formed link.
std::string WithoutLinks(const std::string& result, std::vector<Link>& links) {
  std::string plain;
  size_t i = 0;
  while (i < result.size()) {
    char c = result[i];
    if (c == ':' || c == '}') Fail("mark-up outside a link", result);
    if (c != '{') {
      plain += c;
      ++i;
      continue;
    }
    size_t colon = result.find(':', i + 1);
    if (colon == std::string::npos) Fail("a link without its target", result);
    std::string item = result.substr(i + 1, colon - i - 1);
    if (item.find_first_of("{}") != std::string::npos) Fail("mark-up inside a link", result);
    if (colon + 6 >= result.size() || result[colon + 1] != 'T' || result[colon + 6] != '}')
      Fail("a malformed link target", result);
    for (size_t k = colon + 2; k < colon + 6; ++k)
      if (!IsHexDigit(result[k])) Fail("a malformed link target", result);
    links.push_back({plain.size(), item.size(), result.substr(colon + 1, 5)});
    plain += item;
    i = colon + 7;
  }
  return plain;
}

// The first line of a record's text as the description scan reads it.
std::string FirstLineAt(const std::string& file, int32_t start) {
  const char end = vecthelp::LineEndOf(file) == vecthelp::LineEnd::kLf ? '\n' : '\r';
  std::string line;
  for (size_t p = static_cast<size_t>(start);
       p < file.size() && line.size() < 255 && file[p] != end; ++p)
    line += file[p];
  return line;
}

// What FindTopic must give when the exact search finds the key, from a plain
// scan; false when no record compares exactly equal (the prefix search then
// decides by its own path).
bool ExpectedExactTarget(const vecthelp::TopicList& topics, const std::string& file,
                         const String255& lookup_key, const String255& description,
                         std::string& target) {
  int count = topics.ItemCount();
  int first = -1;
  for (int i = 0; i < count && first < 0; ++i)
    if (vecthelp::CompareTopicKeys(topics.RecordAt(i)->Key.View(), lookup_key.View(), false) == 0)
      first = i;
  if (first < 0) return false;
  if (description.Empty()) {
    target = "T" + vecthelp::HexWord(first).Str();
    return true;
  }
  target = " ";
  for (int m = first; m < count && m <= first + vecthelp::DescriptionScanLimit; ++m) {
    String255 line(FirstLineAt(file, topics.RecordAt(m)->Start));
    if (vecthelp::PosOf(description.View(), line.View()) != 0) {
      target = "T" + vecthelp::HexWord(m).Str();
      break;
    }
  }
  return true;
}

void CheckReferences(const vecthelp::TopicIndex& index, const std::string& file, const String255& list,
                     const String255& current_key) {
  const vecthelp::TopicList& topics = index.topics;
  std::string result = vecthelp::LinkReferences(index, list, current_key);
  if (topics.PrefixMode) Fail("PrefixMode left on");

  String255 escaped = vecthelp::ReplaceChar(':', vecthelp::kEscapedColon, list);
  escaped = vecthelp::ReplaceChar('{', vecthelp::kEscapedOpenBrace, escaped);
  escaped = vecthelp::ReplaceChar('}', vecthelp::kEscapedCloseBrace, escaped);
  const std::string s = escaped.Str();

  std::vector<Link> links;
  if (WithoutLinks(result, links) != s)
    Fail("the result is not the escaped list plus links", result);

  // An empty list has no item at all.
  if (s.empty()) return;
  // Every comma-separated item, resolved on its own.
  size_t linked = 0, at = 0;
  for (;;) {
    size_t comma = s.find(',', at);
    size_t end = comma == std::string::npos ? s.size() : comma;
    String255 item(s.substr(at, end - at));
    String255 target = vecthelp::ResolveReference(index, item, current_key);
    if (topics.PrefixMode) Fail("PrefixMode left on");
    const Link* link = nullptr;
    for (const Link& l : links)
      if (l.start == at) link = &l;
    bool resolves = !vecthelp::TrimBlanks(target).Empty();
    if (resolves != (link != nullptr))
      Fail("an item linked or left plain wrongly",
           "item '" + item.Str() + "' target '" + target.Str() + "' result " + result);
    if (link) {
      ++linked;
      if (link->length != end - at || link->target != target.Str())
        Fail("a link that is not its item's", result);
    }
    String255 description(vecthelp::QuotedText(item.View()));
    std::string expected;
    if (ExpectedExactTarget(topics, file, vecthelp::LookupKey(item, current_key), description,
                            expected) &&
        expected != target.Str())
      Fail("the exact search did not find the first equal record",
           item.Str() + " -> " + target.Str());
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (linked != links.size()) Fail("links that are no item's", result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);

  // The index as the index pass leaves it: the list's bytes and its records.
  vecthelp::TopicIndex index;
  index.list.bytes.Assign(file);
  index.list.line_end = vecthelp::LineEndOf(file);

  size_t at = 0;
  bool keys = true;
  size_t reference_lines = 0;
  while (at < file.size() && reference_lines < kMaxReferenceLines) {
    size_t newline = file.find('\n', at);
    size_t end = newline == std::string::npos ? file.size() : newline;
    String255 line(file.substr(at, end - at));
    if (keys) {
      if (line.Empty()) {
        keys = false;
      } else if (vecthelp::AddTopic(index.topics, index.boundaries, line, String255(),
                                    static_cast<int32_t>(at)) !=
                 vecthelp::AddTopicResult::kStored) {
        Fail("AddTopic refused a record");
      }
    } else {
      int count = index.topics.ItemCount();
      String255 current_key =
          count ? index.topics.RecordAt(static_cast<int>(reference_lines) % count)->Key.Value()
                : String255("44I21AH4C");
      CheckReferences(index, file, line, current_key);
      ++reference_lines;
    }
    if (newline == std::string::npos) break;
    at = newline + 1;
  }

  // The list must stand in the exact order after all the additions.
  const vecthelp::TopicList& topics = index.topics;
  for (int i = 1; i < topics.ItemCount(); ++i)
    if (vecthelp::CompareTopicKeys(topics.RecordAt(i - 1)->Key.View(),
                                   topics.RecordAt(i)->Key.View(), false) > 0)
      Fail("TopicList out of order");
  return 0;
}
