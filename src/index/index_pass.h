// The index pass: reads the whole interrupt list once and fills TopicList with
// a record for every entry and every table, and BoundaryList with every
// position at which a topic's text begins or ends.
#pragma once

#include "run/run_state.h"

namespace vecthelp {

// Reads InputName from its first line to its last. Ends the run on a file
// error (CheckIo) and with "Out of memory" (203) when a list is full.
void BuildIndex(RunState& run);

}  // namespace vecthelp
