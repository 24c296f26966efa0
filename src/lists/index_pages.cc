#include "lists/index_pages.h"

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
#include "work/ordered_batches.h"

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

// The lines the members of a pass's pages write, made ahead of the pass's
// walk over its pages, batch by batch, by helper threads (each reads the list
// with a reader of its own and writes into the text of its batch). Making the
// lines is most of a pass's work; writing them, with the paging and the
// figures, stays in order on the pass's thread.
class MemberLines {
 public:
  // make(t, list, line) puts the line of record t into line, read from list
  // when it needs to, and says whether the member writes one; it may throw.
  using Make = std::function<bool(int t, TextFile& list, String255& line)>;

  // members: the records of every page in walk order, which must outlive
  // the lines. helpers: threads besides the pass's own (-1: as many as worth
  // it).
  MemberLines(const TopicIndex& index, const std::vector<int>& members, int helpers,
              const Make& make)
      : make_(make),
        batches_(static_cast<int>((members.size() + kMembersPerBatch - 1) / kMembersPerBatch),
                 HelpersFor(helpers, members.size()), kSlotsPerHelper,
                 [this, &index, &members](int b, LineBatch& batch) {
                   MakeBatch(index, members, make_, b, batch);
                 }) {}

  // Whether the i-th member writes a line; rethrows what ended its making.
  // The walk asks for i = 0, 1, 2, ... in order.
  bool Has(size_t i) {
    const int b = static_cast<int>(i / kMembersPerBatch);
    if (b != taken_) {
      if (taken_ >= 0) batches_.Give(taken_);
      batch_ = &batches_.Take(b);
      taken_ = b;
    }
    const size_t k = i % kMembersPerBatch;
    if (batch_->failure && k == batch_->failed_at) std::rethrow_exception(batch_->failure);
    return batch_->length[k] != kNone;
  }
  // The line of the i-th member, after Has(i).
  std::string_view Line(size_t i) const {
    const size_t k = i % kMembersPerBatch;
    return std::string_view(batch_->text).substr(batch_->at[k], batch_->length[k]);
  }

 private:
  static constexpr int16_t kNone = -1;
  // A batch holds at most 128 lines of 255 characters: the helpers are at
  // most some 450 KiB ahead (16,000 topics: larger batches or more slots are
  // hardly faster, and hold a megabyte more for a list of long lines).
  static constexpr size_t kMembersPerBatch = 128;
  static constexpr int kSlotsPerHelper = 2;
  // Members at least for helpers: fewer are made faster in turn than threads
  // start.
  static constexpr size_t kMembersForHelpers = 2048;
  static constexpr unsigned kMostHelpers = 7;

  struct LineBatch {
    std::string text;
    std::vector<uint32_t> at;     // where each member's line stands in text
    std::vector<int16_t> length;  // its length, kNone without a line
    size_t failed_at = 0;         // the member whose making failed, with failure
    std::exception_ptr failure;
  };

  static int HelpersFor(int asked, size_t members) {
    if (asked >= 0) return asked;
    if (members < kMembersForHelpers) return 0;
    unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2) return 0;
    return static_cast<int>(cores - 1 < kMostHelpers ? cores - 1 : kMostHelpers);
  }

  static void MakeBatch(const TopicIndex& index, const std::vector<int>& members,
                        const Make& make, int b, LineBatch& batch) {
    const size_t from = static_cast<size_t>(b) * kMembersPerBatch;
    const size_t to = std::min(members.size(), from + kMembersPerBatch);
    batch.text.clear();
    batch.failure = nullptr;
    TextFile list;
    OpenRead(list, index.list);
    String255 line;
    for (size_t i = from; i < to; ++i) {
      const size_t k = i - from;
      try {
        if (batch.at.size() < kMembersPerBatch) {
          batch.at.resize(kMembersPerBatch);
          batch.length.resize(kMembersPerBatch);
        }
        if (!make(members[i], list, line)) {
          batch.length[k] = kNone;
          continue;
        }
        batch.at[k] = static_cast<uint32_t>(batch.text.size());
        batch.length[k] = static_cast<int16_t>(line.Length());
        batch.text.append(line.View());
      } catch (...) {
        // The pass meets the failure where it would have made the line.
        batch.failed_at = k;
        batch.failure = std::current_exception();
        return;
      }
    }
  }

  const Make make_;  // before batches_, whose helpers call it
  OrderedBatches<LineBatch> batches_;
  int taken_ = -1;  // the batch the walk is in
  const LineBatch* batch_ = nullptr;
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
  MemberLines lines(index, all, helpers, [&](int t, TextFile&, String255& line) {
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
  MemberLines lines(index, all, helpers, [&](int t, TextFile&, String255& line) {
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
  MemberLines lines(index, members, helpers, [&](int t, TextFile& list, String255& line) {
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
