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
  std::unique_ptr<TopicList> Topics;
  std::unique_ptr<BoundaryList> Boundaries;
  Console& console;
  int skipped_records = 0;        // records the allocation guard refused
  FirstLineCache first_lines;     // for the description searches
  // The record each description search made found (-1: none), by the record
  // the key found and the description: the same search always finds the same.
  TextMemo description_results;
  // The record each lookup key finds (-1: none): TopicList does not change
  // after the index pass, so a key always finds the same record.
  TextMemo lookups;
};

}  // namespace vecthelp
