#include "index/index_pass.h"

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

}  // namespace

void BuildIndex(const std::string& list_name, const String255& excluded, Console& console,
                TopicIndex& index) {
  Indexing run{list_name, console, index};
  TextFile list;
  OpenRead(list, list_name, index.list, BreakPending);
  CheckIo(list);
  int32_t size = TextFileSize(list);
  console.WriteLine("Creating index");
  int32_t p0 = 0, p1 = 0, p2 = 0;
  index.topics.PrefixMode = false;
  index.topics.BeginDeferredOrder();
  String255 current_entry_key;
  int32_t current_entry_start = 0;
  String255 line;
  const String255 no_owner{};
  bool exclude_sections = PosOf("!", excluded.View()) != 0;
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
    if (BeginsWithEightDashes(line)) {
      if (exclude_sections && ColumnOrDash(line, 9) == '!') {
        AddBoundary(run, p0);
        continue;
      }
      if (ColumnOrDash(line, 11) != '-') {
        current_entry_key = SeparatorKey(line);
        current_entry_start = p0;
        Add(run, current_entry_key, no_owner, p0, 0);
        continue;
      }
    }
    int t = PosOf("(Table", line.View());
    if (t > 0) {
      // The number stands after "(Table" and one more character, a blank.
      String255 key = "  T" + SubStr(line, t + 7, TableNumberLength(line, t + 7));
      Add(run, key, current_entry_key, t == 1 ? p1 : p2, current_entry_start);
    }
  }
  index.topics.EndDeferredOrder();
  AddBoundary(run, TextFilePos(list));
  Close(list);
  CheckIo(list);
}

}  // namespace vecthelp
