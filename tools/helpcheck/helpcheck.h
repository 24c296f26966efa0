// helpcheck: a consistency check of a KESTREL help source as vecthelp writes it.
// It finds what the help compiler would reject or resolve wrongly: topic names
// defined twice, links to names that no header defines, braces that do not
// pair up on their line, lines not ended by CR LF, and include files that
// cannot be had. It also finds table links that the compiler takes but that
// lead to the wrong topic: a table reference ("#" and a table number) that
// does not lead to that table's topic or was cut short, and a table topic's
// closing link that does not lead to an entry topic; a file that is not a
// help source (no topic, or text before the first); and more topic names than
// the help compiler numbers. The file is taken as bytes; any byte other than
// CR, LF, '{', '}' and ':' is ordinary text. It also notes the topics that no
// link reaches.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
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
  kMissingInclude,        // an ".include" file found in none of the folders searched
  kUnreadableInclude,     // an ".include" file that was found but could not be read
  kIncludeNotPlainName,   // an ".include" name that is empty or names a folder too
  kIncludeCycle,          // an ".include" of a file that is itself being read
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
  // An ".include" of a file read before (not one being read): it is not
  // read again.
  kIncludedAgain,
  // Of the whole help source (line 0): no ".topic" header in it or its
  // include files.
  kNoTopic,
  // A line of the help source itself, before its first ".topic" header, that
  // is not blank, a comment or an ".include" line: reported once.
  kTextBeforeFirstTopic,
  // More topic names than the help compiler numbers (16377, from 3 to 16379),
  // every name of every header counting; at the first name over the limit,
  // with the number of names in `count`.
  kTooManyNames,
  // The brace faults of a line after the first few ('{' without '}', '}'
  // without '{', braces without ':'), counted in `count`; at the first of them.
  kMoreBraceFaults,
};

// Exit status of the program.
constexpr int kExitClean = 0;        // no problems
constexpr int kExitProblems = 1;     // problems found
constexpr int kExitCannotRead = 2;   // the help source cannot be read, or a wrong command line
constexpr int kExitOutOfMemory = 3;  // the memory for the check could not be had

struct Finding {
  // The fields a check states; the file fields are filled in when the
  // findings are placed in their files.
  Finding(long line_ = 0, int column_ = 0, ProblemKind kind_ = {}, std::string detail_ = {},
          long first_line_ = 0)
      : line(line_), column(column_), kind(kind_), detail(std::move(detail_)),
        first_line(first_line_) {}

  long line = 0;      // 1-based line number within `file`
  int column = 0;     // 1-based byte column where the problem begins; 0 for the whole line
  ProblemKind kind{};
  std::string detail;  // the topic name, link target or include name concerned, when there is one;
                       // for kMisdirectedTableLink, kOwnerNotAnEntry and kCutTableLink
                       // the link's text, ':' and its target
  long first_line = 0;  // for kDuplicateTopic: the line of the first definition
  std::string file;        // the file that holds the line: the help source or an include file
  std::string first_file;  // for kDuplicateTopic: the file of the first definition
  std::string reason;      // for kUnreadableInclude: the file tried and the system's reason
  long count = 0;          // for kTooManyNames and kMoreBraceFaults
};

struct Report {
  long topics = 0;  // topic headers
  long links = 0;   // brace pairs with a target, title lines ("...:Color_2") not included
  long names = 0;   // the names of the headers, each header's every name
  // In reading order (an include file's lines at its ".include" line), the
  // first 100,000; `unlisted` counts the others.
  std::vector<Finding> problems;
  long unlisted = 0;
  long total = 0;  // every problem: those listed, those not, each brace fault counted
  std::string first_topic;        // first name of the first topic read, which counts as reached
  std::vector<std::string> unreached;  // first names of the topics that no chain of links
                                       // from the first topic reaches, in reading order
};

// What the lookup of an include file gives back.
struct IncludeFile {
  enum class Status { kRead, kNotFound, kUnreadable };
  Status status = Status::kNotFound;
  std::string path;    // kRead: the file read, as the findings name it
  std::string bytes;   // kRead: its contents
  std::string reason;  // kUnreadable: the file tried and the system's reason
};

// Finds and reads the file of ".include name" for the file at path `from` that
// holds the line (the help source, or an include file read before). The name is
// always a plain file name: no '/', no '\\', not "." or "..".
using IncludeReader = std::function<IncludeFile(const std::string& name, const std::string& from)>;

// Checks a whole help source given as its bytes, without its include files:
// ".include" lines are passed over. Never fails: every oddity of the input is
// a finding.
Report CheckHelpSource(std::string_view bytes);

// Checks a help source as the help compiler reads it: every ".include" line
// stands for the text of its file, found by read_include and checked with the
// rest. An include file that cannot be had is a finding and the check goes on.
// path names the help source in the findings.
Report CheckHelpSource(std::string_view bytes, const std::string& path,
                       const IncludeReader& read_include);

// The lookup of the program: the folder of the file that holds the ".include"
// line first, then each of folders in order; the first file that exists is read.
IncludeReader FolderIncludeReader(std::vector<std::string> folders);

// One finding as the text of a console line, without the file name and line
// number: for example "link to undefined topic 'T0FFF'".
std::string DescribeFinding(const Finding& finding);

// The command line program: helpcheck [-I DIR]... [--all-reached] HELPSOURCE.
// Writes the findings as "FILE:LINE:COLUMN: text" ("FILE: text" for one of
// the whole file), the count of findings not listed, the note on the topics
// no link reaches and the summary line to out, a failure to read the help
// source or a wrong command line to err. Returns one of the kExit codes: a
// help source that is not a regular file or is larger than 2 GiB cannot be
// read; a memory failure ends the check with a line on err. With
// --all-reached, topics that no link reaches are a problem instead of a note.
int RunHelpcheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace helpcheck
