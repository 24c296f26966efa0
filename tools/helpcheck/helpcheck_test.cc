#include "helpcheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace helpcheck {

// How GoogleTest shows a finding in its messages; found by argument lookup.
void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{line " << f.line << ", column " << f.column << ", " << DescribeFinding(f) << "}";
}

namespace {

// Joins lines with CR LF after each, as the converter writes them.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// A finding reduced to what a case states: line, column, kind, detail.
struct Expected {
  long line;
  int column;
  ProblemKind kind;
  std::string detail;
};

bool operator==(const Finding& f, const Expected& e) {
  return f.line == e.line && f.column == e.column && f.kind == e.kind && f.detail == e.detail;
}

std::string Show(const Finding& f) { return ::testing::PrintToString(f); }

std::string Show(const Expected& e) {
  Finding f;
  f.line = e.line;
  f.column = e.column;
  f.kind = e.kind;
  f.detail = e.detail;
  return Show(f);
}

void ExpectFindings(const Report& report, const std::vector<Expected>& expected) {
  ASSERT_EQ(report.problems.size(), expected.size()) << ::testing::PrintToString(report.problems);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(report.problems[i] == expected[i])
        << "finding " << i << ": got " << Show(report.problems[i]) << ", expected "
        << Show(expected[i]);
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Expected> findings;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class FindingsTest : public ::testing::TestWithParam<Case> {};

TEST_P(FindingsTest, ReportsExactlyTheseFindings) {
  ExpectFindings(CheckHelpSource(GetParam().bytes), GetParam().findings);
}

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
  lines.insert(lines.end(), entry_text.begin(), entry_text.end());
  const std::pair<std::string, std::string> tables[] = {
      {"T0001", "0123"}, {"T0002", "01234"}, {"T0003", "C0001"}};
  for (const auto& [name, number] : tables) {
    for (const std::string& line : {".topic " + name, ";T" + number + ":40",
                                    " (Table " + number + ")", std::string(" See: {INT 21h :T0000}")})
      lines.push_back(line);
  }
  for (const char* line : {".topic AllTables, T0004", ";53S:90", " all tables"}) lines.push_back(line);
  return lines;
}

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
  EXPECT_EQ(report.problems[2].first_line, 1);
}

TEST(HelpCheckDescribe, NamesWhatIsWrong) {
  Finding duplicate{12, 8, ProblemKind::kDuplicateTopic, "T0001", 3};
  EXPECT_EQ(DescribeFinding(duplicate), "topic 'T0001' defined again (first defined at line 3)");
  Finding link{4, 2, ProblemKind::kUndefinedTarget, "T0FFF", 0};
  EXPECT_EQ(DescribeFinding(link), "link to undefined topic 'T0FFF'");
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
  std::map<std::string, std::string> files;
  std::vector<Placed> findings;
  long topics;
  long links;
};

void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.name; }

IncludeReader MapReader(const std::map<std::string, std::string>& files) {
  return [&files](const std::string& name, const std::string&) {
    IncludeFile result;
    auto it = files.find(name);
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

std::string ShowPlaced(const Finding& f) { return f.file + ":" + Show(f); }

class IncludeTest : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeTest, ReportsFindingsInTheFileThatHoldsThem) {
  const IncludeCase& c = GetParam();
  Report report = CheckHelpSource(c.help, "help.src", MapReader(c.files));
  std::vector<std::string> got, want;
  for (const Finding& f : report.problems) got.push_back(ShowPlaced(f));
  for (const Placed& e : c.findings) {
    Finding f(e.line, e.column, e.kind, e.detail);
    f.file = e.file;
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
  std::string first_topic;
  std::vector<std::string> unreached;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class ReachTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachTest, ListsTheTopicsNoLinkReaches) {
  const ReachCase& c = GetParam();
  Report report = CheckHelpSource(c.help, "help.src", MapReader(c.files));
  EXPECT_EQ(report.first_topic, c.first_topic);
  EXPECT_EQ(report.unreached, c.unreached);
}

std::string ReachCaseName(const ::testing::TestParamInfo<ReachCase>& info) {
  return info.param.name;
}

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
    char pattern[] = "/tmp/helpcheck_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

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
  EXPECT_EQ(Run({help}), 0);
  EXPECT_EQ(out_.str(), help + ": note: 6 topics not reached from the first topic 'a': c, d, e, "
                               "f, g, ...\nhelpcheck: 8 topics, 2 links, 0 problems\n");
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
  EXPECT_EQ(Run({"--", "-I"}), 2);
  EXPECT_NE(err_.str().find("cannot read -I"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace helpcheck
