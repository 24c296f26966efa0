#include "index/index_pass.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "topics/topic_keys.h"
#include "console/run_end.h"

namespace vecthelp {

namespace {

struct Indexing {
  const std::string& list_name;
  Console& console;
  TopicIndex& index;
};

// A full list would silently lose topics later: the run ends here instead.
[[noreturn]] void OutOfMemory(Indexing& run, const char* what, int most) {
  run.console.WriteLine("Out of memory");
  EndRun(kHeapOverflow, run.list_name + " holds more than " + std::to_string(most) + " " + what +
                            ", the most one help source can index");
}

void Add(Indexing& run, const String255& key, const String255& owner_key, int32_t start,
         int32_t owner_start) {
  switch (AddTopic(run.index.topics, run.index.boundaries, key, owner_key, start, owner_start)) {
    case AddTopicResult::kStored:
      break;
    case AddTopicResult::kSkipped:
      ++run.index.skipped_records;
      break;
    case AddTopicResult::kTopicListFull:
      OutOfMemory(run, "topics", MaxListItems);
    case AddTopicResult::kBoundaryFull:
      OutOfMemory(run, "topic boundaries", kBoundaryCapacity);
  }
}

void AddBoundary(Indexing& run, int32_t position) {
  if (!AddPosition(run.index.boundaries, position))
    OutOfMemory(run, "topic boundaries", kBoundaryCapacity);
}

bool BeginsWithEightDashes(const String255& line) {
  return BeginsWith(line.View(), "--------");
}

// What one line of the list adds to the index.
enum class LineKind : uint8_t {
  kText,      // nothing
  kBoundary,  // an excluded section's separator: a boundary at the next line
  kEntry,     // an entry's separator: a record from the next line on
  kTable,     // a "(Table" line: a record of the entry it stands in
};

// Finds what line adds: p0 is where the next line begins, p1 where this one,
// p2 the one before (0 before the first). For an entry and a table, key gets
// the record's key and gives its start.
LineKind KindOfLine(const String255& line, bool exclude_sections, int32_t p0, int32_t p1,
                    int32_t p2, String255& key, int32_t& start) {
  if (BeginsWithEightDashes(line)) {
    if (exclude_sections && ColumnOrDash(line, 9) == '!') return LineKind::kBoundary;
    if (ColumnOrDash(line, 11) != '-') {
      key = SeparatorKey(line);
      start = p0;
      return LineKind::kEntry;
    }
  }
  int t = PosOf("(Table", line.View());
  if (t <= 0) return LineKind::kText;
  // The number stands after "(Table" and one more character, a blank.
  key = "  T" + SubStr(line, t + 7, TableNumberLength(line, t + 7));
  start = t == 1 ? p1 : p2;
  return LineKind::kTable;
}

// Adds what the lines add, in list order: a table belongs to the entry last
// added.
struct LineIndexer {
  LineIndexer(Indexing& indexing, bool excluding) : run(indexing), exclude_sections(excluding) {}
  Indexing& run;
  const bool exclude_sections;
  String255 current_entry_key;
  int32_t current_entry_start = 0;
  const String255 no_owner{};

  // p0: where the next line begins.
  void Add(LineKind kind, const String255& key, int32_t start, int32_t p0) {
    switch (kind) {
      case LineKind::kText:
        return;
      case LineKind::kBoundary:
        return AddBoundary(run, p0);
      case LineKind::kEntry:
        current_entry_key = key;
        current_entry_start = start;
        return vecthelp::Add(run, key, no_owner, start, 0);
      case LineKind::kTable:
        return vecthelp::Add(run, key, current_entry_key, start, current_entry_start);
    }
  }
};

// A line of a part of the list that adds to the index, found by the part's
// scan and added by the pass in list order.
struct MarkedLine {
  int32_t number;      // of the line within its part
  int32_t end;         // where the next line begins
  int32_t start;       // of the record; -1: a table in the part's first line whose
                       // line before is the last of the part before
  uint32_t key_at;     // where its key stands in the part's keys
  uint8_t key_length;
  LineKind kind;
};

// Lines of the same figure in a row.
struct FigureRun {
  long long figure;
  int32_t lines;
};

// What a scan found in one part of the list: from a line's start to the
// start of another line (or the end).
struct PartScan {
  int32_t from = 0, to = 0;
  std::vector<MarkedLine> marked;
  std::string keys;                // the marked lines' keys, one after the other
  std::vector<FigureRun> figures;  // the figure of each line, in runs
  int32_t last_start = 0;          // where the part's last line begins
};

void ScanPart(const Snapshot& list, int32_t size, bool exclude_sections, PartScan& part) {
  TextFile file;
  OpenRead(file, list);
  TextSeek(file, part.from);
  String255 line, key;
  int32_t start = part.from, before = -1;
  for (int32_t number = 0; start < part.to; ++number) {
    ReadLine(file, line);
    const int32_t end = TextFilePos(file);
    const long long figure = ProgressFigure::ValueOf(static_cast<double>(end) * 100 / size);
    if (!part.figures.empty() && part.figures.back().figure == figure)
      ++part.figures.back().lines;
    else
      part.figures.push_back({figure, 1});
    int32_t record_start = 0;
    LineKind kind = KindOfLine(line, exclude_sections, end, start, before, key, record_start);
    if (kind != LineKind::kText) {
      const uint32_t key_at = static_cast<uint32_t>(part.keys.size());
      part.keys.append(key.View());
      part.marked.push_back({number, end, record_start, key_at,
                             static_cast<uint8_t>(key.Length()), kind});
    }
    part.last_start = start;
    before = start;
    start = end;
  }
}

// Where the line that holds offset at, or the first after it, ends: the start
// of the next line, or size. A line ends at its line end (CR, with the LF
// after it, or LF, as the list's first line end decides): every line end
// ends a line, whatever came before it.
int32_t NextLineStart(const Snapshot& list, int32_t at, int32_t size) {
  const char end_char = list.line_end == LineEnd::kLf ? '\n' : '\r';
  const char* bytes = list.bytes.data();
  const void* found = std::memchr(bytes + at, end_char, static_cast<size_t>(size - at));
  if (!found) return size;
  int32_t next = static_cast<int32_t>(static_cast<const char*>(found) - bytes) + 1;
  if (end_char == '\r' && next < size && bytes[next] == '\n') ++next;
  return next;
}

// Helper threads worth starting for the scans; 0: the pass reads the list in
// turn.
int ScanHelpersFor(int asked, int32_t size) {
  if (asked >= 0) return asked;
  if (size < (1 << 20)) return 0;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return 0;
  return static_cast<int>(cores - 1 < 7 ? cores - 1 : 7);
}

// Parts per helper: the pass adds the first part while the helpers scan the
// next ones, so the parts are small; the pass adds a part more slowly than a
// helper scans one.
constexpr int kPartsPerHelper = 4;

// The figures of count lines from run on, one console output each run.
void WriteFigures(Console& console, ProgressFigure& figure, const std::vector<FigureRun>& runs,
                  size_t& run, int32_t& left_in_run, int32_t count) {
  while (count > 0) {
    if (left_in_run == 0) left_in_run = runs[++run].lines;
    int32_t n = count < left_in_run ? count : left_in_run;
    figure.WriteRun(console, runs[run].figure, n);
    left_in_run -= n;
    count -= n;
  }
}

// Merges one scanned part: what its lines add, each after the figures of the
// lines up to it. last_start: where the last line of the parts before begins.
void AddPart(const PartScan& part, Console& console, ProgressFigure& figure,
             LineIndexer& indexer, int32_t last_start) {
  if (part.figures.empty()) return;
  size_t run = 0;
  int32_t left_in_run = part.figures[0].lines;
  int32_t written = 0;  // lines of the part whose figures are written
  String255 key;
  for (const MarkedLine& m : part.marked) {
    WriteFigures(console, figure, part.figures, run, left_in_run, m.number + 1 - written);
    written = m.number + 1;
    key = String255(std::string_view(part.keys).substr(m.key_at, m.key_length));
    indexer.Add(m.kind, key, m.start >= 0 ? m.start : last_start, m.end);
  }
  int32_t lines = 0;
  for (const FigureRun& r : part.figures) lines += r.lines;
  WriteFigures(console, figure, part.figures, run, left_in_run, lines - written);
}

// The parts of a list and the threads that scan them: each part is scanned
// once, by the first thread that claims it; the pass's own thread claims the
// part it is to add next when no helper has.
class PartScans {
 public:
  PartScans(const Snapshot& list, int32_t size, bool exclude_sections, int parts, int helpers)
      : list_(list), size_(size), exclude_sections_(exclude_sections), scans_(parts),
        states_(new State[parts]) {
    int32_t at = 0;
    for (int k = 0; k < parts; ++k) {
      scans_[k].from = at;
      at = k + 1 == parts
               ? size
               : std::max(at, NextLineStart(list, static_cast<int32_t>(
                                                      static_cast<int64_t>(size) * (k + 1) / parts),
                                            size));
      scans_[k].to = at;
    }
    // The scans start with SIGINT blocked: a break goes to the pass's own
    // thread, which notices it at its next console output.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    threads_.reserve(helpers);
    for (int h = 0; h < helpers; ++h) {
      try {
        threads_.emplace_back(&PartScans::Work, this);
      } catch (const std::system_error&) {
        break;  // the pass scans the parts no helper claims
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~PartScans() {
    stopping_.store(true);
    for (std::thread& t : threads_) t.join();
  }
  PartScans(const PartScans&) = delete;
  PartScans& operator=(const PartScans&) = delete;

  int Count() const { return static_cast<int>(scans_.size()); }
  // Part k, scanned: by the pass itself when no helper has claimed it yet.
  // Rethrows what ended its scan.
  const PartScan& Scanned(int k) {
    State& state = states_[k];
    if (!state.claimed.exchange(true)) {
      Scan(k);
    } else {
      while (state.done.load(std::memory_order_acquire) == 0) state.done.wait(0);
    }
    if (state.failure) std::rethrow_exception(state.failure);
    return scans_[k];
  }
  // Gives back the memory of a part added.
  void Release(int k) { scans_[k] = PartScan(); }
  const PartScan& Part(int k) const { return scans_[k]; }

 private:
  struct State {
    std::atomic<bool> claimed{false};
    std::atomic<int> done{0};
    std::exception_ptr failure;
  };

  void Scan(int k) {
    try {
      ScanPart(list_, size_, exclude_sections_, scans_[k]);
    } catch (...) {
      states_[k].failure = std::current_exception();
    }
    states_[k].done.store(1, std::memory_order_release);
    states_[k].done.notify_one();
  }
  void Work() {
    for (int k = 1; k < Count() && !stopping_.load(); ++k)
      if (!states_[k].claimed.exchange(true)) Scan(k);
  }

  const Snapshot& list_;
  const int32_t size_;
  const bool exclude_sections_;
  std::vector<PartScan> scans_;
  std::unique_ptr<State[]> states_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};
};

// The lines of the list in parts, scanned by helper threads while the pass
// adds what they found, part by part in list order, each line after the
// figures of the lines up to it, as a reading in turn would.
void IndexInParts(const Snapshot& list, int32_t size, int parts, int helpers, Console& console,
                  LineIndexer& indexer) {
  PartScans scans(list, size, indexer.exclude_sections, parts, helpers);
  ProgressFigure figure;
  int32_t last_start = 0;  // where the last line of the parts before begins
  for (int k = 0; k < scans.Count(); ++k) {
    const PartScan& part = scans.Scanned(k);
    AddPart(part, console, figure, indexer, last_start);
    if (!part.figures.empty()) last_start = part.last_start;  // a part may hold no line
    scans.Release(k);
  }
}

}  // namespace

void BuildIndex(const std::string& list_name, const String255& excluded, Console& console,
                TopicIndex& index, int helpers) {
  Indexing run{list_name, console, index};
  TextFile list;
  OpenRead(list, list_name, index.list, BreakPending);
  CheckIo(list);
  int32_t size = TextFileSize(list);
  console.WriteLine("Creating index");
  index.topics.PrefixMode = false;
  index.topics.BeginDeferredOrder();
  LineIndexer indexer(run, PosOf("!", excluded.View()) != 0);
  if (int scan_helpers = ScanHelpersFor(helpers, size); scan_helpers > 0 && size > 0) {
    IndexInParts(index.list, size, kPartsPerHelper * scan_helpers + 1, scan_helpers, console,
                 indexer);
    TextSeek(list, size);
  }
  int32_t p0 = TextFilePos(list), p1 = p0, p2 = p0;
  String255 line, key;
  ProgressFigure figure;  // a figure per line, most of them the one before
  for (;;) {
    bool at_end = AtEnd(list);
    CheckIo(list);
    if (at_end) break;
    ReadLine(list, line);
    CheckIo(list);
    p2 = p1;
    p1 = p0;
    p0 = TextFilePos(list);
    figure.Write(console, static_cast<double>(p0) * 100 / size);
    int32_t start = 0;
    LineKind kind = KindOfLine(line, indexer.exclude_sections, p0, p1, p2, key, start);
    indexer.Add(kind, key, start, p0);
  }
  index.topics.EndDeferredOrder();
  AddBoundary(run, TextFilePos(list));
  Close(list);
  CheckIo(list);
}

}  // namespace vecthelp
