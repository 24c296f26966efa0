// The run-wide state: set up by run control, read by every pass.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/topic_list.h"
#include "run/console.h"
#include "run/text_memo.h"
#include "text/string255.h"
#include "text/text_file.h"

namespace vecthelp {

// The first lines of the records' texts as the description searches have read
// them: the list does not change during a run, so a line read once is the line
// every later search of the same record would read.
class FirstLineCache {
 public:
  // The line of record, or nullptr when it has not been read yet.
  const std::string_view* Find(int record) const {
    return record < static_cast<int>(known_.size()) && known_[record] ? &lines_[record] : nullptr;
  }
  void Store(int record, std::string_view line) {
    if (record >= static_cast<int>(known_.size())) {
      known_.resize(record + 1, false);
      lines_.resize(record + 1);
    }
    // Lines stay where they were put: the text lives in blocks that never move.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < line.size()) {
      blocks_.emplace_back();
      blocks_.back().reserve(64 * 1024);
    }
    std::string& block = blocks_.back();
    size_t at = block.size();
    block.append(line);
    lines_[record] = std::string_view(block.data() + at, line.size());
    known_[record] = true;
  }

 private:
  std::vector<bool> known_;
  std::vector<std::string_view> lines_;
  std::vector<std::string> blocks_;
};

struct RunState {
  explicit RunState(Console& c) : console(c) {}

  std::string InputName;          // the interrupt list
  std::string OutputName;         // the help source to write
  String255 ExcludedCategories;   // the letters of the exclusion option
  std::shared_ptr<TopicList> Topics;  // shared with the threads of a pass
  std::shared_ptr<BoundaryList> Boundaries;
  Console& console;
  int skipped_records = 0;        // records the allocation guard refused
  // Helper threads the topic text pass starts (-1: as many as the machine
  // and the list make worth it).
  int entry_helpers = -1;
  int helpers_started = 0;        // how many the last topic text pass had running
  FirstLineCache first_lines;     // for the description searches
  // Set for a helper of the topic text pass: it reads the list from these
  // bytes, the whole list as the pass holds it, and never from the file.
  bool list_in_memory = false;
  std::string_view list_bytes;
  // The record each description search made found (-1: none), by the record
  // the key found and the description: the same search always finds the same.
  TextMemo description_results;
  // The record each lookup key finds (-1: none): TopicList does not change
  // after the index pass, so a key always finds the same record.
  TextMemo lookups;
};

// Opens the interrupt list for reading: the file, or the bytes a helper reads.
inline int OpenList(RunState& run, TextFile& list) {
  if (run.list_in_memory) return OpenFromMemory(list, run.list_bytes);
  return OpenRead(list, run.InputName);
}

}  // namespace vecthelp
