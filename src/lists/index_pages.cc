#include "lists/index_pages.h"

#include <string>
#include <vector>

#include "help/help_source.h"
#include "topics/topic_title.h"
#include "console/run_end.h"

namespace vecthelp {

namespace {

// The value of an upper-case hexadecimal digit; a large negative number for
// any other character, so that a sum with it stays negative.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1000;
}

// The value of the two upper-case hex digits at key[at], key[at + 1]; negative
// when the key is shorter or either is no such digit.
int HexPairAt(std::string_view key, size_t at) {
  if (key.size() < at + 2) return -1;
  return HexDigitValue(key[at]) * 16 + HexDigitValue(key[at + 1]);
}


// " {" + title + ":T" + topic number + "} " + the first line from its eighth
// character on: the line of an interrupt entry on the interrupt and category pages.
String255 InterruptIndexLine(const TopicIndex& index, std::string_view first_line, int t) {
  String255 line(" {");
  line.Append(TrimBlanks(TitleOf(index, t)).View()).Append(":T").Append(HexWord(t).View());
  line.Append("} ").Append(SubView(first_line, 8, 255));
  return line;
}

// The first line of the record of topic t, escaped, into out (room for 255
// bytes): its length, 0 for an empty line.
int EscapedFirstLine(const TopicIndex& index, int t, unsigned char* out) {
  const std::string_view line = LineViewAt(index.list, StartOf(index, t));
  if (line.empty()) return 0;
  return EscapeListTextInto(line, out, ReadableFrom(index.list, line.data()));
}

// One page of an index pass: every record of the TopicList is a step, with
// the paging test and its progress figure; only the page's members (record
// numbers in ascending order) do more, through on_member. Between two members
// the steps write nothing to the help source and their line count does not
// change, so only the first of them can break the page, and their figures go
// to the console as one output.
//
// The members of a page lie all over the list, their first lines far from
// each other: the walk asks for the first line of the member eight ahead, so
// that a member's line is seldom a wait for memory.
template <typename OnMember>
void WalkPage(const TopicIndex& index, Console& console, const ProgressSeries& figures,
              PageGroup& page, const std::vector<int>& members, OnMember on_member) {
  const TopicList& topics = index.topics;
  const int count = topics.ItemCount();
  const size_t n = members.size();
  int t = 0;
  for (size_t j = 0; j < n; ++j) {
    const int member = members[j];
    if (j + 8 < n) AskForFirstLine(index, members[j + 8]);
    if (t < member) {
      page.BeforeStep();
      figures.WriteRange(console, t, member);
    }
    page.BeforeStep();
    figures.Write(console, member);
    on_member(member);
    t = member + 1;
  }
  if (t < count) {
    page.BeforeStep();
    figures.WriteRange(console, t, count);
  }
}

// The end of a pass: its line of figures ends, and what it wrote goes out.
void EndPass(TextFile& help, Console& console) {
  console.WriteLine("");
  Flush(help);
  CheckIo(help);
  console.WriteLine("Done.");
}

}  // namespace

void WriteInterruptIndex(const TopicIndex& index, TextFile& help, Console& console) {
  console.WriteLine("Creating interrupts list");
  WriteHelpLine(help, ".include intlist.inc");
  const TopicList& topics = index.topics;
  int count = topics.ItemCount();
  ProgressSeries figures(count, "Int 00 ");
  // Each of the 256 pages writes every figure of the series once.
  console.ExpectBytes(256 * figures.Bytes());
  // The records of each interrupt page: those whose key has its first
  // occurrence of "I" and the page's two hex digits at position 3.
  std::vector<std::vector<int>> members(256);
  for (int t = 0; t < count; ++t) {
    const std::string_view key = KeyHeadOf(index, t);
    int n = HexPairAt(key, 3);
    if (n >= 0 && FirstFoundAt(("I" + HexByte(n)).View(), key, 3)) members[n].push_back(t);
  }
  for (int n = 0; n <= 255; ++n) {
    String255 name = "i" + HexByte(n);
    WriteHelpLine(help, ".topic " + name);
    WriteHelpLine(help, "");
    figures.SetPrefix(console, ("Int " + HexByte(n) + " ").View());
    PageGroup page(help, name.Str());
    WalkPage(index, console, figures, page, members[n], [&](int t) {
      unsigned char escaped[String255::kCapacity];
      const int length = EscapedFirstLine(index, t, escaped);
      if (length == 0) return;
      page.WriteCounted(InterruptIndexLine(
          index, std::string_view(reinterpret_cast<const char*>(escaped), static_cast<size_t>(length)), t));
    });
  }
  EndPass(help, console);
}

void WriteCategoryIndex(const TopicIndex& index, const String255& excluded, TextFile& help,
                        Console& console) {
  console.WriteLine("Creating categories");
  WriteHelpLine(help, ".include categor.inc");
  const TopicList& topics = index.topics;
  int count = topics.ItemCount();
  ProgressSeries figures(count, "A ");
  // The records of each category page, by the code their key begins with:
  // the two hex digits of the category letter.
  std::vector<std::vector<int>> members_of(256);
  for (int t = 0; t < count; ++t) {
    int code = HexPairAt(KeyHeadOf(index, t), 0);
    if (code >= 0) members_of[code].push_back(t);
  }
  auto shown = [&](char L) { return PosOf(std::string_view(&L, 1), excluded.View()) == 0; };
  uint64_t pages = 0;
  for (const char* letter = CategoryLetters; *letter; ++letter) pages += shown(*letter);
  console.ExpectBytes(pages * figures.Bytes());
  for (const char* letter = CategoryLetters; *letter; ++letter) {
    char L = *letter;
    if (!shown(L)) continue;
    std::string name = "ct_" + std::string(1, L);
    if (static_cast<unsigned char>(L) < 'a') name += L;
    WriteHelpLine(help, ".topic " + name);
    WriteHelpLine(help, "");
    const std::vector<int>& members = members_of[static_cast<unsigned char>(L)];
    figures.SetPrefix(console, std::string(1, L) + " ");
    PageGroup page(help, name);
    WalkPage(index, console, figures, page, members, [&](int t) {
      unsigned char escaped[String255::kCapacity];
      const int length = EscapedFirstLine(index, t, escaped);
      if (length == 0) return;
      const std::string_view s(reinterpret_cast<const char*>(escaped), static_cast<size_t>(length));
      const std::string_view key = KeyHeadOf(index, t);
      if (key.size() > 2 && key[2] == 'I') {
        page.WriteCounted(InterruptIndexLine(index, s, t));
      } else {
        String255 line(" {");
        line.Append(s).Append(":T").Append(HexWord(t).View()).Append("}");
        page.WriteCounted(line);
      }
    });
  }
  EndPass(help, console);
}

void WriteClassList(const TopicIndex& index, char class_letter, TextFile& help, Console& console) {
  const char* message = "";
  const char* topic = "";
  switch (class_letter) {
    case 'T': message = "Creating tables list"; topic = "Tables"; break;
    case 'M': message = "Creating memory map"; topic = "MemMap"; break;
    case 'a': message = "Creating calls list"; topic = "Calls"; break;
    case 'P': message = "Creating ports list"; topic = "ports"; break;
    case 'R': message = "Creating CMOS list"; topic = "CMOS"; break;
    default: return;
  }
  console.WriteLine(message);
  std::string base = "cl_" + std::string(1, class_letter);
  WriteHelpLine(help, ".topic " + std::string(topic) + ", " + base);
  WriteHelpLine(help, "");
  const TopicList& topics = index.topics;
  int count = topics.ItemCount();
  const ProgressSeries figures(count);
  PageGroup page(help, base);
  const std::string_view wanted(&class_letter, 1);
  std::vector<int> members;
  for (int t = 0; t < count; ++t)
    if (FirstFoundAt(wanted, KeyHeadOf(index, t), 3)) members.push_back(t);
  TextFile list;
  OpenRead(list, index.list);
  WalkPage(index, console, figures, page, members, [&](int t) {
    String255 s;
    TextSeek(list, StartOf(index, t));
    ReadLine(list, s);
    if (class_letter == 'T' && (s.Empty() || s.At(1) == '(')) {
      // A table topic may begin at its "(Table" line or at the line before
      // it: the line after gives the text.
      ReadLine(list, s);
    }
    if (s.Empty()) return;
    s = TrimBlanks(EscapeListText(s));
    if (!s.Empty() && s.Last() == kEscapedColon) s.Truncate(s.Length() - 1);
    page.WriteCounted(" {" + s + ":T" + HexWord(t) + "}");
  });
  EndPass(help, console);
}

}  // namespace vecthelp
