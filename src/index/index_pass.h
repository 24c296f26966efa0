// The index pass: reads the whole interrupt list once and fills TopicList with
// a record for every entry and every table, and BoundaryList with every
// position at which a topic's text begins or ends.
#pragma once

#include <functional>
#include <string>

#include "topics/topic_index.h"
#include "console/console.h"
#include "text/string255.h"

namespace vecthelp {

// Reads the list list_name into index.list, from its first line to its last,
// and indexes it; excluded holds the letters of the exclusion option. Ends the
// run on a file error (CheckIo) and with "Out of memory" (203) when a list is
// full. read, when given, is called once the list is read (its bytes in
// index.list), before the lines are indexed.
void BuildIndex(const std::string& list_name, const String255& excluded, Console& console,
                TopicIndex& index, const std::function<void()>& read = {});

}  // namespace vecthelp
