// The help compiler's limit on topics. KESTREL numbers the topic names of a
// help source from 3, the names of its include files with them, and refuses a
// number above 16,379: a help file holds at most 16,377 names. Each name of a
// ".topic" line counts (".topic AllTables, T0001" is two). The converter
// counts the names it writes, as it writes them, to warn of a help source that
// converts but cannot be compiled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vecthelp {

// The most topic names one help file may hold.
constexpr int64_t kHelpCompilerTopicNames = 16377;

// The topic names of the include files the project ships (share/intlist.inc
// and share/categor.inc), which every help source names; counted from the
// files when the program is built.
extern const int64_t kIncludeFileTopicNames;

// The count of the names of ".topic" lines in text given piece by piece, in
// order, cut anywhere.
struct TopicNameCount {
  int64_t names = 0;
  std::string pending;       // the start of a line that a piece cut off and that may be a header
  bool at_line_start = true; // the next piece begins a line
  // Looks through the text sixteen bytes and a dot at a time even where the
  // machine has wider instructions (the way of a machine without them).
  bool narrow_scan = false;
};

// Counts the headers that piece completes; a line cut off at its end waits
// for the next piece (or FinishTopicNames).
void CountTopicNames(TopicNameCount& count, std::string_view piece);
// Counts a last line without a line end; the count is then complete.
void FinishTopicNames(TopicNameCount& count);
// The names of the ".topic" lines of text.
int64_t TopicNamesIn(std::string_view text);

}  // namespace vecthelp
