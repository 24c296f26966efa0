#include "pages/topic_text.h"

#include <charconv>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "help/help_source.h"
#include "topics/topic_keys.h"
#include "pages/cross_reference.h"
#include "topics/topic_title.h"
#include "console/run_end.h"
#include "work/ordered_batches.h"

namespace vecthelp {

namespace {

const char kSeeAlso[] = {'S', 'e', 'e', 'A', 'l', 's', 'o', static_cast<char>(kEscapedColon), ' ', 0};

// Handles one line of a topic's text: a cross-reference line becomes " See: "
// and its links; any other line gets its table references linked and is
// written after one blank, unless it begins with six dashes.
void HandleLine(const TopicIndex& index, PageGroup& page, TextFile& help, const String255& raw,
                const String255& key) {
  String255 line = EscapeListText(raw);
  if (BeginsWith(line.View(), kSeeAlso)) {
    WriteHelpLine(help, " See: " + LinkReferences(index, SubStr(line, 10, 255), key));
    return;
  }
  int p = line.Length();
  int link_start = 0;  // where the link made last begins, 0 while there is none
  for (;;) {
    int h = PosBackFrom("#", line.View(), p);
    if (h <= 2) break;
    p = h - 1;
    // The "#" and its table number, but never into the link made just
    // before: escaping its brace would break that link.
    int window = 1 + TableNumberLength(line, h + 1);
    int count = link_start && link_start - h < window ? link_start - h : window;
    String255 reference = SubStr(line, h, count);
    std::string linked = LinkReferences(index, reference, key);
    if (linked == reference.View()) continue;
    DeleteAt(line, h, count);
    InsertAt(linked, line, h);
    link_start = h;
  }
  if (BeginsWith(line.View(), "------")) return;
  String255 text(" ");
  text.Append(line.View());
  page.WriteCounted(text);
}

// Writes the text of record n, read line by line from the list as far as it
// goes: to the next boundary, or for a CMOS entry to a line that begins with
// six dashes. Every line read is a step of the page group.
void WriteTopicText(const TopicIndex& index, TextFile& list, TextFile& help,
                    const TopicRecord& record, const String255& key, int n) {
  const BoundaryList& boundaries = index.boundaries;
  TextSeek(list, record.Start);
  int at = 0;
  if (!FindSorted(boundaries, record.Start, at) || at + 1 >= boundaries.ItemCount()) {
    // The entry begins at the very end of the list: it has no text.
    return;
  }
  const bool cmos = key.At(3) == 'R';
  const int32_t text_end = cmos ? kNoTextEnd : boundaries.PositionAt(at + 1);
  PageGroup page(help, "T" + HexWord(n).Str());
  String255 line;
  for (;;) {
    page.BeforeStep();
    ReadLine(list, line);
    int32_t position = TextFilePos(list);
    if (position <= text_end) HandleLine(index, page, help, line, key);
    if (AtEnd(list) || position > text_end) break;
    if (cmos && BeginsWith(line.View(), "------")) break;
  }
}

// The link of a table to the entry it stands in, when that entry is indexed.
void WriteOwnerLine(const TopicIndex& index, TextFile& help, const TopicRecord& record) {
  int k = FindOwner(index.topics, record);
  if (k < 0) return;
  String255 title = TopicTitle(index.topics.RecordAt(k)->Key.Value());
  std::string target = "T" + HexWord(k).Str();
  if (!title.Empty())
    WriteHelpLine(help, " See: {" + title.Str() + ":" + target + "}");
  else
    WriteHelpLine(help, " {Owner:" + target + "}");
}

// The head lines of topic n, its text and its owner line.
void WriteTopic(const TopicIndex& index, TextFile& list, TextFile& help, int n,
                const TopicRecord& record) {
  String255 key = record.Key.Value();
  const String255 name = "T" + HexWord(n);
  // The head lines are put together in place: a run writes one per topic.
  std::string line;
  line.reserve(300);
  // An "S" entry is the topic AllTables and answers to its own name too, so
  // that links and continuation pages naming it resolve.
  line.assign(key.At(3) == 'S' ? ".topic AllTables, " : ".topic ");
  line.append(name.View());
  WriteHelpLine(help, line);
  char start[16];
  char* start_end = std::to_chars(start, start + sizeof start, record.Start).ptr;
  line.assign(";").append(BlankLineEnds(TrimBlanks(key)).View()).append(":").append(start, start_end);
  WriteHelpLine(help, line);
  String255 title = TopicTitle(key);
  if (!title.Empty()) {
    line.assign("{").append(title.View()).append(":Color_2}");
    WriteHelpLine(help, line);
  }
  WriteTopicText(index, list, help, record, key, n);
  WriteOwnerLine(index, help, record);
}

constexpr int kTopicsPerBatch = 32;
// Slots per helper: how many batches the helpers may be ahead of the pass.
// The pass's own writing is slower than the helpers: more slots would only
// hold more memory.
constexpr int kSlotsPerHelper = 2;
// The most helpers worth starting: with six the pass no longer waits for
// them (16,000 topics: 13 ms with three, 9 ms with six, no faster with ten).
constexpr unsigned kMostHelpers = 6;

// Topics in a row, written into memory by a helper. The slot of a batch is
// used again and again: its strings keep their room.
struct TopicBatch {
  std::string output;          // the help source text of the topics, one after the other
  std::vector<size_t> ends;    // where each topic's text ends in output
  std::exception_ptr failure;  // what ended the writing of the last topic in ends
};

// Writes batch b of the topics into memory, as the pass would write them: a
// helper reads their texts from the list's bytes with a reader of its own and
// searches the index on its own (the same searches find the same records).
void WriteBatch(const TopicIndex& index, int b, TopicBatch& batch) {
  batch.output.clear();
  batch.ends.clear();
  batch.failure = nullptr;
  const TopicList& topics = index.topics;
  const int count = topics.ItemCount();
  const int first = b * kTopicsPerBatch;
  const int last = first + kTopicsPerBatch < count ? first + kTopicsPerBatch : count;
  try {
    batch.ends.reserve(kTopicsPerBatch);  // noting a topic then needs no memory
  } catch (...) {
    batch.failure = std::current_exception();
    return;
  }
  TextFile list;
  OpenRead(list, index.list);
  for (int n = first; n < last; ++n) {
    TextFile memory;
    try {
      OpenToMemory(memory, &batch.output);
      WriteTopic(index, list, memory, n, *topics.RecordAt(n));
    } catch (...) {
      batch.failure = std::current_exception();
    }
    Close(memory);  // what the topic wrote before a failure belongs to it too
    batch.ends.push_back(batch.output.size());
    if (batch.failure) return;
  }
}

// Writes every topic with its figure, as writing them in turn would, from the
// batches the helpers made.
void WriteBatches(OrderedBatches<TopicBatch>& batches, int count, TextFile& help,
                  Console& console, const ProgressSeries& figures) {
  const int batch_count = (count + kTopicsPerBatch - 1) / kTopicsPerBatch;
  for (int b = 0; b < batch_count; ++b) {
    // The figures shown so far reach a terminal before the wait.
    TopicBatch& batch = batches.Take(b, [&console] { console.FlushBeforeWait(); });
    size_t begin = 0;
    for (size_t i = 0; i < batch.ends.size(); ++i) {
      Write(help, std::string_view(batch.output).substr(begin, batch.ends[i] - begin));
      CheckIo(help);
      begin = batch.ends[i];
      if (i + 1 == batch.ends.size() && batch.failure) std::rethrow_exception(batch.failure);
      figures.Write(console, b * kTopicsPerBatch + static_cast<int>(i));
    }
    // A failure before the batch's first topic was put down (memory for its
    // bookkeeping) ends the pass here, with nothing of it written.
    if (batch.failure) std::rethrow_exception(batch.failure);
    batches.Give(b);
  }
}

// How many helpers the pass starts: none for a short list or a single core.
int HelpersFor(int asked, int count) {
  if (asked >= 0) return asked;
  if (count < 4 * kTopicsPerBatch) return 0;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return 0;
  return static_cast<int>(cores - 1 < kMostHelpers ? cores - 1 : kMostHelpers);
}

}  // namespace

int WriteEntryTopics(const TopicIndex& index, TextFile& help, Console& console, int helpers) {
  console.WriteLine("Creating crossreferences");
  const TopicList& topics = index.topics;
  const int count = topics.ItemCount();
  const ProgressSeries figures(count);
  // Helpers write the topics while the pass writes out what they made; with
  // none the pass writes them in turn.
  int started = 0;
  if (int wanted = HelpersFor(helpers, count); wanted > 0) {
    topics.PrepareSearches();  // the helpers search at once: nothing may change
    OrderedBatches<TopicBatch> batches((count + kTopicsPerBatch - 1) / kTopicsPerBatch, wanted,
                                       kSlotsPerHelper,
                                       [&index](int b, TopicBatch& batch) {
                                         WriteBatch(index, b, batch);
                                       });
    started = batches.Helpers();
    if (started > 0) WriteBatches(batches, count, help, console, figures);
  }
  if (started == 0) {
    TextFile list;
    OpenRead(list, index.list);
    for (int n = 0; n < count; ++n) {
      WriteTopic(index, list, help, n, *topics.RecordAt(n));
      figures.Write(console, n);
    }
  }
  console.WriteLine("");
  Flush(help);
  CheckIo(help);
  console.WriteLine("Done.");
  return started;
}

}  // namespace vecthelp
