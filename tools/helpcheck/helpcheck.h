// helpcheck: a consistency check of a KESTREL help source as vecthelp writes it.
// It finds what the help compiler would reject or resolve wrongly: topic names
// defined twice, links to names that no header defines, braces that do not
// pair up on their line, and lines not ended by CR LF. It also finds table
// links that the compiler takes but that lead to the wrong topic: a table
// reference ("#" and a table number) that does not lead to that table's topic
// or was cut short, and a table topic's closing link that does not lead to an
// entry topic. The file is taken as bytes; any byte other than CR, LF, '{',
// '}' and ':' is ordinary text.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace helpcheck {

enum class ProblemKind {
  kDuplicateTopic,   // a topic name defined by a second header
  kEmptyTopicName,   // a ".topic" header with an empty name
  kUndefinedTarget,  // a link whose target no header defines
  kMissingTarget,    // a brace pair without ':', so without a target
  kUnclosedBrace,    // a '{' whose line holds no '}' before the next '{' or the line end
  kStrayBrace,       // a '}' with no '{' open before it
  kBareLineFeed,     // a line ended by LF without CR
  kBareCarriageReturn,  // a CR inside a line, not followed by LF
  kUnterminatedLastLine,  // the last line of the file has no CR LF
  // A link whose text is "#" and a table number (four or five ASCII letters
  // and digits) and whose target is a defined topic other than the topic of
  // that table, the one whose key line (";T" + number + ":" + offset, right
  // after its header) names the number.
  kMisdirectedTableLink,
  // A table topic's closing link (its last line, " See: {title:name}" or
  // " {Owner:name}") whose target is a defined topic other than an entry
  // topic, one whose key line holds a key that is not a table's.
  kOwnerNotAnEntry,
  // A table link as above directly followed by an ASCII letter or digit: the
  // reference in the text names a longer number than the link took.
  kCutTableLink,
};

struct Finding {
  long line = 0;      // 1-based line number
  int column = 0;     // 1-based byte column where the problem begins; 0 for the whole line
  ProblemKind kind{};
  std::string detail;  // the topic name or link target concerned, when there is one;
                       // for kMisdirectedTableLink, kOwnerNotAnEntry and kCutTableLink
                       // the link's text, ':' and its target
  long first_line = 0;  // for kDuplicateTopic: the line of the first definition
};

struct Report {
  long topics = 0;  // topic headers
  long links = 0;   // brace pairs with a target, title lines ("...:Color_2") not included
  std::vector<Finding> problems;  // ordered by line, then by column
};

// Checks a whole help source given as its bytes. Never fails: every oddity of
// the input is a finding.
Report CheckHelpSource(std::string_view bytes);

// One finding as the text of a console line, without the file name and line
// number: for example "link to undefined topic 'T0FFF'".
std::string DescribeFinding(const Finding& finding);

// The command line program: helpcheck HELPSOURCE. Writes the findings as
// "HELPSOURCE:LINE:COLUMN: text" and the summary line to out, a failure to
// read to err. Returns 0 for a file without problems, 1 when there are
// problems, 2 when the file cannot be read or the command line is wrong.
int RunHelpcheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace helpcheck
