/*
 * Exercises the help source checker in three ways. Tables of byte strings go straight through
 * CheckHelpSource and their findings are compared in reading order. Files in a scratch folder go
 * through RunHelpcheck, with string streams in place of the console. The built program is also
 * started as a child process, where memory limits, a broken output pipe or files that are not
 * regular play a part. The tables share small case structs, each with a PrintTo and a name
 * function, and expected columns are byte counts in the literal lines, so a change to a case's
 * text moves its expected numbers too.
 */
#include "helpcheck.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A program built with a sanitizer reserves more address space than any
// limit of these tests allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HELPCHECK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test stands in an inner #if because a preprocessor without __has_feature could not
// parse the call, even behind a defined() on the same line. The outer #elif lets only compilers
// that know it get this far.
#define HELPCHECK_UNDER_SANITIZER 1
#endif
#endif

namespace helpcheck {

// How GoogleTest shows a finding in its messages; found by argument lookup.
void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{line " << f.line << ", column " << f.column << ", " << DescribeFinding(f) << "}";
}

namespace {

// Joins lines with CR LF after each, as the converter writes them.
std::string CrLf(const std::vector<std::string>& lines) {
  // Each entry gets its own line end, the last one too, so an empty string in the list is a blank
  // line and an empty list gives no bytes at all. Cases about faulty line ends write their bytes
  // out instead.
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// A finding reduced to what a case states: line, column, kind, detail.
struct Expected {
  long line;
  int column;
  ProblemKind kind;
  // Compared exactly, so a kind that states no name, such as a stray brace or a line end, needs
  // the empty string here.
  std::string detail;
};

// Compares only the four fields a case states. first_line, file, reason and count take no part, so
// a test that depends on one of them has to check it separately.
bool operator==(const Finding& f, const Expected& e) {
  return f.line == e.line && f.column == e.column && f.kind == e.kind && f.detail == e.detail;
}

// PrintToString finds the PrintTo for Finding by argument lookup. That one has to stand in
// namespace helpcheck itself, where Finding is declared; inside the unnamed namespace the lookup
// would not see it.
std::string Show(const Finding& f) { return ::testing::PrintToString(f); }

// Goes through a Finding so that the expected and the actual side of a failure message have the
// same form. Fields that Expected lacks keep their defaults, so a duplicate topic shows 0 as its
// first line here.
std::string Show(const Expected& e) {
  Finding f;
  f.line = e.line;
  f.column = e.column;
  f.kind = e.kind;
  f.detail = e.detail;
  return Show(f);
}

// Order counts: finding i must equal expectation i. The size check comes first and returns on a
// mismatch, which keeps the index of the loop within both lists. ASSERT_EQ returns without a
// value, so this helper has to be void, and it ends only the helper, not the test that called it.
void ExpectFindings(const Report& report, const std::vector<Expected>& expected) {
  ASSERT_EQ(report.problems.size(), expected.size()) << ::testing::PrintToString(report.problems);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(report.problems[i] == expected[i])
        << "finding " << i << ": got " << Show(report.problems[i]) << ", expected "
        << Show(expected[i]);
}

// One row of a findings table. The name becomes part of the test's name, so it must be made of
// letters and digits and be unique within its instantiation.
struct Case {
  const char* name;
  // A std::string rather than a C string, so that a case can hold zero bytes.
  std::string bytes;
  std::vector<Expected> findings;
};

// Shows a row by its name. Without this GoogleTest would print the raw bytes of the struct as the
// parameter.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Gives the tests the row's name as suffix in place of a running index, so a test filter keeps its
// meaning when rows are inserted.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class FindingsTest : public ::testing::TestWithParam<Case> {};

// Uses the overload without a reader, so ".include" lines in these cases are passed over and need
// no files. The comparison is of the full list: an extra finding fails a case as much as a lacking
// one.
TEST_P(FindingsTest, ReportsExactlyTheseFindings) {
  ExpectFindings(CheckHelpSource(GetParam().bytes), GetParam().findings);
}

// Kept as separate strings because a hex escape takes every hex digit that follows it: written in
// one literal, "\xF7" before "0017h" would be read as one long escape.
const std::string kF7 = "\xF7", kF3 = "\xF3", kF2 = "\xF2";

INSTANTIATE_TEST_SUITE_P(
    TopicNames, FindingsTest,
    ::testing::Values(
        Case{"SecondDefinitionAtItsOwnLine",
             CrLf({".topic T0000", "", ".topic T0001", ".topic T0000"}),
             {{4, 8, ProblemKind::kDuplicateTopic, "T0000"}}},
        Case{"AliasClashesWithAnEarlierName",
             CrLf({".topic T0012", ".topic AllTables, T0012"}),
             {{2, 19, ProblemKind::kDuplicateTopic, "T0012"}}},
        Case{"BothNamesOfOneHeaderAreDefined",
             CrLf({".topic Tables, cl_T", "{a:Tables} {b:cl_T}"}), {}},
        Case{"NamesAreCaseSensitive", CrLf({".topic ports", ".topic Ports", "{p:ports}{q:Ports}"}),
             {}},
        Case{"ThreeDefinitionsGiveTwoFindings",
             CrLf({".topic i21", ".topic i21", ".topic i21"}),
             {{2, 8, ProblemKind::kDuplicateTopic, "i21"}, {3, 8, ProblemKind::kDuplicateTopic, "i21"}}},
        Case{"HeaderWithoutName", CrLf({".topic ", ".topic", ".topic a, "}),
             {{1, 8, ProblemKind::kEmptyTopicName, ""},
              {2, 7, ProblemKind::kEmptyTopicName, ""},
              {3, 11, ProblemKind::kEmptyTopicName, ""}}},
        Case{"TopicWordWithoutBlankIsText", CrLf({".topics {x:T0000}"}),
             {{0, 0, ProblemKind::kNoTopic, ""},
              {1, 0, ProblemKind::kTextBeforeFirstTopic, ""},
              {1, 9, ProblemKind::kUndefinedTarget, "T0000"}}}),
    CaseName);

// The target is what follows the last colon: "{a:b:c}" leads to "c", which is undefined, while
// "{x:a:b}" leads to the topic "b". A finding stands at the column of its '{'. In the line with
// three links the first pair fills columns 7 to 20, so the pair after ",INT 2F," begins at 29 and
// the last one at 43. Without a colon the whole text between the braces becomes the detail; with
// an empty target the detail is empty and the kind is an undefined target.
INSTANTIATE_TEST_SUITE_P(
    Links, FindingsTest,
    ::testing::Values(
        Case{"UndefinedTarget", CrLf({".topic i00", " {INT 00h :T0000} divide"}),
             {{2, 2, ProblemKind::kUndefinedTarget, "T0000"}}},
        Case{"TargetDefinedLaterInTheFile",
             CrLf({".topic i00", " {INT 00h :T0000} divide", ".topic T0000"}), {}},
        Case{"TitleFormIsNoLink", CrLf({".topic T0000", "{INT 21h  AH=4C:Color_2}"}), {}},
        Case{"SplitAtTheLastColon", CrLf({".topic b", "{a:b:c}{x:a:b}"}),
             {{2, 1, ProblemKind::kUndefinedTarget, "c"}}},
        Case{"EveryLinkOfALineIsChecked",
             CrLf({".topic T0001", " See: {AH=4Ch:T0001},INT 2F,{#0002:T0002},{x:T0003}"}),
             {{2, 29, ProblemKind::kUndefinedTarget, "T0002"},
              {2, 43, ProblemKind::kUndefinedTarget, "T0003"}}},
        Case{"EmptyTargetIsUndefined", CrLf({".topic a", "{text:}"}),
             {{2, 1, ProblemKind::kUndefinedTarget, ""}}},
        Case{"BracesWithoutColon", CrLf({".topic a", "{Color_2}"}),
             {{2, 1, ProblemKind::kMissingTarget, "Color_2"}}},
        Case{"ContinuationPagesLinkBothWays",
             CrLf({".topic T0001", " text", "{Next...:T0001_1}", ".topic T0001_1",
                   "{Previous...:T0001}", "{Next...:T0001_2}", ".topic T0001_2",
                   "{Previous...:T0001_1}"}),
             {}},
        Case{"ContinuationPageNeverWritten",
             CrLf({".topic T0001", "{Next...:T0001_1}", ".topic T0001_2",
                   "{Previous...:T0001_1}"}),
             {{2, 1, ProblemKind::kUndefinedTarget, "T0001_1"},
              {4, 1, ProblemKind::kUndefinedTarget, "T0001_1"}}},
        Case{"EscapedBytesAreText",
             CrLf({".topic T0000", " Format " + kF3 + "x" + kF2 + kF7 + " \xB3\xC4\x82",
                   "{MEM 0040h" + kF7 + "0017h:T0000}"}),
             {}},
        Case{"TargetMayHoldHighBytes", CrLf({".topic T\xF7", "{a:T\xF7}{b:T\xF8}"}),
             {{2, 7, ProblemKind::kUndefinedTarget, "T\xF8"}}}),
    CaseName);

// Pairing starts afresh on each line and does not nest. In "{a{b:x}" the second '{' makes the
// first one unclosed and then pairs normally, so only column 1 is reported. A pair split over two
// lines gives two findings, an unclosed brace on the first line and a stray one on the second.
// Lines that start with ';' and ".include" lines are exempt, whatever braces they hold.
INSTANTIATE_TEST_SUITE_P(
    Braces, FindingsTest,
    ::testing::Values(
        Case{"OpenWithoutClose", CrLf({".topic x", " {see:x"}),
             {{2, 2, ProblemKind::kUnclosedBrace, ""}}},
        Case{"CloseWithoutOpen", CrLf({".topic x", " see:x} {y:x}"}),
             {{2, 7, ProblemKind::kStrayBrace, ""}}},
        Case{"OpenAgainBeforeClose", CrLf({".topic x", "{a{b:x}"}),
             {{2, 1, ProblemKind::kUnclosedBrace, ""}}},
        Case{"PairMustCloseOnItsLine", CrLf({".topic x", "{a", ":x}"}),
             {{2, 1, ProblemKind::kUnclosedBrace, ""}, {3, 3, ProblemKind::kStrayBrace, ""}}},
        Case{"CommentLinesAreNotParsed",
             CrLf({";44I21AH4C:1234", ";{ } {x:nowhere}", ".topic x"}), {}},
        Case{"IncludeLinesAreNotLinks",
             CrLf({".include intlist.inc", ".include {odd}.inc", ".topic a"}), {}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LineEnds, FindingsTest,
    ::testing::Values(
        Case{"EmptyFile", "", {{0, 0, ProblemKind::kNoTopic, ""}}},
        Case{"OnlyCrLf", "\r\n\r\n", {{0, 0, ProblemKind::kNoTopic, ""}}},
        Case{"BareLineFeed", ".topic a\r\n text\n more\r\n",
             {{2, 0, ProblemKind::kBareLineFeed, ""}}},
        Case{"BareLineFeedsKeepTheCount", ".topic a\n\n{a:b}\r\n",
             {{1, 0, ProblemKind::kBareLineFeed, ""},
              {2, 0, ProblemKind::kBareLineFeed, ""},
              {3, 1, ProblemKind::kUndefinedTarget, "b"}}},
        Case{"CarriageReturnInside", ".topic a\r\n te\rxt\r\r\n",
             {{2, 4, ProblemKind::kBareCarriageReturn, ""},
              {2, 7, ProblemKind::kBareCarriageReturn, ""}}},
        Case{"LastLineWithoutLineEnd", ".topic a\r\n text",
             {{2, 0, ProblemKind::kUnterminatedLastLine, ""}}},
        Case{"LastLineEndsInCrOnly", ".topic a\r\n text\r",
             {{2, 0, ProblemKind::kUnterminatedLastLine, ""}}},
        Case{"LineEndCheckedInComments", ";key\n.topic a\r\n",
             {{1, 0, ProblemKind::kBareLineFeed, ""}}},
        Case{"NulBytesAreText", std::string(".topic a\r\n \0{x:a}\r\n", 19), {}}),
    CaseName);

// Topics as the converter writes them: an entry T0000 (INT 21h), the tables
// 0123 (T0001), 01234 (T0002) and C0001 (T0003), each closed by a link to
// T0000, and the entry of all tables, T0004.
std::vector<std::string> WithTopics(const std::vector<std::string>& entry_text) {
  std::vector<std::string> lines = {".topic Tables, cl_T", "", " {(Table 0123):T0001}",
                                    ".topic T0000", ";44I21:18", "{INT 21h :Color_2}"};
  // The caller's text falls inside the entry topic T0000, whose key is not a table's, so a closing
  // " See:" line in it is not judged as that of a table topic.
  lines.insert(lines.end(), entry_text.begin(), entry_text.end());
  // Topic names and table numbers differ on purpose in these rows: T0002 is the topic of table
  // 01234, not of table 0002. Numbers of four and of five characters are both present, and 0123 is
  // a prefix of 01234.
  const std::pair<std::string, std::string> tables[] = {
      {"T0001", "0123"}, {"T0002", "01234"}, {"T0003", "C0001"}};
  for (const auto& [name, number] : tables) {
    // Makes four lines per table: header, key line, text and closing link. The last element is
    // turned into a std::string by hand because the list's type is deduced, which needs the same
    // type for all elements.
    for (const std::string& line : {".topic " + name, ";T" + number + ":40",
                                    " (Table " + number + ")", std::string(" See: {INT 21h :T0000}")})
      lines.push_back(line);
  }
  for (const char* line : {".topic AllTables, T0004", ";53S:90", " all tables"}) lines.push_back(line);
  return lines;
}

// A table link is judged by the key line of the topic it lands on. In " see {#C000:T0003}1" the
// '1' after the brace makes it cut, and T0003 has the key C0001, not C000, so it is misdirected
// too; the two findings share column 6, cut first. A link can be cut and still lead to a topic
// whose key agrees, which gives the cut finding alone. Texts with two or six characters after '#',
// with further text, or with another character among them are ordinary links.
INSTANTIATE_TEST_SUITE_P(
    TableLinks, FindingsTest,
    ::testing::Values(
        Case{"ReferencesOfFourAndFiveCharactersLeadToTheirTables",
             CrLf(WithTopics({" see {#0123:T0001}, {#01234:T0002} and {#C0001:T0003}",
                              " See: {AH=4Ch:T0000},{#C0001:T0003}"})),
             {}},
        // "#C0001" cut to four characters finds C0001 by its prefix.
        Case{"ReferenceCutToFourCharacters",
             CrLf(WithTopics({" see {#C000:T0003}1"})),
             {{7, 6, ProblemKind::kCutTableLink, "#C000:T0003"},
              {7, 6, ProblemKind::kMisdirectedTableLink, "#C000:T0003"}}},
        // What the cutting converter made of "#01234) and #C0001": each link
        // lands on a table of the cut number, the table's key cut likewise.
        Case{"ReferencesCutInTheTextAndInTheKeys",
             CrLf({".topic T0000", ";T0123:0", " (Table 01234)", ".topic T0001", ";TC000:9",
                   " (Table C0001)", ".topic T0002", ";44I21:20",
                   " see {#0123:T0000}4) and {#C000:T0001}1", " {#0123:T0000}) {#01234:T0000}5"}),
             {{9, 6, ProblemKind::kCutTableLink, "#0123:T0000"},
              {9, 26, ProblemKind::kCutTableLink, "#C000:T0001"},
              {10, 17, ProblemKind::kCutTableLink, "#01234:T0000"},
              {10, 17, ProblemKind::kMisdirectedTableLink, "#01234:T0000"}}},
        Case{"ReferenceToAnotherTable",
             CrLf(WithTopics({" see {#0123:T0001} and {#0123:T0002}"})),
             {{7, 24, ProblemKind::kMisdirectedTableLink, "#0123:T0002"}}},
        Case{"FiveCharacterReferenceToAnotherTable",
             CrLf(WithTopics({" See: {AH=4Ch:T0000},{#01234:T0001}"})),
             {{7, 22, ProblemKind::kMisdirectedTableLink, "#01234:T0001"}}},
        Case{"ReferenceToAnEntryToAPageWithoutKeyAndToAllTables",
             CrLf(WithTopics({" {#0123:T0000} {#0123:Tables} {#0123:cl_T} {#0123:AllTables}"})),
             {{7, 2, ProblemKind::kMisdirectedTableLink, "#0123:T0000"},
              {7, 16, ProblemKind::kMisdirectedTableLink, "#0123:Tables"},
              {7, 31, ProblemKind::kMisdirectedTableLink, "#0123:cl_T"},
              {7, 44, ProblemKind::kMisdirectedTableLink, "#0123:AllTables"}}},
        Case{"NumbersCompareAsTheyStand",
             CrLf(WithTopics({" {#c0001:T0003}"})),
             {{7, 2, ProblemKind::kMisdirectedTableLink, "#c0001:T0003"}}},
        Case{"ReferenceToAnUndefinedTopicIsReportedOnce",
             CrLf(WithTopics({" {#0123:T0009}"})),
             {{7, 2, ProblemKind::kUndefinedTarget, "T0009"}}},
        Case{"OtherLinkTextsAreNoTableReferences",
             CrLf(WithTopics({" {#12:T0000} {#012345:T0000} {#0123 \"x\":T0000} {#01-3:T0000}"
                              " {x#0123:T0000} {#0123" + kF7 + ":T0000}"})),
             {}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    ClosingLinks, FindingsTest,
    ::testing::Values(
        Case{"OwnerLinesLeadToEntryTopics",
             CrLf({".topic T0000", ";44I21:18", ".topic AllTables, T0001", ";53S:30",
                   ".topic T0002", ";T0001:40", " x", " See: {INT 21h :T0000}",
                   ".topic T0003", ";T0002:50", " {Owner:T0001}"}),
             {}},
        Case{"OwnerLineLeadsToATable",
             CrLf({".topic T0000", ";T0001:0", " (Table 0001)", " See: {INT 21h :T0001}",
                   ".topic T0001", ";T0002:20", " {Owner:T0000}"}),
             {{4, 7, ProblemKind::kOwnerNotAnEntry, "INT 21h :T0001"},
              {7, 2, ProblemKind::kOwnerNotAnEntry, "Owner:T0000"}}},
        Case{"OwnerLineLeadsToAPageWithoutKey",
             CrLf({".topic i21", "", ".topic T0000", ";T0001:0", " {Owner:i21}"}),
             {{5, 2, ProblemKind::kOwnerNotAnEntry, "Owner:i21"}}},
        Case{"ClosingLinkStandsOnTheLastContinuationPage",
             CrLf({".topic T0000", ";T0001:0", " (Table 0001)", " See: {INT 21h :T0000}",
                   "{Next...:T0000_1}", ".topic T0000_1", "{Previous...:T0000}",
                   "{Next...:T0000_2}", ".topic T0000_2", "{Previous...:T0000_1}",
                   " See: {INT 21h :T0000}", ".topic T0001", ";44I21:9"}),
             {{11, 7, ProblemKind::kOwnerNotAnEntry, "INT 21h :T0000"}}},
        Case{"OnlyTheLastLineOfATableTopicCloses",
             CrLf({".topic T0000", ";44I21:18", " See: {INT 21h :T0001}",
                   ".topic T0001", ";T0001:0", " See: {INT 21h :T0001}", " x",
                   ".topic T0002", ";T0002:9"}),
             {}},
        Case{"TableBeforeTheFirstEntryMayEndWithAReference",
             CrLf({".topic T0000", ";T0001:0", " (Table 0001)", " See: {#0001:T0000}",
                   ".topic T0001", ";T0002:20", " See: {AH=01h:T0002},{#0001:T0000}",
                   ".topic T0002", ";44I01AH01:40", ".topic T0003", ";T0003:50",
                   " See: {#12:T0000}"}),
             {}},
        Case{"ClosingLinkToAnUndefinedTopicIsReportedOnce",
             CrLf({".topic T0000", ";T0001:0", " {Owner:T0009}"}),
             {{3, 2, ProblemKind::kUndefinedTarget, "T0009"}}}),
    CaseName);

// The first header has two names but counts as one topic. The four links are those to T0000
// (twice), Tables and cl_T; the Color_2 pair is a title. The key line of T0000 does not begin with
// ";T", so the topic is no table and its Owner line may lead to a page without a key.
TEST(HelpCheckCounts, TopicsAreHeadersAndLinksExcludeTitles) {
  Report report = CheckHelpSource(CrLf({
      ".include intlist.inc",
      ".topic Tables, cl_T",
      "",
      " {first:T0000}",
      ".topic T0000",
      ";  T0000:0",
      "{CMOS 10h:Color_2}",
      " See: {AH=4Ch:T0000},{INT 10:Tables}",
      " {Owner:cl_T}",
  }));
  EXPECT_EQ(report.topics, 2);
  EXPECT_EQ(report.links, 4);
  EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
}

TEST(HelpCheckCounts, UndefinedLinksStillCount) {
  Report report = CheckHelpSource(CrLf({"{a:b}", "{c:d}{e:Color_2}"}));
  EXPECT_EQ(report.topics, 0);
  EXPECT_EQ(report.links, 2);
  // The two undefined targets, the text before any header, and no header.
  EXPECT_EQ(report.problems.size(), 4u);
}

TEST(HelpCheckOrder, FindingsStandInLineAndColumnOrder) {
  // An undefined link is only known at the end, but it is reported in its place.
  Report report = CheckHelpSource(".topic a\r\n{x:q} }\r\n.topic a\r\n");
  ExpectFindings(report, {{2, 1, ProblemKind::kUndefinedTarget, "q"},
                          {2, 7, ProblemKind::kStrayBrace, ""},
                          {3, 8, ProblemKind::kDuplicateTopic, "a"}});
  // Checked by itself because the comparison with Expected leaves first_line out.
  EXPECT_EQ(report.problems[2].first_line, 1);
}

TEST(HelpCheckDescribe, NamesWhatIsWrong) {
  Finding duplicate{12, 8, ProblemKind::kDuplicateTopic, "T0001", 3};
  EXPECT_EQ(DescribeFinding(duplicate), "topic 'T0001' defined again (first defined at line 3)");
  Finding link{4, 2, ProblemKind::kUndefinedTarget, "T0FFF", 0};
  EXPECT_EQ(DescribeFinding(link), "link to undefined topic 'T0FFF'");
  // The message takes the table number from the detail, F001, the part between '#' and the colon.
  Finding table{7, 30, ProblemKind::kMisdirectedTableLink, "#F001:T0009", 0};
  EXPECT_EQ(DescribeFinding(table),
            "table link '{#F001:T0009}' does not lead to the topic of table F001");
  Finding cut{7, 6, ProblemKind::kCutTableLink, "#C000:T000D", 0};
  EXPECT_EQ(DescribeFinding(cut),
            "table link '{#C000:T000D}' is followed by a letter or digit: its number was cut");
  Finding owner{9, 2, ProblemKind::kOwnerNotAnEntry, "Owner:Tables", 0};
  EXPECT_EQ(DescribeFinding(owner),
            "closing link '{Owner:Tables}' of a table topic does not lead to an entry topic");
}

// Include files: the help source "help.src" and the files of its ".include"
// lines, which the reader finds as "inc/" + name.
struct Placed {
  // The name under which the finding is reported: "help.src" for the source, or the path the
  // reader gives back, such as "inc/a.inc".
  std::string file;
  long line;
  int column;
  ProblemKind kind;
  std::string detail;
};

// A file whose lookup finds it but cannot read it.
const std::string kUnreadable = "<unreadable>";

struct IncludeCase {
  const char* name;
  std::string help;
  // Maps the name on an ".include" line to the file's contents. The value kUnreadable makes the
  // lookup fail with a reason; a name that is absent is not found.
  std::map<std::string, std::string> files;
  std::vector<Placed> findings;
  // Counts take in the topics and links of every file read, each file once.
  long topics;
  long links;
};

void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.name; }

// The reader keeps a reference to the map, not a copy, so the map has to outlive it; a temporary
// must not be passed. The folder of the including file is ignored, so a name means the same file
// from everywhere.
IncludeReader MapReader(const std::map<std::string, std::string>& files) {
  return [&files](const std::string& name, const std::string&) {
    IncludeFile result;
    auto it = files.find(name);
    // A fresh IncludeFile has the status kNotFound, so it is returned as it is.
    if (it == files.end()) return result;
    if (it->second == kUnreadable) {
      result.status = IncludeFile::Status::kUnreadable;
      result.reason = "inc/" + name + ": Permission denied";
      return result;
    }
    result.status = IncludeFile::Status::kRead;
    result.path = "inc/" + name;
    result.bytes = it->second;
    return result;
  };
}

// Rendered as text because the comparison operator knows neither the file nor the reason, and both
// matter for include files.
std::string ShowPlaced(const Finding& f) { return f.file + ":" + Show(f); }

class IncludeTest : public ::testing::TestWithParam<IncludeCase> {};

// Builds a Finding from each expected row and compares the two lists as text. A duplicate
// definition does not fit this table: its text names the line of the first definition, for which
// Placed has no field.
TEST_P(IncludeTest, ReportsFindingsInTheFileThatHoldsThem) {
  const IncludeCase& c = GetParam();
  Report report = CheckHelpSource(c.help, "help.src", MapReader(c.files));
  std::vector<std::string> got, want;
  for (const Finding& f : report.problems) got.push_back(ShowPlaced(f));
  for (const Placed& e : c.findings) {
    Finding f(e.line, e.column, e.kind, e.detail);
    f.file = e.file;
    // Must match the text MapReader makes for the same name, since the description of an
    // unreadable include shows the reason.
    if (e.kind == ProblemKind::kUnreadableInclude) f.reason = "inc/" + e.detail + ": Permission denied";
    want.push_back(ShowPlaced(f));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(report.topics, c.topics);
  EXPECT_EQ(report.links, c.links);
}

std::string IncludeCaseName(const ::testing::TestParamInfo<IncludeCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Includes, IncludeTest,
    ::testing::Values(
        IncludeCase{"FoundFileIsCheckedInItsPlace",
                    CrLf({".include a.inc", ".topic T0000", "{x:Contents}", "{y:nowhere}"}),
                    {{"a.inc", CrLf({".topic Contents", "{first:T0000}"})}},
                    {{"help.src", 4, 1, ProblemKind::kUndefinedTarget, "nowhere"}},
                    2, 3},
        IncludeCase{"LinkFromAnIncludeToAPageNotWritten",
                    CrLf({".topic i00", ".include c.inc", ".topic ct_AA"}),
                    {{"c.inc", CrLf({".topic Categories", "", " {A:ct_AA}  applications",
                                     " {D:ct_DD}  DOS kernel"})}},
                    {{"inc/c.inc", 4, 2, ProblemKind::kUndefinedTarget, "ct_DD"}},
                    3, 2},
        IncludeCase{"MissingFileIsReportedAndTheCheckGoesOn",
                    CrLf({".include intlist.inc", ".topic i00", "{x:T0001}"}),
                    {},
                    {{"help.src", 1, 10, ProblemKind::kMissingInclude, "intlist.inc"},
                     {"help.src", 3, 1, ProblemKind::kUndefinedTarget, "T0001"}},
                    1, 1},
        IncludeCase{"UnreadableFile", CrLf({".include a.inc", ".topic x"}),
                    {{"a.inc", kUnreadable}},
                    {{"help.src", 1, 10, ProblemKind::kUnreadableInclude, "a.inc"}},
                    1, 0},
        IncludeCase{"NamesWithAFolderAreNotLookedUp",
                    CrLf({".include ../a.inc", ".include /etc/a.inc", ".include sub\\a.inc",
                          ".include ..", ".include "}),
                    {{"../a.inc", ""}, {"/etc/a.inc", ""}, {"sub\\a.inc", ""}, {"..", ""},
                     {"", ""}},
                    {{"help.src", 0, 0, ProblemKind::kNoTopic, ""},
                     {"help.src", 1, 10, ProblemKind::kIncludeNotPlainName, "../a.inc"},
                     {"help.src", 2, 10, ProblemKind::kIncludeNotPlainName, "/etc/a.inc"},
                     {"help.src", 3, 10, ProblemKind::kIncludeNotPlainName, "sub\\a.inc"},
                     {"help.src", 4, 10, ProblemKind::kIncludeNotPlainName, ".."},
                     {"help.src", 5, 10, ProblemKind::kIncludeNotPlainName, ""}},
                    0, 0},
        IncludeCase{"NestedFilesAndLineNumbersAfterThem",
                    CrLf({".topic x", ".include a.inc", "{l:x}", " }"}),
                    {{"a.inc", CrLf({"{a:x}", ".include b.inc", "{a2:nowhere}"})},
                     {"b.inc", ".topic b\r\n{b:gone}\n"}},
                    {{"inc/b.inc", 2, 0, ProblemKind::kBareLineFeed, ""},
                     {"inc/b.inc", 2, 1, ProblemKind::kUndefinedTarget, "gone"},
                     {"inc/a.inc", 3, 1, ProblemKind::kUndefinedTarget, "nowhere"},
                     {"help.src", 4, 2, ProblemKind::kStrayBrace, ""}},
                    2, 4},
        IncludeCase{"FileThatIncludesItself",
                    CrLf({".include a.inc", ".topic x"}),
                    {{"a.inc", CrLf({".topic a", ".include b.inc"})},
                     {"b.inc", CrLf({".include a.inc", ".topic b"})}},
                    {{"inc/b.inc", 1, 10, ProblemKind::kIncludeCycle, "a.inc"}},
                    3, 0},
        IncludeCase{"FileIncludedTwiceIsReadOnce",
                    CrLf({".include a.inc", ".include b.inc"}),
                    {{"a.inc", CrLf({".topic a", ".include c.inc", ".include c.inc"})},
                     {"b.inc", CrLf({".topic b", ".include c.inc"})},
                     {"c.inc", CrLf({".topic c"})}},
                    {{"inc/a.inc", 3, 10, ProblemKind::kIncludedAgain, "c.inc"},
                     {"inc/b.inc", 2, 10, ProblemKind::kIncludedAgain, "c.inc"}},
                    3, 0},
        IncludeCase{"EmptyFileAddsNothing", CrLf({".include a.inc", ".topic a", "{x:T0001}"}),
                    {{"a.inc", ""}},
                    {{"help.src", 3, 1, ProblemKind::kUndefinedTarget, "T0001"}},
                    1, 1},
        IncludeCase{"IncludeLastLineWithoutLineEnd", CrLf({".include a.inc", ".topic x"}),
                    {{"a.inc", ".topic a\r\n{a:x}"}},
                    {{"inc/a.inc", 2, 0, ProblemKind::kUnterminatedLastLine, ""}},
                    2, 1}),
    IncludeCaseName);

TEST(HelpCheckIncludes, DuplicateNamesTheFileOfTheFirstDefinition) {
  std::map<std::string, std::string> files{{"a.inc", CrLf({"", ".topic Contents"})}};
  Report report =
      CheckHelpSource(CrLf({".include a.inc", ".topic Contents", ".topic i00", ".topic i00"}),
                      "help.src", MapReader(files));
  ASSERT_EQ(report.problems.size(), 2u) << ::testing::PrintToString(report.problems);
  EXPECT_EQ(report.problems[0].file, "help.src");
  EXPECT_EQ(DescribeFinding(report.problems[0]),
            "topic 'Contents' defined again (first defined at inc/a.inc:2)");
  EXPECT_EQ(DescribeFinding(report.problems[1]),
            "topic 'i00' defined again (first defined at line 3)");
}

// "../b" would be a finding if a reader were given; without one the names are not even judged.
TEST(HelpCheckIncludes, WithoutAReaderIncludeLinesArePassedOver) {
  Report report = CheckHelpSource(CrLf({".include a.inc", ".include ../b", ".topic x"}));
  EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
  EXPECT_EQ(report.topics, 1);
}

// Topics no link reaches: the help source (with the files of its includes)
// and the first names of the topics left out, in reading order.
struct ReachCase {
  const char* name;
  std::string help;
  std::map<std::string, std::string> files;
  // The first name of the first header in reading order, which may come from an include file;
  // empty when there is no topic.
  std::string first_topic;
  std::vector<std::string> unreached;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class ReachTest : public ::testing::TestWithParam<ReachCase> {};

// Looks only at the topics reached. Several cases hold undefined targets or a topic defined twice,
// whose findings are not checked here.
TEST_P(ReachTest, ListsTheTopicsNoLinkReaches) {
  const ReachCase& c = GetParam();
  Report report = CheckHelpSource(c.help, "help.src", MapReader(c.files));
  EXPECT_EQ(report.first_topic, c.first_topic);
  EXPECT_EQ(report.unreached, c.unreached);
}

std::string ReachCaseName(const ::testing::TestParamInfo<ReachCase>& info) {
  return info.param.name;
}

// The search starts at the first topic read and follows only links that stand inside topics
// already reached, so two topics that link only to each other are both left out. A link to a
// second name reaches the whole topic, but an unreached one is listed by its first name. When a
// name is defined twice, links lead to the first header. In the last case Contents, from the
// include file, leads to i00 and Categories, and that leads to ct_AA; ct_a and Tables remain.
INSTANTIATE_TEST_SUITE_P(
    Unreached, ReachTest,
    ::testing::Values(
        ReachCase{"EmptyFileHasNoTopics", "", {}, "", {}},
        ReachCase{"FirstTopicAloneIsReached", CrLf({".topic i00"}), {}, "i00", {}},
        ReachCase{"ChainOfLinks",
                  CrLf({".topic i00", "{a:T0001}", ".topic T0000", ".topic T0001", "{b:T0002}",
                        ".topic T0002", "{c:i00}"}),
                  {}, "i00", {"T0000"}},
        ReachCase{"LinksOfAnUnreachedTopicReachNothing",
                  CrLf({".topic i00", ".topic i01", "{a:T0000}", ".topic T0000", "{b:i01}"}),
                  {}, "i00", {"i01", "T0000"}},
        ReachCase{"SecondNameReachesTheTopic",
                  CrLf({".topic i00", "{t:cl_T}", ".topic Tables, cl_T", ".topic MemMap, cl_M"}),
                  {}, "i00", {"MemMap"}},
        ReachCase{"LinksBeforeTheFirstHeaderCountForNothing",
                  CrLf({"{a:T0000}", ".topic i00", ".topic T0000"}), {}, "i00", {"T0000"}},
        ReachCase{"ContinuationPagesThroughTheirNextLinks",
                  CrLf({".topic i00", "{x:T0000}", ".topic T0000", "{Next...:T0000_1}",
                        ".topic T0000_1", "{Previous...:T0000}", ".topic T0000_2"}),
                  {}, "i00", {"T0000_2"}},
        ReachCase{"TitleLinesAndUndefinedTargetsLeadNowhere",
                  CrLf({".topic i00", "{INT 00h:Color_2}{x:missing}", ".topic Color_2"}), {},
                  "i00", {"Color_2"}},
        ReachCase{"SecondHeaderOfANameIsNeverReached",
                  CrLf({".topic i00", "{x:AllTables}", ".topic AllTables, T0000",
                        ".topic AllTables, T0001"}),
                  {}, "i00", {"AllTables"}},
        ReachCase{"ContentsTopicOfTheIncludeFileComesFirst",
                  CrLf({".include intlist.inc", ".topic i00", ".include categor.inc",
                        ".topic ct_AA", ".topic ct_a", ".topic Tables, cl_T"}),
                  {{"intlist.inc", CrLf({".topic Contents", "{00:i00}{Categories:Categories}"})},
                   {"categor.inc", CrLf({".topic Categories", "{A:ct_AA}"})}},
                  "Contents", {"ct_a", "Tables"}}),
    ReachCaseName);

// A scratch directory for the command line cases, removed afterwards.
class HelpCheckProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the six X
    // characters.
    char pattern[] = "/tmp/helpcheck_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // Binary mode keeps CR and LF as given. The stream is a temporary, so it is flushed and closed
    // at the end of the statement and the file is complete before the checker opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Runs the command line code inside the test process. Both streams are emptied first, so after
  // several runs in one test they hold the text of the last run only.
  int Run(const std::vector<std::string>& arguments) {
    out_.str("");
    err_.str("");
    return RunHelpcheck(arguments, out_, err_);
  }

  std::string dir_;
  std::ostringstream out_, err_;
};

TEST_F(HelpCheckProgram, CleanFileExitsZeroWithSummary) {
  std::string path = Write("ok.hlp", CrLf({".topic a", "{x:a}"}));
  EXPECT_EQ(Run({path}), 0);
  EXPECT_EQ(out_.str(), "helpcheck: 1 topics, 1 links, 0 problems\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(HelpCheckProgram, ProblemsExitOneWithFileLineAndColumn) {
  std::string path = Write("bad.hlp", ".topic a\r\n {x:b}\n");
  EXPECT_EQ(Run({path}), 1);
  // A finding of a whole line has column 0 and is written without a column, ":2:", while the link
  // is written as ":2:2:". The whole-line finding comes first.
  EXPECT_EQ(out_.str(), path + ":2: line ended by LF without CR\n" + path +
                            ":2:2: link to undefined topic 'b'\n"
                            "helpcheck: 1 topics, 1 links, 2 problems\n");
}

TEST_F(HelpCheckProgram, UnreadableFileExitsTwo) {
  EXPECT_EQ(Run({dir_ + "/missing.hlp"}), 2);
  EXPECT_NE(err_.str().find("cannot read"), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(Run({dir_}), 2);  // a directory opens, and its read fails
  EXPECT_EQ(out_.str(), "");
}

TEST_F(HelpCheckProgram, WrongArgumentCountExitsTwo) {
  std::string path = Write("ok.hlp", "");
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({path, path}), 2);
  EXPECT_NE(err_.str().find("usage"), std::string::npos) << err_.str();
}

TEST_F(HelpCheckProgram, IncludeBesideTheHelpSourceComesBeforeTheFolders) {
  std::filesystem::create_directories(dir_ + "/inc");
  std::string help = Write("help.hlp", CrLf({".include a.inc", ".topic i00"}));
  Write("a.inc", CrLf({".topic Contents", "{00:i00}"}));
  // Serves as a trap: had the folder given with -I been searched first, this file's undefined link
  // would be reported and the exit status would be 1.
  Write("inc/a.inc", CrLf({".topic Other", "{x:nowhere}"}));
  EXPECT_EQ(Run({"-I", dir_ + "/inc", help}), 0) << out_.str();
  EXPECT_EQ(out_.str(), "helpcheck: 2 topics, 1 links, 0 problems\n");
}

TEST_F(HelpCheckProgram, IncludeFolderByEveryFormOfTheOption) {
  std::filesystem::create_directories(dir_ + "/inc");
  std::string help = Write("help.hlp", CrLf({".include a.inc", ".topic i00"}));
  // b.inc is found beside a.inc, the file that names it.
  Write("inc/a.inc", CrLf({".topic Contents", "{00:i00}", ".include b.inc"}));
  Write("inc/b.inc", CrLf({"", "{x:nowhere}"}));
  std::string folder = dir_ + "/inc";
  // Every form must give the same output. The closing slash in one of them must not appear doubled
  // in the path of the finding, and the last form lists a folder without a.inc first, so the
  // search has to go on to the next one.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-I", folder}, {"-I" + folder}, {"--include-dir", folder},
        {"--include-dir=" + folder + "/"}, {"-I", dir_, "-I", folder}}) {
    std::vector<std::string> arguments = options;
    arguments.push_back(help);
    EXPECT_EQ(Run(arguments), 1) << ::testing::PrintToString(arguments);
    EXPECT_EQ(out_.str(), folder + "/b.inc:2:1: link to undefined topic 'nowhere'\n"
                              "helpcheck: 2 topics, 2 links, 1 problems\n")
        << ::testing::PrintToString(arguments);
  }
}

TEST_F(HelpCheckProgram, MissingAndUnreadableIncludesAreProblems) {
  std::filesystem::create_directories(dir_ + "/b.inc");  // a folder where a file should be
  std::string help = Write("help.hlp", CrLf({".include a.inc", ".topic x", ".include b.inc",
                                             "{y:x}", ".include ../c.inc"}));
  EXPECT_EQ(Run({help}), 1);
  // Each of the three includes fails in its own way, and the topic and link between them are still
  // counted, so the check goes on after each failure.
  EXPECT_EQ(out_.str(), help + ":1:10: include file 'a.inc' not found\n" + help +
                            ":3:10: include file 'b.inc' cannot be read (" + dir_ +
                            "/b.inc: Is a directory)\n" + help +
                            ":5:10: include name '../c.inc' is not a plain file name\n"
                            "helpcheck: 1 topics, 1 links, 3 problems\n");
}

TEST_F(HelpCheckProgram, UnreachedTopicsAreANoteUnlessAllMustBeReached) {
  std::string help = Write("help.hlp", CrLf({".topic a", "{b:b}", ".topic b", ".topic c",
                                             ".topic d", ".topic e", ".topic f", ".topic g",
                                             "{c:c}", ".topic h"}));
  // Topics c to h are not reached, six in all, of which the message lists five and then "...". The
  // link of g to c does not help, since g itself is not reached. As a note this leaves the problem
  // count at 0.
  EXPECT_EQ(Run({help}), 0);
  EXPECT_EQ(out_.str(), help + ": note: 6 topics not reached from the first topic 'a': c, d, e, "
                               "f, g, ...\nhelpcheck: 8 topics, 2 links, 0 problems\n");
  // With the option the whole list counts as one problem, not six, and the word "note" is dropped.
  EXPECT_EQ(Run({"--all-reached", help}), 1);
  EXPECT_EQ(out_.str(), help + ": 6 topics not reached from the first topic 'a': c, d, e, f, g, "
                               "...\nhelpcheck: 8 topics, 2 links, 1 problems\n");
  std::string one = Write("one.hlp", CrLf({".topic a", ".topic b"}));
  EXPECT_EQ(Run({"--all-reached", one}), 1);
  EXPECT_EQ(out_.str(), one + ": 1 topic not reached from the first topic 'a': b\n"
                              "helpcheck: 2 topics, 0 links, 1 problems\n");
}

TEST_F(HelpCheckProgram, OptionErrorsExitTwoAndHelpExitsZero) {
  std::string path = Write("ok.hlp", CrLf({".topic a"}));
  // In order: an option at the end without its value, in both spellings, an empty folder name, in
  // both spellings, a shortened option name, and an unknown option. A valid path beside the fault
  // does not help, and nothing goes to the normal output.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{path, "-I"}, {"--include-dir"}, {"-I", "", path},
        {"--include-dir=", path}, {"--all", path}, {"-x", path}}) {
    EXPECT_EQ(Run(arguments), 2) << ::testing::PrintToString(arguments);
    EXPECT_NE(err_.str().find("usage: helpcheck"), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("usage: helpcheck"), std::string::npos);
  EXPECT_EQ(Run({"--", path}), 0);  // after "--" every argument is a file name
  // Here "-I" is taken as a file to read, so the message is about reading and not about usage.
  EXPECT_EQ(Run({"--", "-I"}), 2);
  EXPECT_NE(err_.str().find("cannot read -I"), std::string::npos) << err_.str();
}


TEST_F(HelpCheckProgram, VersionIsThePackageVersion) {
  EXPECT_EQ(Run({"--version"}), 0);
  // The macro must expand to a string literal, since it is joined with the literals on both sides.
  EXPECT_EQ(out_.str(), "helpcheck " VECTHELP_VERSION "\n");
  EXPECT_EQ(err_.str(), "");
}

// Help sources at the help compiler's limit: it numbers 16377 names, every
// name of every header, the include files' too.
struct LimitCase {
  const char* name;
  long two_name_headers;  // ".topic A<n>, B<n>"
  long one_name_headers;  // ".topic C<n>"
  long included_names;    // one-name headers of an include file read first
  long expected_line;     // of the finding, 0 for none
  int expected_column;
  std::string first_over;  // the name it names
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

std::string LimitCaseName(const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; }

class TopicLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TopicLimitTest, NamesOverTheLimitAreOneProblemWithTheirCount) {
  const LimitCase& c = GetParam();
  std::map<std::string, std::string> files;
  std::string help = ".include a.inc\r\n", include;
  for (long n = 0; n < c.included_names; ++n) include += ".topic I" + std::to_string(n) + "\r\n";
  // Set even when there are no included names: the file is then found empty, where a missing entry
  // would add a finding of its own.
  files["a.inc"] = include;
  for (long n = 0; n < c.two_name_headers; ++n)
    help += ".topic A" + std::to_string(n) + ", B" + std::to_string(n) + "\r\n";
  for (long n = 0; n < c.one_name_headers; ++n) help += ".topic C" + std::to_string(n) + "\r\n";
  Report report = CheckHelpSource(help, "help.src", MapReader(files));
  long names = 2 * c.two_name_headers + c.one_name_headers + c.included_names;
  EXPECT_EQ(report.names, names);
  if (c.expected_line == 0) {
    EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
    return;
  }
  ASSERT_EQ(report.problems.size(), 1u) << ::testing::PrintToString(report.problems);
  const Finding& f = report.problems[0];
  EXPECT_EQ(f.file, "help.src");
  EXPECT_EQ(f.line, c.expected_line);
  EXPECT_EQ(f.column, c.expected_column);
  EXPECT_EQ(DescribeFinding(f), std::to_string(names) +
                                    " topic names, more than the 16377 the help compiler "
                                    "numbers: '" + c.first_over + "' is the first over the limit");
}

INSTANTIATE_TEST_SUITE_P(
    CompilerLimit, TopicLimitTest,
    ::testing::Values(
        LimitCase{"AtTheLimit", 8188, 1, 0, 0, 0, ""},
        LimitCase{"SecondNameOfAHeaderGoesOver", 8189, 0, 0, 8190, 15, "B8188"},
        LimitCase{"IncludedNamesCount", 0, 16370, 8, 16371, 8, "C16369"},
        LimitCase{"FarOverIsStillOneProblem", 0, 20000, 0, 16379, 8, "C16377"}),
    LimitCaseName);

TEST(HelpCheckLimits, BraceFaultsOfALineAfterTheFirstSixteenAreCounted) {
  const long n = 1000;
  std::string line = std::string(n, '{') + std::string(n, '}');
  Report report = CheckHelpSource(CrLf({".topic a", line, "} {x:a"}));
  // n - 1 unclosed, the innermost pair without ':', n - 1 stray: 2n - 1 on
  // line 2; the next line's two stand after them.
  ASSERT_EQ(report.problems.size(), 19u) << ::testing::PrintToString(report.problems);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(report.problems[i] == (Expected{2, i + 1, ProblemKind::kUnclosedBrace, ""}));
  // Faults 1 to 16 are listed, so this one stands at the column of the seventeenth. Its count is
  // 1999 - 16 = 1983 for n = 1000.
  const Finding& more = report.problems[16];
  EXPECT_EQ(more.kind, ProblemKind::kMoreBraceFaults);
  EXPECT_EQ(more.column, 17);
  EXPECT_EQ(more.count, 2 * n - 1 - 16);
  EXPECT_EQ(DescribeFinding(more), std::to_string(2 * n - 17) + " more brace faults on this line, not listed");
  EXPECT_TRUE(report.problems[17] == (Expected{3, 1, ProblemKind::kStrayBrace, ""}));
  EXPECT_TRUE(report.problems[18] == (Expected{3, 3, ProblemKind::kUnclosedBrace, ""}));
  // The total counts each brace fault by itself, 1999 + 2 = 2001, although the list holds only 19
  // entries. The faults gathered in the count are not part of unlisted.
  EXPECT_EQ(report.total, 2 * n - 1 + 2);
  EXPECT_EQ(report.unlisted, 0);
}

TEST(HelpCheckLimits, TheFirstHundredThousandFindingsAreListedTheOthersCounted) {
  std::string bytes = ".topic a\r\n";
  const long lines = 250000;
  // Alternates two kinds of fault, one per line, with the undefined link on even n. Line n + 2 of
  // the source holds fault n.
  for (long n = 0; n < lines; ++n) bytes += n % 2 ? "}\r\n" : "{x:gone}\r\n";
  Report report = CheckHelpSource(bytes);
  ASSERT_EQ(report.problems.size(), 100000u);
  EXPECT_EQ(report.unlisted, lines - 100000);
  EXPECT_EQ(report.total, lines);
  // Those listed are the first in reading order, undefined targets (found in
  // the second reading) among them in their places.
  EXPECT_TRUE(report.problems.front() == (Expected{2, 1, ProblemKind::kUndefinedTarget, "gone"}));
  EXPECT_TRUE(report.problems[1] == (Expected{3, 1, ProblemKind::kStrayBrace, ""}));
  EXPECT_EQ(report.problems.back().line, 100001);
}

// A further set of rows for the same test as above; its prefix must differ from those of the other
// sets. ".include" with no blank after it is ordinary text and so counts as text before the first
// topic, whereas ".include " with an empty name is an include line with a bad name.
INSTANTIATE_TEST_SUITE_P(
    NotAHelpSource, FindingsTest,
    ::testing::Values(
        Case{"BlankLinesCommentsAndIncludesMayComeFirst",
             CrLf({"", " \t", ";a comment", ".include intlist.inc", ".topic a"}), {}},
        Case{"TextBeforeTheFirstTopicIsReportedOnce",
             CrLf({"", "some text", "more", ".topic a", "text of a"}),
             {{2, 0, ProblemKind::kTextBeforeFirstTopic, ""}}},
        Case{"AnIncludeLineWithoutNameIsText", CrLf({".include", ".topic a"}),
             {{1, 0, ProblemKind::kTextBeforeFirstTopic, ""}}}),
    CaseName);

TEST(HelpCheckIncludes, TextOfAnIncludeBeforeItsTopicIsNoProblemOfTheSource) {
  std::map<std::string, std::string> files{{"a.inc", CrLf({"about these files", ".topic Contents"})}};
  Report report = CheckHelpSource(CrLf({".include a.inc", ".topic i00"}), "help.src", MapReader(files));
  EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
  // An include's topic does not open the help source's own text.
  files["a.inc"] = CrLf({".topic Contents"});
  report = CheckHelpSource(CrLf({".include a.inc", "text", ".topic i00"}), "help.src", MapReader(files));
  ExpectFindings(report, {{2, 0, ProblemKind::kTextBeforeFirstTopic, ""}});
}

// The program run as users run it, for what only a process shows: its exit
// status when its memory or its output fails, and files that are not
// regular. Each row: the files made, the command line, and what comes out.
struct ProgramFault {
  const char* name;
  // Makes the files of the row and gives back the command line. It is a function because the
  // scratch folder is known only once the test runs.
  std::function<std::vector<std::string>(const std::string& dir)> prepare;  // -> arguments
  // In KiB. It bounds the address space, so the program's code, libraries and stacks count against
  // it as well as the memory it asks for.
  long memory_kib;     // RLIMIT_AS of the run, 0 for none
  bool output_closed;  // standard output a pipe no one reads
  int code;
  std::string out;  // DIR stands for the scratch folder; not read when output_closed
  std::string err;
};

void PrintTo(const ProgramFault& c, std::ostream* os) { *os << c.name; }

std::string Replace(std::string text, const std::string& dir) {
  // The search goes on behind the inserted folder name. The random part of that name could itself
  // contain "DIR", and searching from the same place again would then replace it without end.
  for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + dir.size()))
    text.replace(at, 3, dir);
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file of size bytes that holds no blocks: as large as wanted, at no cost.
void Sparse(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Extends the empty file to its size without writing; the bytes read back as zeros.
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// Takes the bytes as they are, blanks and line ends included. A file that cannot be opened gives
// an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Source(const std::string& dir, const std::string& bytes) {
  WriteFile(dir + "/help.src", bytes);
  return dir + "/help.src";
}

std::vector<ProgramFault> ProgramFaults() {
  const std::string kIncludeA = ".include a.inc\r\n.topic x\r\n";
  // 2147483649 bytes, one more than 2 GiB. The shift is done in off_t because the result does not
  // fit a 32-bit int.
  const off_t kOver2GiB = (off_t{1} << 31) + 1;
  std::string brace_line_out;
  for (int column = 1; column <= 16; ++column)
    brace_line_out += "DIR/help.src:2:" + std::to_string(column) + ": '{' without its '}'\n";
  // Five million of each brace give 4999999 unclosed, one pair without a colon and 4999999 stray,
  // 9999999 in all; less the 16 listed, 9999983 remain.
  brace_line_out +=
      "DIR/help.src:2:17: 9999983 more brace faults on this line, not listed\n"
      "helpcheck: 1 topics, 0 links, 9999999 problems\n";
  // Each row gives the name, the preparation, the memory limit, whether the output is closed, the
  // exit status and the two expected texts. The same faulty file ends the run with status 2 when
  // it is the source, but is an ordinary finding with status 1 when it is an include.
  return {
      {"SourceIsAFifo",
       [](const std::string& dir) {
         ::mkfifo((dir + "/help.src").c_str(), 0644);
         // A plain open of a FIFO for reading waits for a writer, and none ever comes, so a
         // program that did so would leave the test waiting in waitpid.
         return std::vector<std::string>{dir + "/help.src"};
       },
       0, false, 2, "", "helpcheck: cannot read DIR/help.src: not a regular file\n"},
      {"SourceIsALinkToDevZero",
       [](const std::string& dir) {
         ::symlink("/dev/zero", (dir + "/help.src").c_str());
         // Reading /dev/zero never reaches an end, so the kind of file has to be checked behind
         // the link and before the reading.
         return std::vector<std::string>{dir + "/help.src"};
       },
       0, false, 2, "", "helpcheck: cannot read DIR/help.src: not a regular file\n"},
      {"SourceOver2GiB",
       [kOver2GiB](const std::string& dir) {
         Sparse(dir + "/help.src", kOver2GiB);
         return std::vector<std::string>{dir + "/help.src"};
       },
       0, false, 2, "", "helpcheck: cannot read DIR/help.src: larger than 2 GiB\n"},
      {"IncludeIsAFifo",
       [kIncludeA](const std::string& dir) {
         ::mkfifo((dir + "/a.inc").c_str(), 0644);
         return std::vector<std::string>{Source(dir, kIncludeA)};
       },
       0, false, 1,
       "DIR/help.src:1:10: include file 'a.inc' cannot be read (DIR/a.inc: not a regular file)\n"
       "helpcheck: 1 topics, 0 links, 1 problems\n",
       ""},
      {"IncludeIsALinkToDevZero",
       [kIncludeA](const std::string& dir) {
         ::symlink("/dev/zero", (dir + "/a.inc").c_str());
         return std::vector<std::string>{Source(dir, kIncludeA)};
       },
       0, false, 1,
       "DIR/help.src:1:10: include file 'a.inc' cannot be read (DIR/a.inc: not a regular file)\n"
       "helpcheck: 1 topics, 0 links, 1 problems\n",
       ""},
      {"IncludeOver2GiB",
       [kIncludeA, kOver2GiB](const std::string& dir) {
         Sparse(dir + "/a.inc", kOver2GiB);
         return std::vector<std::string>{Source(dir, kIncludeA)};
       },
       0, false, 1,
       "DIR/help.src:1:10: include file 'a.inc' cannot be read (DIR/a.inc: larger than 2 GiB)\n"
       "helpcheck: 1 topics, 0 links, 1 problems\n",
       ""},
      {"EmptySource",
       [](const std::string& dir) { return std::vector<std::string>{Source(dir, "")}; },
       0, false, 1,
       "DIR/help.src: not a help source: it holds no .topic line\n"
       "helpcheck: 0 topics, 0 links, 1 problems\n",
       ""},
      {"TextBeforeTheFirstTopic",
       [](const std::string& dir) {
         return std::vector<std::string>{Source(dir, "Interrupt list\r\n.topic a\r\n")};
       },
       0, false, 1,
       "DIR/help.src:1: not a help source: text before the first .topic line\n"
       "helpcheck: 1 topics, 0 links, 1 problems\n",
       ""},
      // 64 MiB of zero bytes (one line) cannot be read into 40 MB.
      {"OutOfMemory",
       [](const std::string& dir) {
         Sparse(dir + "/help.src", off_t{64} << 20);
         return std::vector<std::string>{dir + "/help.src"};
       },
       40000, false, 3, "", "helpcheck: out of memory\n"},
      // A line of 5M '{' and 5M '}': within twice its size and 64 MiB.
      {"TenMegabyteBraceLineInLinearMemory",
       [](const std::string& dir) {
         // The limit is (2 x 10 + 64) MiB, that is 84 MiB. A record for each of the ten million
         // faults would go beyond it.
         return std::vector<std::string>{
             Source(dir, ".topic a\r\n" + std::string(5000000, '{') + std::string(5000000, '}') + "\r\n")};
       },
       (2 * 10 + 64) * 1024, false, 1, brace_line_out, ""},
      // 20 MB of empty lines in an include: no copy of a line, no record per line.
      {"IncludeOfTenMillionLinesInLinearMemory",
       [](const std::string& dir) {
         std::string lines;
         // Ten million blank lines of two bytes each, 20 MB, built in the test process before the
         // child and its limit exist. They give no findings, so the expected status is 0.
         for (int n = 0; n < 10000000; ++n) lines += "\r\n";
         WriteFile(dir + "/a.inc", lines);
         return std::vector<std::string>{Source(dir, ".topic a\r\n.include a.inc\r\n")};
       },
       (2 * 20 + 64) * 1024, false, 0, "helpcheck: 1 topics, 0 links, 0 problems\n", ""},
      {"OutputThatGoesAway",
       [](const std::string& dir) {
         std::string bytes = ".topic a\r\n";
         // The twenty thousand findings all have to be written to a pipe without a reader. The run
         // must still end by itself with status 1, not by a signal.
         for (int n = 0; n < 20000; ++n) bytes += "{x:nowhere}\r\n";
         return std::vector<std::string>{Source(dir, bytes)};
       },
       0, true, 1, "", ""},
  };
}

// HelpCheckProgram already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ProgramFaultTest : public HelpCheckProgram, public ::testing::WithParamInterface<ProgramFault> {};

TEST_P(ProgramFaultTest, ExitStatusAndMessage) {
  const ProgramFault& c = GetParam();
#ifdef HELPCHECK_UNDER_SANITIZER
  // Skips only the rows with a limit, and does so before their large files are made.
  if (c.memory_kib > 0) GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
#endif
  std::vector<std::string> arguments = c.prepare(dir_);
  int out_pipe[2] = {-1, -1};
  if (c.output_closed) {
    ASSERT_EQ(::pipe(out_pipe), 0);
    ::close(out_pipe[0]);  // no reader: a write fails with EPIPE, or SIGPIPE kills
  }
  // Output goes to files and not to pipes, so the child cannot block on a full pipe while the
  // parent waits for it to end.
  std::string out_path = dir_ + "/stdout", err_path = dir_ + "/stderr";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int out = c.output_closed ? out_pipe[1] : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // An ignored signal stays ignored across execv, so a test runner that ignores SIGPIPE would
    // otherwise decide how the program meets the broken pipe.
    std::signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
    if (c.memory_kib > 0) {
      // Set in the child only, after its output files are open; the limit stays in force across
      // execv and does not touch the test process.
      struct rlimit limit = {static_cast<rlim_t>(c.memory_kib) * 1024, static_cast<rlim_t>(c.memory_kib) * 1024};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(HELPCHECK_BIN)};
    // Taken by reference because argv keeps pointers into these strings, which must stay in place
    // until execv.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // execv needs the null pointer to find the end of the list. It returns only on failure; _exit
    // then leaves without running the exit handlers copied from the test process, with 127, which
    // no row expects.
    argv.push_back(nullptr);
    ::execv(HELPCHECK_BIN, argv.data());
    ::_exit(127);
  }
  if (c.output_closed) ::close(out_pipe[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Tells an end by a signal apart from an exit status, which WEXITSTATUS alone could not do, and
  // shows what the program wrote before it.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << ReadAll(err_path);
  EXPECT_EQ(WEXITSTATUS(status), c.code) << ReadAll(err_path);
  // Compared as a whole, so a row with an empty text also demands that nothing was written to the
  // error output.
  EXPECT_EQ(ReadAll(err_path), Replace(c.err, dir_));
  if (!c.output_closed) {
    EXPECT_EQ(ReadAll(out_path), Replace(c.out, dir_));
  }
}

std::string ProgramFaultName(const ::testing::TestParamInfo<ProgramFault>& info) {
  return info.param.name;
}

// ProgramFaults is called when the tests are registered, but it only builds the rows; files are
// made when a row's test runs, so tests left out by a filter cost nothing on disk.
INSTANTIATE_TEST_SUITE_P(Faults, ProgramFaultTest, ::testing::ValuesIn(ProgramFaults()),
                         ProgramFaultName);

}  // namespace
}  // namespace helpcheck
