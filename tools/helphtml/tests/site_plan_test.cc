/*
 * Checks how a help source is laid out as pages: which topics share a page, and which file,
 * heading, summary and folder a page gets. Read turns text in memory into a HelpSource, PlanSite
 * plans it, and Pages reduces the plan to ShownPage values that can be compared and printed. The
 * table-driven cases run through PlanTest; contents, folders, repeated names and long names have
 * tests of their own.
 */
#include "site_plan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace helphtml {
namespace {

using testing::CrLf;

// Reads a help source from memory, with its includes.
HelpSource Read(const std::string& main, const std::map<std::string, std::string>& includes = {}) {
  std::map<std::string, std::string> files = includes;
  // The warnings quote this name, as in "help.src:3". An include of the same name would be
  // replaced.
  files["help.src"] = main;
  ReadResult result = ReadHelpSource("help.src", testing::FilesInMemory(files));
  // A fatal ASSERT needs a function returning void, so a failed read is only reported here and the
  // caller goes on with the source it gets.
  EXPECT_EQ(result.status, ReadStatus::kOk) << result.message;
  return std::move(result.source);
}

// A page reduced to what the cases state: its file, heading, the first names
// of its topics and its summary line.
struct ShownPage {
  std::string file;
  std::string heading;
  std::string topics;  // first names joined with ","
  std::string summary;
  bool operator==(const ShownPage&) const = default;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of ShownPage.
void PrintTo(const ShownPage& p, std::ostream* os) {
  *os << "{" << p.file << " '" << p.heading << "' [" << p.topics << "] '" << p.summary << "'}";
}

std::vector<ShownPage> Pages(const HelpSource& source, const SitePlan& plan) {
  std::vector<ShownPage> pages;
  for (const Page& page : plan.pages) {
    ShownPage shown{page.file, page.heading, "", ""};
    for (uint32_t t : page.topics)
      shown.topics += (shown.topics.empty() ? "" : ",") + std::string(source.topics[t].names[0]);
    // A negative index means no summary, shown as "" just like an empty line.
    if (page.summary_line >= 0)
      shown.summary = std::string(source.lines[static_cast<size_t>(page.summary_line)].text);
    pages.push_back(shown);
  }
  return pages;
}

struct PlanCase {
  const char* name;
  std::string source;
  std::vector<ShownPage> pages;
  // An empty href says that the name must not be found in the plan.
  std::map<std::string, std::string> hrefs;  // name -> href from the folder "00"
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, PagesAndTargets) {
  HelpSource source = Read(GetParam().source);
  SitePlan plan = PlanSite(source);
  EXPECT_TRUE(plan.generated_contents);
  EXPECT_EQ(Pages(source, plan), GetParam().pages);
  for (const auto& [name, href] : GetParam().hrefs) {
    const Target* target = FindTarget(plan, name);
    if (href.empty()) {
      EXPECT_EQ(target, nullptr) << name;
      continue;
    }
    // Ends the test on a missing name, as the next line dereferences target; the names after it
    // are then not checked.
    ASSERT_NE(target, nullptr) << name;
    EXPECT_EQ(Href(plan, 0, *target), href) << name;
  }
}

// In the first case later parts get anchors by number, T0012_2 being "#p2", while the base is
// linked without one; T0012_3 is not defined and has no target. In the last case nothing is
// joined: A_2 follows A but skips 1, A_1 has B before it, and C_01 and C_0 are not C_1.
INSTANTIATE_TEST_SUITE_P(
    ContinuationPages, PlanTest,
    ::testing::Values(
        // As the converter writes a long entry: base, _1, _2 in a row.
        PlanCase{"MergedIntoTheirBase",
                 CrLf({".topic T0012", ";44I21AH4C:1", "{INT 21h  AH=4C:Color_2}", " one",
                       "{Next...:T0012_1}", ".topic T0012_1", "{Previous...:T0012}", " two",
                       "{Next...:T0012_2}", ".topic T0012_2", "{Previous...:T0012_1}", " three",
                       ".topic T0013", " after"}),
                 {{"00/T0012.html", "INT 21h  AH=4C", "T0012,T0012_1,T0012_2", " one"},
                  {"00/T0013.html", "after", "T0013", ""}},
                 {{"T0012", "T0012.html"},
                  {"T0012_1", "T0012.html#p1"},
                  {"T0012_2", "T0012.html#p2"},
                  {"T0013", "T0013.html"},
                  {"T0012_3", ""}}},
        // The class lists continue under their second name.
        PlanCase{"UnderTheSecondName",
                 CrLf({".topic Tables, cl_T", "", " {x:T0001}", "{Next...:cl_T_1}", ".topic cl_T_1",
                       "{Previous...:cl_T}", " {y:T0002}", ".topic AllTables, T0016", " Tables",
                       "{Next...:T0016_1}", ".topic T0016_1", "{Previous...:T0016}", " more"}),
                 {{"00/Tables.html", "Tables", "Tables,cl_T_1", ""},
                  {"00/AllTables.html", "Tables", "AllTables,T0016_1", ""}},
                 {{"cl_T", "Tables.html"},
                  {"cl_T_1", "Tables.html#p1"},
                  {"T0016", "AllTables.html"},
                  {"T0016_1", "AllTables.html#p1"}}},
        // Only the next part number, right after the part before it.
        PlanCase{"OnlyInOrder",
                 CrLf({".topic A", ".topic A_2", ".topic B", ".topic A_1", ".topic C", ".topic C_01",
                       ".topic C_0"}),
                 {{"00/A.html", "A", "A", ""},
                  {"00/A_2.html", "A_2", "A_2", ""},
                  {"00/B.html", "B", "B", ""},
                  {"00/A_1.html", "A_1", "A_1", ""},
                  {"00/C.html", "C", "C", ""},
                  {"00/C_01.html", "C_01", "C_01", ""},
                  {"00/C_0.html", "C_0", "C_0", ""}},
                 {{"A_1", "A_1.html"}, {"A_2", "A_2.html"}}}),
    testing::CaseName());

// i21 gives "INT 21h" and ct_DD, with its letter doubled, "Category D", while ct_Ab keeps its
// name. A table's heading loses its leading blank and the closing \xF7 byte. T0017 has its number
// alone on the first line, so the heading comes from the second and the number line is the
// summary. T0019 has a blank line skipped, and T001A, without text, is headed by its name.
INSTANTIATE_TEST_SUITE_P(
    Headings, PlanTest,
    ::testing::Values(
        PlanCase{"IndexPagesByTheirNames",
                 CrLf({".topic i21", "", " {INT 21h:T0000} - X", ".topic ct_DD", ".topic ct_a",
                       ".topic ct_Ab", ".topic Tables, cl_T", ".topic CMOS, cl_R"}),
                 {{"00/i21.html", "INT 21h", "i21", ""},
                  {"00/ct_DD.html", "Category D", "ct_DD", ""},
                  {"00/ct_a.html", "Category a", "ct_a", ""},
                  {"00/ct_Ab.html", "ct_Ab", "ct_Ab", ""},
                  {"00/Tables.html", "Tables", "Tables", ""},
                  {"00/CMOS.html", "CMOS", "CMOS", ""}},
                 {}},
        // An entry's title line (without its trailing blank); a table's first
        // line as the class list shows it, and the line after it as summary.
        PlanCase{"EntriesAndTables",
                 CrLf({".topic T0000", ";42I00:577", "{INT 00h :Color_2}",
                       " INT 00 - CPU-generated - QUOTIENT", ".topic T0017", ";T0001:1323",
                       " (Table 0001)", " Values for display mode\xF7", "  00h  text",
                       ".topic T0018", ";T0002:2538", " Format of buffer\xF7",
                       " Offset  Size    Description     (Table 0002)", ".topic T0019", " ",
                       " Values (Table 0005)\xF7", "  10h open", ".topic T001A"}),
                 {{"00/T0000.html", "INT 00h", "T0000", " INT 00 - CPU-generated - QUOTIENT"},
                  {"00/T0017.html", "Values for display mode", "T0017", " (Table 0001)"},
                  {"00/T0018.html", "Format of buffer", "T0018",
                   " Offset  Size    Description     (Table 0002)"},
                  {"00/T0019.html", "Values (Table 0005)", "T0019", "  10h open"},
                  {"00/T001A.html", "T001A", "T001A", ""}},
                 {}}),
    testing::CaseName());

// Bytes such as '.', '/', a blank or \xC9 are written as '-' and two hex digits, so '.' is "-2E".
// A '-' in a name becomes "-2D", which keeps "--2" free for telling names apart: ABC meets abc and
// becomes "ABC--2", while the topic abc--2 becomes "abc-2D-2D2". Headings and topic names stay
// unescaped.
INSTANTIATE_TEST_SUITE_P(
    FileNames, PlanTest,
    ::testing::Values(
        // Names come from the input: none may lead outside its folder, mean
        // something to a server, or differ from another in case only.
        PlanCase{"MadeSafeAndUnique",
                 CrLf({".topic ../../etc/passwd", ".topic a b?c#d%e", ".topic \xC9t\xE9",
                       ".topic abc", ".topic ABC", ".topic abc--2", ".topic .", ".topic x-y"}),
                 {{"00/-2E-2E-2F-2E-2E-2Fetc-2Fpasswd.html", "../../etc/passwd",
                   "../../etc/passwd", ""},
                  {"00/a-20b-3Fc-23d-25e.html", "a b?c#d%e", "a b?c#d%e", ""},
                  {"00/-C9t-E9.html", "\xC9t\xE9", "\xC9t\xE9", ""},
                  {"00/abc.html", "abc", "abc", ""},
                  {"00/ABC--2.html", "ABC", "ABC", ""},
                  {"00/abc-2D-2D2.html", "abc--2", "abc--2", ""},
                  {"00/-2E.html", ".", ".", ""},
                  {"00/x-2Dy.html", "x-y", "x-y", ""}},
                 {}}),
    testing::CaseName());

TEST(PlanSite, ContentsTopicOfAnIncludeIsIndexHtml) {
  HelpSource source = Read(CrLf({".include intlist.inc", ".topic i00", ".topic i01_1"}),
                           {{"intlist.inc", CrLf({".topic Contents", " {INT 00h:i00}",
                                                  "{Next...:Contents_1}", ".topic Contents_1"})}});
  SitePlan plan = PlanSite(source);
  EXPECT_FALSE(plan.generated_contents);
  // Contents and Contents_1 share a page; i01_1 does not follow i01 and so has its own, which
  // makes three.
  ASSERT_EQ(plan.pages.size(), 3u);
  EXPECT_EQ(plan.pages[0].file, "index.html");
  EXPECT_EQ(plan.pages[0].folder, kRootFolder);
  EXPECT_EQ(plan.pages[1].file, "00/i00.html");
  const Target* part = FindTarget(plan, "Contents_1");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(Href(plan, 0, *part), "../index.html#p1");
  EXPECT_EQ(Href(plan, kRootFolder, *FindTarget(plan, "i00")), "00/i00.html");
}

// Without includes the first topic is an ordinary page, and index.html is
// made: a help source whose includes are missing gets a contents page.
TEST(PlanSite, WithoutIncludesTheContentsAreGenerated) {
  // The include is not supplied, yet Read expects kOk, so a missing include must not fail the
  // read.
  HelpSource source = Read(CrLf({".include intlist.inc", ".topic i00"}));
  SitePlan plan = PlanSite(source);
  EXPECT_TRUE(plan.generated_contents);
  EXPECT_EQ(plan.pages[0].file, "00/i00.html");
}

TEST(PlanSite, FoldersOfAtMostTheirSizeInSourceOrder) {
  std::vector<std::string> lines;
  // Two full folders and one page more, so that the last page is alone in a third. The names have
  // no part number, so no pages are joined.
  for (uint32_t i = 0; i < 2 * kPagesPerFolder + 1; ++i) lines.push_back(".topic P" + std::to_string(i));
  HelpSource source = Read(CrLf(lines));
  SitePlan plan = PlanSite(source);
  EXPECT_EQ(plan.folders, (std::vector<std::string>{"00", "01", "02"}));
  // The folder changes exactly at the limit: page kPagesPerFolder - 1 is still in "00", and the
  // next one opens "01".
  EXPECT_EQ(plan.pages[kPagesPerFolder - 1].file, "00/P" + std::to_string(kPagesPerFolder - 1) + ".html");
  EXPECT_EQ(plan.pages[kPagesPerFolder].file, "01/P" + std::to_string(kPagesPerFolder) + ".html");
  EXPECT_EQ(plan.pages.back().folder, 2u);
  // Across folders the way goes through the root.
  EXPECT_EQ(Href(plan, 0, Target{static_cast<uint32_t>(kPagesPerFolder), 0}),
            "../01/P" + std::to_string(kPagesPerFolder) + ".html");
}

TEST(PlanSite, ANameDefinedTwiceLeadsToTheFirst) {
  HelpSource source = Read(CrLf({".topic A", " first", ".topic B, A", " second"}));
  SitePlan plan = PlanSite(source);
  EXPECT_EQ(FindTarget(plan, "A")->page, 0u);
  EXPECT_EQ(FindTarget(plan, "B")->page, 1u);
  EXPECT_EQ(plan.warnings, (std::vector<std::string>{
                               "help.src:3: topic 'A' defined again (first at help.src:1): its "
                               "links go to the first"}));
}

// Both names are equal up to the cut at 100 characters, so the suffix alone tells the files apart.
// The first already gets "--2", although no page has the bare name.
TEST(PlanSite, LongNamesAreCutAndStayUnique) {
  std::string long_name(300, 'x');
  HelpSource source = Read(CrLf({".topic " + long_name, ".topic " + long_name + "y"}));
  SitePlan plan = PlanSite(source);
  EXPECT_EQ(plan.pages[0].file, "00/" + std::string(100, 'x') + "--2.html");
  EXPECT_EQ(plan.pages[1].file, "00/" + std::string(100, 'x') + "--3.html");
}

}  // namespace
}  // namespace helphtml
