#include "pages/topic_text.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "help/help_source.h"
#include "pages/cross_reference.h"
#include "pages/topic_title.h"
#include "run/run_end.h"

namespace vecthelp {

namespace {

const char kSeeAlso[] = {'S', 'e', 'e', 'A', 'l', 's', 'o', static_cast<char>(kEscapedColon), ' ', 0};

// Handles one line of a topic's text: a cross-reference line becomes " See: "
// and its links; any other line gets its table references linked and is
// written after one blank, unless it begins with six dashes.
void HandleLine(RunState& run, PageGroup& page, TextFile& help, const String255& raw,
                const String255& key) {
  String255 line = EscapeListText(raw);
  if (BeginsWith(line.View(), kSeeAlso)) {
    WriteHelpLine(help, " See: " + LinkReferences(run, SubStr(line, 10, 255), key));
    return;
  }
  int p = line.Length();
  int link_start = 0;  // where the link made last begins, 0 while there is none
  for (;;) {
    int h = PosBackFrom("#", line.View(), p);
    if (h <= 2) break;
    p = h - 1;
    // The five characters from the "#" on, but never into the link made just
    // before: escaping its brace would break that link.
    int count = link_start && link_start - h < 5 ? link_start - h : 5;
    String255 reference = SubStr(line, h, count);
    std::string linked = LinkReferences(run, reference, key);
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

// The lines of a topic's text as the list gives them, read before they are
// written: each line, and whether it lies within the text.
struct TopicText {
  bool has_text = false;
  std::string lines;             // the lines one after the other
  std::vector<uint32_t> ends;    // where each line ends in lines
  std::vector<bool> inside;      // the line lies within the text: it is written
  bool read_failed = false;      // the read of the step after the last line failed
  int failure = 0;               // the code of a read that failed, 0 for none
};

// Reads the text of a record line by line, as far as it goes: to the next
// boundary, or for a CMOS entry to a line that begins with six dashes.
void ReadTopicText(TextFile& list, const BoundaryList& boundaries, const TopicRecord& record,
                   const String255& key, TopicText& text) {
  text.has_text = false;
  text.lines.clear();
  text.ends.clear();
  text.inside.clear();
  text.read_failed = false;
  text.failure = 0;
  TextSeek(list, record.Start);
  int index = 0;
  if (!FindSorted(boundaries, record.Start, index) || index + 1 >= boundaries.ItemCount()) {
    // The entry begins at the very end of the list: it has no text.
    return;
  }
  text.has_text = true;
  bool cmos = key.At(3) == 'R';
  int32_t text_end = cmos ? kNoTextEnd : boundaries.PositionAt(index + 1);
  String255 line;
  for (;;) {
    ReadLine(list, line);
    if (int code = TakeIoCode(list)) {
      text.read_failed = true;
      text.failure = code;
      return;
    }
    int32_t position = TextFilePos(list);
    text.lines.append(line.View());
    text.ends.push_back(static_cast<uint32_t>(text.lines.size()));
    text.inside.push_back(position <= text_end);
    bool at_end = AtEnd(list);
    if (int code = TakeIoCode(list)) {
      text.failure = code;
      return;
    }
    if (at_end || position > text_end) break;
    if (cmos && BeginsWith(line.View(), "------")) break;
  }
}

// Writes the text read: every step of the reading is a step of the page
// group, and a failed read ends the run where the reading stopped.
void WriteTopicText(RunState& run, TextFile& help, const TopicText& text, const String255& key,
                    int n) {
  if (!text.has_text) return;
  PageGroup page(help, "T" + HexWord(n).Str());
  uint32_t begin = 0;
  for (size_t i = 0; i < text.ends.size(); ++i) {
    page.BeforeStep();
    if (text.inside[i]) {
      String255 line(std::string_view(text.lines).substr(begin, text.ends[i] - begin));
      HandleLine(run, page, help, line, key);
    }
    begin = text.ends[i];
  }
  if (text.read_failed) page.BeforeStep();
  if (text.failure) RuntimeError(text.failure);
}

void WriteOwnerLine(RunState& run, TextFile& help, const TopicRecord& record) {
  if (record.OwnerKey.length == 0) return;
  int k = 0;
  if (!FindSorted(*run.Topics, record.OwnerKey.Value(), k)) return;
  String255 title = TopicTitle(run.Topics->RecordAt(k)->Key.Value());
  std::string target = "T" + HexWord(k).Str();
  if (!title.Empty())
    WriteHelpLine(help, " See: {" + title.Str() + ":" + target + "}");
  else
    WriteHelpLine(help, " {Owner:" + target + "}");
}

// The head lines of topic n, its text and its owner line.
void WriteTopic(RunState& run, TextFile& help, int n, const TopicRecord& record,
                const TopicText& text) {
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
  line.assign(";").append(TrimBlanks(key).View()).append(":").append(start, start_end);
  WriteHelpLine(help, line);
  String255 title = TopicTitle(key);
  if (!title.Empty()) {
    line.assign("{").append(title.View()).append(":Color_2}");
    WriteHelpLine(help, line);
  }
  WriteTopicText(run, help, text, key, n);
  WriteOwnerLine(run, help, record);
}

constexpr int kTopicsPerBatch = 32;
constexpr int kBatchesAhead = 6;

// Topics in a row, written into memory by a helper. The slot of a batch is
// used again and again: its strings keep their room.
struct TopicBatch {
  int number = -1;             // the batch in the slot
  std::string output;          // the help source text of the topics, one after the other
  std::vector<size_t> ends;    // where each topic's text ends in output
  std::exception_ptr failure;  // what ended the writing of the last topic in ends
  bool done = false;
};

// The helpers of the pass: each takes the next batch of topics, reads their
// texts from the list in memory, writes them into memory with searches of its
// own (the same searches find the same records), and hands the batch back.
// The pass writes the batches in their order, each topic with its figure.
class TopicHelpers {
 public:
  TopicHelpers(RunState& run, std::string_view list_bytes, int helpers)
      : run_(run), list_bytes_(list_bytes), count_(run.Topics->ItemCount()),
        batches_((count_ + kTopicsPerBatch - 1) / kTopicsPerBatch), slots_(kBatchesAhead) {
    // A user break goes to the pass's own thread, which notices it at its
    // next console output: the helpers start with SIGINT blocked.
    struct BreakBlocked {
      sigset_t before;
      BreakBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        pthread_sigmask(SIG_BLOCK, &blocked, &before);
      }
      ~BreakBlocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    } while_starting;
    threads_.reserve(helpers);  // starting one then throws nothing but a system error
    for (int i = 0; i < helpers; ++i) {
      try {
        threads_.emplace_back(&TopicHelpers::Work, this);
      } catch (const std::system_error&) {
        break;  // as many as the system gives
      }
    }
  }
  ~TopicHelpers() { Finish(); }
  TopicHelpers(const TopicHelpers&) = delete;
  TopicHelpers& operator=(const TopicHelpers&) = delete;

  bool Running() const { return !threads_.empty(); }
  int Count() const { return static_cast<int>(threads_.size()); }

  // Stops the helpers once they are done with the batches they hold.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // Writes every topic, with its figure, as writing them in turn would.
  void WriteAll(TextFile& help, const ProgressSeries& figures) {
    struct StopFirst {  // the helpers stop before anything they use goes
      TopicHelpers& helpers;
      ~StopFirst() { helpers.Finish(); }
    } stop_first{*this};
    for (int b = 0; b < batches_; ++b) {
      TopicBatch& batch = slots_[b % kBatchesAhead];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [&batch, b] { return batch.number == b && batch.done; };
        if (!ready()) {
          lock.unlock();
          run_.console.FlushBeforeWait();  // the figures shown so far, before the wait
          lock.lock();
          changed_.wait(lock, ready);
        }
      }
      size_t begin = 0;
      for (size_t i = 0; i < batch.ends.size(); ++i) {
        Write(help, std::string_view(batch.output).substr(begin, batch.ends[i] - begin));
        CheckIo(help);
        begin = batch.ends[i];
        if (i + 1 == batch.ends.size() && batch.failure) std::rethrow_exception(batch.failure);
        figures.Write(run_.console, b * kTopicsPerBatch + static_cast<int>(i));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.done = false;
        ++written_;
      }
      changed_.notify_all();
    }
  }

 private:
  void Work() {
    Console quiet(-1);  // a helper writes nothing to the console
    RunState own(quiet);
    own.InputName = run_.InputName;
    own.OutputName = run_.OutputName;
    own.ExcludedCategories = run_.ExcludedCategories;
    own.Topics = run_.Topics;
    own.Boundaries = run_.Boundaries;
    own.list_in_memory = true;
    own.list_bytes = list_bytes_;
    TextFile list;
    OpenList(own, list);
    for (;;) {
      int b = 0;
      TopicBatch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A batch is taken once its slot is free: written, or never used.
        changed_.wait(lock, [this] {
          return stopping_ || next_ >= batches_ || next_ < written_ + kBatchesAhead;
        });
        if (stopping_ || next_ >= batches_) return;
        b = next_++;
        batch = &slots_[b % kBatchesAhead];
      }
      batch->output.clear();
      batch->ends.clear();
      batch->failure = nullptr;
      try {
        WriteBatch(own, list, b, *batch);
      } catch (...) {
        if (!batch->failure) batch->failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch->number = b;
        batch->done = true;
      }
      changed_.notify_all();
    }
  }

  void WriteBatch(RunState& own, TextFile& list, int b, TopicBatch& batch) {
    const TopicList& topics = *own.Topics;
    const int first = b * kTopicsPerBatch;
    const int last = first + kTopicsPerBatch < count_ ? first + kTopicsPerBatch : count_;
    TopicText text;
    for (int n = first; n < last; ++n) {
      const TopicRecord& record = *topics.RecordAt(n);
      TextFile memory;
      OpenToMemory(memory, &batch.output);
      try {
        ReadTopicText(list, *own.Boundaries, record, record.Key.Value(), text);
        WriteTopic(own, memory, n, record, text);
      } catch (...) {
        batch.failure = std::current_exception();
      }
      Close(memory);  // what the topic wrote before a failure belongs to it too
      batch.ends.push_back(batch.output.size());
      if (batch.failure) return;
    }
  }

  RunState& run_;
  const std::string_view list_bytes_;
  const int count_;
  const int batches_;
  std::vector<TopicBatch> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int next_ = 0;       // the next batch to take
  int written_ = 0;    // batches the pass has written
  bool stopping_ = false;
};

// How many helpers the pass starts: none for a short list or a single core.
int HelpersFor(const RunState& run, int count) {
  if (run.entry_helpers >= 0) return run.entry_helpers;
  if (count < 4 * kTopicsPerBatch) return 0;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return 0;
  return cores - 1 < 3 ? static_cast<int>(cores - 1) : 3;
}

// The topics written by the pass itself, one after the other.
void WriteTopicsInTurn(RunState& run, TextFile& list, TextFile& help,
                       const ProgressSeries& figures) {
  const TopicList& topics = *run.Topics;
  TopicText text;
  for (int n = 0; n < topics.ItemCount(); ++n) {
    const TopicRecord& record = *topics.RecordAt(n);
    ReadTopicText(list, *run.Boundaries, record, record.Key.Value(), text);
    WriteTopic(run, help, n, record, text);
    figures.Write(run.console, n);
  }
}

}  // namespace

void WriteEntryTopics(RunState& run) {
  TextFile list, help;
  OpenRead(list, run.InputName);
  CheckIo(list);
  OpenAppend(help, run.OutputName);
  CheckIo(help);
  run.console.WriteLine("Creating crossreferences");
  const TopicList& topics = *run.Topics;
  int count = topics.ItemCount();
  const ProgressSeries figures(count);
  // With the whole list in memory, helpers write the topics while the pass
  // writes out what they made; otherwise the pass writes them in turn.
  int helper_count = HelpersFor(run, count);
  std::string_view list_bytes;
  bool helped = false;
  run.helpers_started = 0;
  if (helper_count > 0 && WholeFileHeld(list, list_bytes)) {
    topics.PrepareSearches();  // the helpers search at once: nothing may change
    TopicHelpers helpers(run, list_bytes, helper_count);
    run.helpers_started = helpers.Count();
    if (helpers.Running()) {
      helpers.WriteAll(help, figures);
      helped = true;
    }
  }
  if (!helped) WriteTopicsInTurn(run, list, help, figures);
  run.console.WriteLine("");
  Close(list);
  CheckIo(list);
  Close(help);
  CheckIo(help);
  run.console.WriteLine("Done.");
}

}  // namespace vecthelp
