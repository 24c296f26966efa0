#include "lists/index_pages.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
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
String255 InterruptIndexLine(const String255& key, const String255& first_line, int t) {
  String255 line(" {");
  line.Append(TrimBlanks(TopicTitle(key)).View()).Append(":T").Append(HexWord(t).View());
  line.Append("} ").Append(SubView(first_line.View(), 8, 255));
  return line;
}

// The lines the members of a pass's pages write, made before the pass walks
// its pages: on threads of their own for a long list (each reads the list
// with a reader of its own and writes into a text of its own), in turn for a
// short one. Making the lines is most of a pass's work; writing them, with the
// paging and the figures, stays in order on the pass's thread.
class MemberLines {
 public:
  // make(t, list, line) puts the line of record t into line, read from list
  // when it needs to, and says whether the member writes one.
  using Make = std::function<bool(int t, TextFile& list, String255& line)>;

  // helpers: threads besides the pass's own (-1: as many as worth it).
  MemberLines(const TopicIndex& index, const std::vector<int>& members, int helpers,
              const Make& make) {
    const size_t n = members.size();
    at_.resize(n);
    length_.resize(n);
    part_of_.resize(n);
    size_t parts = PartsFor(n, helpers);
    parts_.resize(parts);
    // Room for the longest lines: a text never grows, and of the room only
    // what the lines fill is ever touched.
    for (size_t k = 0; k < parts; ++k)
      parts_[k].text.reserve((n * (k + 1) / parts - n * k / parts) * String255::kCapacity);
    auto make_part = [&](size_t k) {
      Part& part = parts_[k];
      const size_t from = n * k / parts, to = n * (k + 1) / parts;
      TextFile list;
      OpenRead(list, index.list);
      String255 line;
      for (size_t i = from; i < to; ++i) {
        part_of_[i] = static_cast<uint8_t>(k);
        try {
          if (!make(members[i], list, line)) {
            length_[i] = kNone;
            continue;
          }
          at_[i] = static_cast<uint32_t>(part.text.size());
          length_[i] = static_cast<int16_t>(line.Length());
          part.text.append(line.View());
        } catch (...) {
          // The pass meets the failure where it would have made the line.
          part.failed_at = i;
          part.failure = std::current_exception();
          return;
        }
      }
    };
    std::vector<std::thread> threads;
    if (parts > 1) {
      // A break goes to the pass's own thread: the helpers start with SIGINT
      // blocked.
      sigset_t blocked, before;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGINT);
      pthread_sigmask(SIG_BLOCK, &blocked, &before);
      threads.reserve(parts - 1);
      for (size_t k = 1; k < parts; ++k) {
        try {
          threads.emplace_back(make_part, k);
        } catch (const std::system_error&) {
          break;  // the rest are made here
        }
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    make_part(0);
    for (size_t k = threads.size() + 1; k < parts; ++k) make_part(k);
    for (std::thread& t : threads) t.join();
  }

  // Whether the i-th member writes a line; rethrows what ended its making.
  bool Has(size_t i) const {
    const Part& part = parts_[part_of_[i]];
    if (part.failure && i == part.failed_at) std::rethrow_exception(part.failure);
    return length_[i] != kNone;
  }
  std::string_view Line(size_t i) const {
    return std::string_view(parts_[part_of_[i]].text).substr(at_[i], length_[i]);
  }

 private:
  static constexpr int16_t kNone = -1;
  // Members per part at least: fewer are made faster in turn than a thread
  // starts.
  static constexpr size_t kMembersPerPart = 1024;
  static constexpr size_t kMostParts = 8;

  struct Part {
    std::string text;
    size_t failed_at = 0;
    std::exception_ptr failure;
  };

  static size_t PartsFor(size_t members, int helpers) {
    if (helpers >= 0) return std::min(static_cast<size_t>(helpers) + 1, members > 0 ? members : 1);
    size_t parts = members / kMembersPerPart;
    size_t cores = std::thread::hardware_concurrency();
    if (parts > cores) parts = cores;
    if (parts > kMostParts) parts = kMostParts;
    return parts < 1 ? 1 : parts;
  }
  std::vector<uint32_t> at_;      // where each member's line stands in its part's text
  std::vector<int16_t> length_;   // its length, kNone without a line
  std::vector<uint8_t> part_of_;  // the part that made it
  std::vector<Part> parts_;
};

// One page of an index pass: every record of the TopicList is a step, with
// the paging test and its progress figure; only the page's members (record
// numbers in ascending order) do more, through on_member. Between two members
// the steps write nothing to the help source and their line count does not
// change, so only the first of them can break the page, and their figures go
// to the console as one output.
template <typename OnMember>
void WalkPage(Console& console, const ProgressSeries& figures, PageGroup& page,
              const std::vector<int>& members, int count, OnMember on_member) {
  int t = 0;
  for (int member : members) {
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

void WriteInterruptIndex(const TopicIndex& index, TextFile& help, Console& console, int helpers) {
  console.WriteLine("Creating interrupts list");
  WriteHelpLine(help, ".include intlist.inc");
  const TopicList& topics = index.topics;
  int count = topics.ItemCount();
  ProgressSeries figures(count, "Int 00 ");
  // The records of each interrupt page: those whose key has its first
  // occurrence of "I" and the page's two hex digits at position 3.
  std::vector<std::vector<int>> members(256);
  for (int t = 0; t < count; ++t) {
    std::string_view key = topics.RecordAt(t)->Key.View();
    int n = HexPairAt(key, 3);
    if (n >= 0 && FirstFoundAt(("I" + HexByte(n)).View(), key, 3)) members[n].push_back(t);
  }
  std::vector<int> all;
  for (const std::vector<int>& page : members) all.insert(all.end(), page.begin(), page.end());
  const MemberLines lines(index, all, helpers, [&](int t, TextFile&, String255& line) {
    const TopicRecord& record = *topics.RecordAt(t);
    String255 s = LineAt(index.list, record.Start);
    if (s.Empty()) return false;
    line = InterruptIndexLine(record.Key.Value(), EscapeListText(s), t);
    return true;
  });
  size_t i = 0;  // the member in all
  for (int n = 0; n <= 255; ++n) {
    String255 name = "i" + HexByte(n);
    WriteHelpLine(help, ".topic " + name);
    WriteHelpLine(help, "");
    figures.SetPrefix(("Int " + HexByte(n) + " ").View());
    PageGroup page(help, name.Str());
    WalkPage(console, figures, page, members[n], count, [&](int) {
      if (lines.Has(i)) page.WriteCounted(lines.Line(i));
      ++i;
    });
  }
  EndPass(help, console);
}

void WriteCategoryIndex(const TopicIndex& index, const String255& excluded, TextFile& help,
                        Console& console, int helpers) {
  console.WriteLine("Creating categories");
  WriteHelpLine(help, ".include categor.inc");
  const TopicList& topics = index.topics;
  int count = topics.ItemCount();
  ProgressSeries figures(count, "A ");
  // The records of each category page, by the code their key begins with:
  // the two hex digits of the category letter.
  std::vector<std::vector<int>> members_of(256);
  for (int t = 0; t < count; ++t) {
    int code = HexPairAt(topics.RecordAt(t)->Key.View(), 0);
    if (code >= 0) members_of[code].push_back(t);
  }
  auto shown = [&](char L) { return PosOf(std::string_view(&L, 1), excluded.View()) == 0; };
  std::vector<int> all;
  for (const char* letter = CategoryLetters; *letter; ++letter) {
    if (!shown(*letter)) continue;
    const std::vector<int>& page = members_of[static_cast<unsigned char>(*letter)];
    all.insert(all.end(), page.begin(), page.end());
  }
  const MemberLines lines(index, all, helpers, [&](int t, TextFile&, String255& line) {
    const TopicRecord& record = *topics.RecordAt(t);
    String255 s = LineAt(index.list, record.Start);
    if (s.Empty()) return false;
    s = EscapeListText(s);
    String255 key = record.Key.Value();
    if (key.At(3) == 'I')
      line = InterruptIndexLine(key, s, t);
    else
      line = " {" + s + ":T" + HexWord(t) + "}";
    return true;
  });
  size_t i = 0;  // the member in all
  for (const char* letter = CategoryLetters; *letter; ++letter) {
    char L = *letter;
    if (!shown(L)) continue;
    std::string name = "ct_" + std::string(1, L);
    if (static_cast<unsigned char>(L) < 'a') name += L;
    WriteHelpLine(help, ".topic " + name);
    WriteHelpLine(help, "");
    const std::vector<int>& members = members_of[static_cast<unsigned char>(L)];
    figures.SetPrefix(std::string(1, L) + " ");
    PageGroup page(help, name);
    WalkPage(console, figures, page, members, count, [&](int) {
      if (lines.Has(i)) page.WriteCounted(lines.Line(i));
      ++i;
    });
  }
  EndPass(help, console);
}

void WriteClassList(const TopicIndex& index, char class_letter, TextFile& help, Console& console,
                    int helpers) {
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
    if (FirstFoundAt(wanted, topics.RecordAt(t)->Key.View(), 3)) members.push_back(t);
  const MemberLines lines(index, members, helpers, [&](int t, TextFile& list, String255& line) {
    const TopicRecord& record = *topics.RecordAt(t);
    String255 s;
    TextSeek(list, record.Start);
    ReadLine(list, s);
    if (class_letter == 'T' && (s.Empty() || s.At(1) == '(')) {
      // A table topic may begin at its "(Table" line or at the line before
      // it: the line after gives the text.
      ReadLine(list, s);
    }
    if (s.Empty()) return false;
    s = TrimBlanks(EscapeListText(s));
    if (!s.Empty() && s.Last() == kEscapedColon) s.Truncate(s.Length() - 1);
    line = " {" + s + ":T" + HexWord(t) + "}";
    return true;
  });
  size_t i = 0;  // the member in members
  WalkPage(console, figures, page, members, count, [&](int) {
    if (lines.Has(i)) page.WriteCounted(lines.Line(i));
    ++i;
  });
  EndPass(help, console);
}

}  // namespace vecthelp
