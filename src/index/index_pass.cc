#include "index/index_pass.h"

#include "index/topic_keys.h"
#include "run/run_end.h"

namespace vecthelp {

namespace {

// A full list would silently lose topics later: the run ends here instead.
void OutOfMemory(RunState& run) {
  run.console.WriteLine("Out of memory");
  EndRun(kHeapOverflow);
}

void Add(RunState& run, const String255& key, const String255& owner_key, int32_t start) {
  switch (AddTopic(*run.Topics, *run.Boundaries, key, owner_key, start)) {
    case AddTopicResult::kStored:
      break;
    case AddTopicResult::kSkipped:
      ++run.skipped_records;
      break;
    case AddTopicResult::kTopicListFull:
    case AddTopicResult::kBoundaryFull:
      OutOfMemory(run);
  }
}

void AddBoundary(RunState& run, int32_t position) {
  if (!AddPosition(*run.Boundaries, position)) OutOfMemory(run);
}

bool BeginsWithEightDashes(const String255& line) {
  return BeginsWith(line.View(), "--------");
}

}  // namespace

void BuildIndex(RunState& run) {
  TextFile list;
  OpenRead(list, run.InputName);
  CheckIo(list);
  int32_t size = TextFileSize(list);
  run.console.WriteLine("Creating index");
  int32_t p0 = 0, p1 = 0, p2 = 0;
  run.Topics->PrefixMode = false;
  run.Topics->BeginDeferredOrder();
  String255 current_entry_key;
  String255 line;
  const String255 no_owner{};
  bool exclude_sections = PosOf("!", run.ExcludedCategories.View()) != 0;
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
    // A list whose size the system does not tell (a pipe, a file of /proc)
    // has been read as far as anyone knows: 100.
    figure.Write(run.console, size > 0 ? static_cast<double>(p0) * 100 / size : 100.0);
    if (BeginsWithEightDashes(line)) {
      if (exclude_sections && ColumnOrDash(line, 9) == '!') {
        AddBoundary(run, p0);
        continue;
      }
      if (ColumnOrDash(line, 11) != '-') {
        current_entry_key = SeparatorKey(line);
        Add(run, current_entry_key, no_owner, p0);
        continue;
      }
    }
    int t = PosOf("(Table", line.View());
    if (t > 0) {
      // The number stands after "(Table" and one more character, a blank.
      String255 key = "  T" + SubStr(line, t + 7, TableNumberLength(line, t + 7));
      Add(run, key, current_entry_key, t == 1 ? p1 : p2);
    }
  }
  run.Topics->EndDeferredOrder();
  AddBoundary(run, TextFilePos(list));
  Close(list);
  CheckIo(list);
}

}  // namespace vecthelp
