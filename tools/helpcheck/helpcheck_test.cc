#include "helpcheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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
             {{1, 9, ProblemKind::kUndefinedTarget, "T0000"}}}),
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
        Case{"EmptyTargetIsUndefined", CrLf({"{text:}"}),
             {{1, 1, ProblemKind::kUndefinedTarget, ""}}},
        Case{"BracesWithoutColon", CrLf({"{Color_2}"}),
             {{1, 1, ProblemKind::kMissingTarget, "Color_2"}}},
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
             CrLf({".include intlist.inc", ".include {odd}.inc"}), {}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LineEnds, FindingsTest,
    ::testing::Values(
        Case{"EmptyFile", "", {}},
        Case{"OnlyCrLf", "\r\n\r\n", {}},
        Case{"BareLineFeed", ".topic a\r\n text\n more\r\n",
             {{2, 0, ProblemKind::kBareLineFeed, ""}}},
        Case{"BareLineFeedsKeepTheCount", "\n\n{a:b}\r\n",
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
  EXPECT_EQ(report.problems.size(), 2u);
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

}  // namespace
}  // namespace helpcheck
