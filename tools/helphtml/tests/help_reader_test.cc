/*
 * Checks how a help source and its includes become topics, text lines and warnings, and which
 * inputs are refused. Two table-driven suites do most of it: one takes sources that can be read
 * and compares the flattened topics and the warnings, the other takes refused ones and compares
 * status and message. Both feed the reader from a map of paths to bytes, so no case of theirs
 * touches the disk. Two single tests at the end cover what flattening hides: the file and number
 * kept with each line, and reading real bytes from the disk.
 */
#include "help_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace helphtml {
namespace {

using testing::CrLf;

// A topic reduced to what the cases state: its names, the file its header
// stands in, and its lines joined with "|".
struct Shown {
  std::string names;  // joined with ","
  std::string file;
  std::string lines;
  // Lets EXPECT_EQ compare whole vectors of topics; a field added to the struct joins the
  // comparison by itself.
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of Shown. A
// failed comparison then prints names, file and text in place of raw bytes.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << s.names << " in " << s.file << ": " << s.lines << "}";
}

// Turns the reader's index-based result into plain strings that a case can spell out. Topics come
// in the order in which the reader holds them, so the cases check that order too.
std::vector<Shown> Topics(const HelpSource& source) {
  std::vector<Shown> shown;
  for (const Topic& topic : source.topics) {
    Shown s;
    // The comma goes before each name but the first: the header ".topic Tables, cl_T" is expected
    // as "Tables,cl_T".
    for (std::string_view name : topic.names) s.names += (s.names.empty() ? "" : ",") + std::string(name);
    // A topic holds its file as an index into the source's files, and the path found there is the
    // one the cases name, such as "dir/sub/a.inc".
    s.file = source.files[topic.file]->path;
    // A topic's text is a run of line_count entries in the source's one list of lines, which may
    // come from more than one file. An empty first line shows as a leading "|", as in "| {INT
    // 21h:T0007} - X"; a topic without lines gives an empty string.
    for (uint32_t i = topic.first_line; i < topic.first_line + topic.line_count; ++i)
      s.lines += (i == topic.first_line ? "" : "|") + std::string(source.lines[i].text);
    shown.push_back(s);
  }
  return shown;
}

// One source that must be read without refusal, with all that is expected of it. The files map is
// the whole disk as the reader sees it: an include that is not a key there counts as missing.
struct ReadCase {
  const char* name;
  std::map<std::string, std::string> files;  // "dir/help.src" is the help source
  std::vector<Shown> topics;
  // The full texts in the order they are given; an empty list demands that there be none.
  std::vector<std::string> warnings;
};

// Keeps failure messages and test listings to the case's name; the struct has no printer of its
// own, and GoogleTest would otherwise dump its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

// Every case is read under the same path, "dir/help.src", so each must have that key among its
// files, and expected warnings quote it. The folder in the path lets cases place files beside,
// below and outside it.
TEST_P(ReadTest, TopicsAndWarnings) {
  ReadResult result = ReadHelpSource("dir/help.src", testing::FilesInMemory(GetParam().files));
  // Stops here when the source is refused, showing the reader's message, since the topics would
  // then mean nothing.
  ASSERT_EQ(result.status, ReadStatus::kOk) << result.message;
  EXPECT_EQ(Topics(result.source), GetParam().topics);
  EXPECT_EQ(result.source.warnings, GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    TopicNames, ReadTest,
    ::testing::Values(
        ReadCase{"OneNameAndAliases",
                 {{"dir/help.src", CrLf({".topic T0000", " text", ".topic Tables, cl_T",
                                         " {x:T0000}", ".topic AllTables, T0016"})}},
                 {{"T0000", "dir/help.src", " text"},
                  {"Tables,cl_T", "dir/help.src", " {x:T0000}"},
                  {"AllTables,T0016", "dir/help.src", ""}},
                 {}},
        // Key lines are comments; empty lines and a blank line are text.
        ReadCase{"CommentsLeftOutEmptyLinesKept",
                 {{"dir/help.src", CrLf({".topic i21", "", " {INT 21h:T0007} - X", ".topic T0007",
                                         ";44I21:577", "{INT 21h :Color_2}", " ", " end"})}},
                 {{"i21", "dir/help.src", "| {INT 21h:T0007} - X"},
                  {"T0007", "dir/help.src", "{INT 21h :Color_2}| | end"}},
                 {}},
        // Not the converter's line ends, but read alike: LF alone, and a last
        // line without any end.
        ReadCase{"LineFeedsAloneAndNoLastLineEnd",
                 {{"dir/help.src", ".topic A\n one\r\n two\n.topic B\r\n last"}},
                 {{"A", "dir/help.src", " one| two"}, {"B", "dir/help.src", " last"}},
                 {}},
        ReadCase{"HeaderWithoutNameLeavesItsTextOut",
                 {{"dir/help.src", CrLf({".topic A", " a", ".topic", " lost", ".topic B", " b"})}},
                 {{"A", "dir/help.src", " a"}, {"B", "dir/help.src", " b"}},
                 {"dir/help.src:3: topic header without a name: its text is left out"}}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Includes, ReadTest,
    ::testing::Values(
        // Read in place of the include line, from the help source's folder:
        // the include's first topic is the first of the source.
        ReadCase{"FoundBesideTheSource",
                 {{"dir/help.src", CrLf({".include intlist.inc", ".topic i00", " x"})},
                  {"dir/intlist.inc", CrLf({".topic Contents", " {INT 00h:i00}"})}},
                 {{"Contents", "dir/intlist.inc", " {INT 00h:i00}"}, {"i00", "dir/help.src", " x"}},
                 {}},
        ReadCase{"MissingIsAWarning",
                 {{"dir/help.src", CrLf({".include intlist.inc", ".topic i00", " x"})}},
                 {{"i00", "dir/help.src", " x"}},
                 {"dir/help.src:1: include file 'intlist.inc' not found beside dir/help.src (No "
                  "such file or directory): the site is made without it"}},
        // A topic open before the include goes on in it, and the include's
        // last topic goes on after it, as if its lines stood there.
        ReadCase{"LinesRunAcrossTheInclude",
                 {{"dir/help.src", CrLf({".topic A", " a1", ".include part.inc", " b2"})},
                  {"dir/part.inc", CrLf({" a2", ".topic B", " b1"})}},
                 {{"A", "dir/help.src", " a1| a2"}, {"B", "dir/part.inc", " b1| b2"}},
                 {}},
        ReadCase{"NestedFromTheIncludesFolder",
                 {{"dir/help.src", CrLf({".include sub/a.inc", ".topic X"})},
                  {"dir/sub/a.inc", CrLf({".topic A", ".include b.inc"})},
                  {"dir/sub/b.inc", CrLf({".topic B"})}},
                 {{"A", "dir/sub/a.inc", ""}, {"B", "dir/sub/b.inc", ""}, {"X", "dir/help.src", ""}},
                 {}},
        // DOS file names have no case.
        ReadCase{"UpperCaseNameFoundInLowerCase",
                 {{"dir/help.src", CrLf({".include INTLIST.INC", ".topic X"})},
                  {"dir/intlist.inc", CrLf({".topic Contents"})}},
                 {{"Contents", "dir/intlist.inc", ""}, {"X", "dir/help.src", ""}},
                 {}},
        ReadCase{"PathsOutsideTheFolderAreNotRead",
                 {{"dir/help.src", CrLf({".include ../secret.inc", ".include /etc/passwd",
                                         ".include a/../../b.inc", ".topic X"})},
                  {"secret.inc", CrLf({".topic Secret"})}},
                 {{"X", "dir/help.src", ""}},
                 {"dir/help.src:1: include file '../secret.inc' left out: only files beside the "
                  "help source are read",
                  "dir/help.src:2: include file '/etc/passwd' left out: only files beside the "
                  "help source are read",
                  "dir/help.src:3: include file 'a/../../b.inc' left out: only files beside the "
                  "help source are read"}},
        ReadCase{"AnIncludeThatIncludesItself",
                 {{"dir/help.src", CrLf({".include a.inc", ".topic X"})},
                  {"dir/a.inc", CrLf({".topic A", ".include a.inc"})}},
                 {{"A", "dir/a.inc", ""}, {"X", "dir/help.src", ""}},
                 {"dir/a.inc:2: include file 'a.inc' left out: it includes itself"}},
        // Each file is read once: includes cannot make the source grow without end.
        ReadCase{"ReadOnceOnly",
                 {{"dir/help.src", CrLf({".include a.inc", ".include A.INC", ".topic X",
                                         ".include help.src"})},
                  {"dir/a.inc", CrLf({".topic A", ".include b.inc", ".include b.inc"})},
                  {"dir/b.inc", CrLf({".topic B", ".include a.inc"})}},
                 {{"A", "dir/a.inc", ""}, {"B", "dir/b.inc", ""}, {"X", "dir/help.src", ""}},
                 {"dir/b.inc:2: include file 'a.inc' left out: it includes itself",
                  "dir/a.inc:3: include file 'b.inc' left out: it was read already",
                  "dir/help.src:2: include file 'A.INC' left out: it was read already",
                  "dir/help.src:4: include file 'help.src' left out: it includes itself"}},
        ReadCase{"IncludeTextBeforeItsFirstTopic",
                 {{"dir/help.src", CrLf({".include a.inc", ".topic X"})},
                  {"dir/a.inc", CrLf({"", "stray", "more", ".topic A"})}},
                 {{"A", "dir/a.inc", ""}, {"X", "dir/help.src", ""}},
                 {"dir/a.inc:2: text outside a named topic is left out"}}),
    testing::CaseName());

// A source the reader must turn down, with the exact message, which names the path as it was
// given.
struct RefusedCase {
  const char* name;
  std::string bytes;  // of the help source (none at all for kCannotRead)
  ReadStatus status;
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// Only status and message are compared; what the result holds as its source after a refusal is
// left open.
TEST_P(RefusedTest, StatusAndMessage) {
  std::map<std::string, std::string> files;
  // Cases "Missing" and "Empty" have the same empty bytes and differ only here: the first leaves
  // the file out of the map, so it cannot be opened, while the second puts in a file of no length,
  // which is read and then refused.
  if (GetParam().status != ReadStatus::kCannotRead) files["help.src"] = GetParam().bytes;
  ReadResult result = ReadHelpSource("help.src", testing::FilesInMemory(files));
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    NotHelpSources, RefusedTest,
    ::testing::Values(
        RefusedCase{"Missing", "", ReadStatus::kCannotRead,
                    "cannot read help.src: No such file or directory"},
        RefusedCase{"Empty", "", ReadStatus::kNotHelpSource,
                    "help.src: not a help source: it holds no .topic line"},
        RefusedCase{"OnlyCommentsAndIncludes", CrLf({";x", ".include gone.inc", ""}),
                    ReadStatus::kNotHelpSource,
                    "help.src: not a help source: it holds no .topic line"},
        // An interrupt list given in place of its help source.
        RefusedCase{"TextFirst",
                    CrLf({"", "--------D-214C-------------------", "INT 21 - END", ".topic T0000"}),
                    ReadStatus::kNotHelpSource,
                    "help.src: not a help source: line 2 is text before the first .topic line"},
        RefusedCase{"TextAfterAnInclude", CrLf({".include x.inc", "text", ".topic A"}),
                    ReadStatus::kNotHelpSource,
                    "help.src: not a help source: line 2 is text before the first .topic line"},
        RefusedCase{"DirectiveLookalike", CrLf({".topics A"}), ReadStatus::kNotHelpSource,
                    "help.src: not a help source: line 1 is text before the first .topic line"}),
    testing::CaseName());

// Warnings about a line need its place in its own file, not in the joined text. The .topic and
// .include lines are not kept as text but still count: after the two lines of b.inc, the next line
// of help.src is number 4.
TEST(ReadHelpSource, LinesKnowTheirFileAndNumber) {
  ReadResult result = ReadHelpSource(
      "dir/help.src", testing::FilesInMemory({{"dir/help.src", CrLf({".topic A", " a", ".include b.inc", " c"})},
                            {"dir/b.inc", CrLf({"", " b"})}}));
  ASSERT_EQ(result.status, ReadStatus::kOk);
  std::vector<std::string> where;
  for (const SourceLine& line : result.source.lines)
    where.push_back(Where(result.source, line.file, line.number) + " " + std::string(line.text));
  EXPECT_EQ(where, (std::vector<std::string>{"dir/help.src:2  a", "dir/b.inc:1 ",
                                             "dir/b.inc:2  b", "dir/help.src:4  c"}));
}

TEST(ReadHelpSource, DiskFilesReadsBytesAsTheyAre) {
  testing::TempDir dir;
  // The length is given because the text holds a zero byte, at which a string made from the bare
  // literal would end. The high bytes show that nothing is converted on the way in.
  std::string bytes = CrLf({".topic A", std::string(" \xC9\xCD\xBB \xF3\0\xF2", 7)});
  testing::WriteFile(dir.File("help.src"), bytes);
  ReadResult result = ReadHelpSource(dir.File("help.src"), DiskFiles());
  ASSERT_EQ(result.status, ReadStatus::kOk);
  // The help source itself is the first of the files, and its bytes are kept whole, line ends
  // included; the line's text further down is without them.
  EXPECT_EQ(std::string_view(result.source.files[0]->bytes), bytes);
  ASSERT_EQ(result.source.lines.size(), 1u);
  EXPECT_EQ(result.source.lines[0].text, std::string_view(" \xC9\xCD\xBB \xF3\0\xF2", 7));

  // A path that exists but is a folder is a failure to read, told in the system's own words, and
  // not a source without topics.
  ReadResult folder = ReadHelpSource(dir.Path(), DiskFiles());
  EXPECT_EQ(folder.status, ReadStatus::kCannotRead);
  EXPECT_EQ(folder.message, "cannot read " + dir.Path() + ": Is a directory");
}

}  // namespace
}  // namespace helphtml
