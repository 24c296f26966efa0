// The topic text pass: one help topic per TopicList record, in list order,
// with its key line, title, the entry's text copied from the list with cross
// references linked, continuation pages, and for a table the link to its owner.
#pragma once

#include <memory>

#include "topics/topic_index.h"
#include "console/console.h"
#include "text/text_file.h"

namespace vecthelp {

// The largest 32-bit signed value: the text end of a CMOS entry, whose text
// runs to the next line that begins with six dashes.
constexpr int32_t kNoTextEnd = 2147483647;

// A helper thread that makes every other batch of topic texts into memory,
// from the moment it starts, for the pass to write in turn with its own.
class TopicTextHelper;
struct StopTopicTextHelper {
  void operator()(TopicTextHelper* helper) const;  // stops the thread and waits for it
};
using TopicTextHelperPtr = std::unique_ptr<TopicTextHelper, StopTopicTextHelper>;

// A helper for the topics of index when helpers is above 0 and the index has
// more than one batch; none where no thread can be had (the pass then makes
// every batch itself). The index must not change while it runs.
TopicTextHelperPtr StartTopicTextHelper(const TopicIndex& index, int helpers);

// Appends the topics to help, which stays open, and writes it out at its end;
// with a helper, the batches it made in between its own. The bytes are the
// same with a helper or without.
void WriteEntryTopics(const TopicIndex& index, TextFile& help, Console& console,
                      TopicTextHelper* helper);
// The same with a helper of its own when helpers is above 0.
void WriteEntryTopics(const TopicIndex& index, TextFile& help, Console& console, int helpers = 0);

}  // namespace vecthelp
