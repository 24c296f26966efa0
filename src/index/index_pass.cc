#include "index/index_pass.h"

#include <cstdint>
#include <cstring>

#include "text/byte_scan.h"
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

// The progress figure of the index pass after the line that ends at p0, as
// WriteProgress shows it: p0 * 100 / size, rounded.
long long FigureAt(int64_t p0, int32_t size) {
  return ProgressFigure::ValueOf(static_cast<double>(p0) * 100 / size);
}

// The first position after from whose figure differs from that of from, or
// size + 1 when there is none. The figure only grows with the position, so
// the change is found by halving: the pass computes a figure some hundred
// times instead of once per line.
int64_t NextFigureChange(int64_t from, int32_t size) {
  const long long figure = FigureAt(from, size);
  if (FigureAt(size, size) == figure) return static_cast<int64_t>(size) + 1;
  int64_t low = from, high = size;  // figure(low) == figure, figure(high) != figure
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    if (FigureAt(middle, size) == figure)
      low = middle;
    else
      high = middle;
  }
  return high;
}

// Whether the piece of a line holds "(Table": a piece that adds a table.
// Looked for from each "(", which few lines hold.
int TableAt(const char* piece, size_t length) {
  static constexpr char kTable[] = "(Table";
  const char* p = piece;
  const char* end = piece + length;
  while (end - p >= 6) {
    p = static_cast<const char*>(std::memchr(p, '(', static_cast<size_t>(end - p) - 5));
    if (!p) return 0;
    if (std::memcmp(p, kTable, 6) == 0) return static_cast<int>(p - piece) + 1;
    ++p;
  }
  return 0;
}

// The lines of the list, read as ReadLine reads them (a line of more than
// 255 characters in pieces), straight from the snapshot: only a line that
// adds to the index is copied. Each line shows its figure; a run of lines of
// the same figure goes to the console as one output.
void IndexLines(const Snapshot& list, int32_t size, Console& console, LineIndexer& indexer) {
  constexpr size_t kPiece = String255::kCapacity;
  const char* bytes = list.bytes.data();
  const char end_char = list.line_end == LineEnd::kLf ? '\n' : '\r';
  const bool after_cr = list.line_end == LineEnd::kCr;
  const bool padded = list.bytes.Padded();
  ProgressFigure figure;
  int64_t change = 0;       // where the figure shown next changes
  long long shown = 0;      // the figure of the lines in the run
  int32_t run = 0;          // lines in the run, their figures not yet written
  int32_t p0 = 0, p1 = 0;   // where the next line begins, where this one
  String255 line, key;
  while (p0 < size) {
    const int32_t p2 = p1;
    p1 = p0;
    const char* piece = bytes + p1;
    const size_t left = static_cast<size_t>(size - p1);
    const size_t limit = left < kPiece ? left : kPiece;
    // The line's end, and whether a "(" stands before it: only such a line
    // can add a table.
    bool paren = true;
    size_t length;
    if (padded) {
      length = ScanForWith(piece, limit, end_char, '(', paren);
    } else {
      const void* end = std::memchr(piece, end_char, limit);
      length = end ? static_cast<size_t>(static_cast<const char*>(end) - piece) : limit;
    }
    const bool found = length < limit;
    p0 = p1 + static_cast<int32_t>(length);
    if (found) {
      ++p0;
      if (after_cr && p0 < size && bytes[p0] == '\n') ++p0;
    }
    if (p0 >= change) {
      // A figure of its own: the run before it goes out first.
      if (run > 0) figure.WriteRun(console, shown, run);
      run = 0;
      shown = FigureAt(p0, size);
      change = NextFigureChange(p0, size);
    }
    ++run;
    const bool separator = length >= 8 && std::memcmp(piece, "--------", 8) == 0;
    const int table = separator || !paren ? 0 : TableAt(piece, length);
    if (!separator && table == 0) continue;
    std::memcpy(line.MutableBytes(), piece, length);
    line.SetLength(static_cast<int>(length));
    int32_t start = 0;
    const LineKind kind = KindOfLine(line, indexer.exclude_sections, p0, p1, p2, key, start);
    if (kind == LineKind::kText) continue;
    // The figures up to this line go out before what it adds can end the run.
    figure.WriteRun(console, shown, run);
    run = 0;
    indexer.Add(kind, key, start, p0);
  }
  if (run > 0) figure.WriteRun(console, shown, run);
}

}  // namespace

void BuildIndex(const std::string& list_name, const String255& excluded, Console& console,
                TopicIndex& index, const std::function<void()>& read) {
  Indexing run{list_name, console, index};
  TextFile list;
  OpenRead(list, list_name, index.list, BreakPending);
  CheckIo(list);
  if (read) read();
  int32_t size = TextFileSize(list);
  console.WriteLine("Creating index");
  index.topics.PrefixMode = false;
  index.topics.BeginDeferredOrder();
  LineIndexer indexer(run, PosOf("!", excluded.View()) != 0);
  // The list's read failed partway: the lines read are indexed, and the
  // failure ends the run where a reading in turn would meet it.
  IndexLines(index.list, size, console, indexer);
  TextSeek(list, size);
  AtEnd(list);
  CheckIo(list);
  index.topics.EndDeferredOrder();
  MakeTitles(index);
  AddBoundary(run, TextFilePos(list));
  MakeBoundaryIndex(index);
  Close(list);
  CheckIo(list);
}

}  // namespace vecthelp
