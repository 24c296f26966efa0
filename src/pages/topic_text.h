// The topic text pass: one help topic per TopicList record, in list order,
// with its key line, title, the entry's text copied from the list with cross
// references linked, continuation pages, and for a table the link to its owner.
#pragma once

#include "topics/topic_index.h"
#include "console/console.h"
#include "text/text_file.h"

namespace vecthelp {

// The largest 32-bit signed value: the text end of a CMOS entry, whose text
// runs to the next line that begins with six dashes.
constexpr int32_t kNoTextEnd = 2147483647;

// Appends the topics to help, which stays open, and writes it out at its end.
// With helpers above 0 that many helper threads make batches of topics into
// memory while the pass makes the others; the bytes are the same.
void WriteEntryTopics(const TopicIndex& index, TextFile& help, Console& console, int helpers = 0);

}  // namespace vecthelp
