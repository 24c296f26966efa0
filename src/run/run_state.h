// The run-wide state: set up by run control, read by every pass.
#pragma once

#include <memory>
#include <string>

#include "index/topic_list.h"
#include "run/console.h"
#include "text/string255.h"

namespace vecthelp {

struct RunState {
  explicit RunState(Console& c) : console(c) {}

  std::string InputName;          // the interrupt list
  std::string OutputName;         // the help source to write
  String255 ExcludedCategories;   // the letters of the exclusion option
  std::unique_ptr<TopicList> Topics;
  std::unique_ptr<BoundaryList> Boundaries;
  Console& console;
  int skipped_records = 0;        // records the allocation guard refused
};

}  // namespace vecthelp
