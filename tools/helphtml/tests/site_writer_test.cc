/*
 * Builds small help sources in memory and compares what is made of them: page bodies, the contents
 * page, the search index script and whole sites on disk. Site reads a source and then plans its
 * pages, and the tests hand its source and plan together to the function under test. The early
 * tests compare returned text and touch no disk. The later ones write into a TempDir and compare
 * names and bytes, both in a new folder and over one that already holds files.
 */
#include "site_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "site_check.h"
#include "test_util.h"

namespace helphtml {
namespace {

using testing::CrLf;

// A help source read from memory together with its plan. The plan is made from source after the
// read result has been moved into it, so the two belong together and must be passed on as a pair.
struct Site {
  explicit Site(const std::string& main, const std::map<std::string, std::string>& includes = {}) {
    // The main text is stored last under help.src, the name the reader is asked for and the one
    // that shows up in reports of missing links. An include of that same name would be
    // overwritten.
    std::map<std::string, std::string> files = includes;
    files["help.src"] = main;
    ReadResult result = ReadHelpSource("help.src", testing::FilesInMemory(files));
    // EXPECT and not ASSERT, because ASSERT returns from the function and that does not compile in
    // a constructor. A source that fails to read marks the test as failed, and planning still goes
    // on with whatever was returned.
    EXPECT_EQ(result.status, ReadStatus::kOk) << result.message;
    source = std::move(result.source);
    plan = PlanSite(source);
  }
  // What stands between the page's heading and its end.
  std::string Body(uint32_t page, std::vector<MissingLink>* missing = nullptr) {
    // Takes the missing links when the caller passes no list, since PageHtml needs one to write to
    // in either case.
    std::vector<MissingLink> links;
    std::string html = PageHtml(source, plan, page, missing ? *missing : links);
    size_t h1 = html.find("<h1>");
    size_t end = html.find("</body>");
    // When either mark is absent the whole page is returned, so that the failed comparison prints
    // what was really made.
    return h1 == std::string::npos || end == std::string::npos ? html : html.substr(h1, end - h1);
  }
  HelpSource source;
  SitePlan plan;
};

// One source and the exact body expected for one of its pages. The page number counts from 0, and
// name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct PageCase {
  const char* name;
  std::string source;
  uint32_t page;
  std::string body;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of PageCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageTest, Body) { EXPECT_EQ(Site(GetParam().source).Body(GetParam().page), GetParam().body); }

// Bodies are compared byte for byte, so spaces and line ends in the expected text count. In
// HeadingEscaped the literal is split after \xF3 because a hex escape takes every hex digit that
// follows, and the c would otherwise become part of it. That case expects the bytes F3, F2, F7 and
// C4 to come out as an opening brace, a closing brace, a colon and U+2500. MergedParts has no
// title line, so its heading is the first text line, which also stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageTest,
    ::testing::Values(
        // The title line is the heading and not text; the key line is a comment.
        PageCase{"EntryWithTitle",
                 CrLf({".topic T0000", ";44I21AH4C:1", "{INT 21h  AH=4C:Color_2}",
                       " INT 21 - END", "         AH = 4Ch", " See: {AH=31h:T0001}", ".topic T0001", " b"}),
                 0,
                 "<h1>INT 21h  AH=4C</h1>\n<pre> INT 21 - END\n         AH = 4Ch\n"
                 " See: <a href=\"T0001.html\">AH=31h</a></pre>\n"},
        // One block per part, the parts' anchors p1 and p2, no page turns.
        PageCase{"MergedParts",
                 CrLf({".topic T0012", " one", "{Next...:T0012_1}", ".topic T0012_1",
                       "{Previous...:T0012}", " two {back:T0012} {on:T0012_2}", "{Next...:T0012_2}",
                       ".topic T0012_2", "{Previous...:T0012_1}"}),
                 0,
                 "<h1>one</h1>\n<pre> one</pre>\n<pre id=\"p1\"> two <a href=\"T0012.html\">back</a> "
                 "<a href=\"T0012.html#p2\">on</a></pre>\n<pre id=\"p2\"></pre>\n"},
        // A page turn that leads elsewhere is an ordinary link.
        PageCase{"PageTurnToAnotherPage",
                 CrLf({".topic A", " a", "{Next...:B}", ".topic B", " b"}), 0,
                 "<h1>A</h1>\n<pre> a\n<a href=\"B.html\">Next...</a></pre>\n"},
        // The empty line after an index page's header is left out; blank
        // lines within the text stay.
        PageCase{"IndexPage",
                 CrLf({".topic i21", "", " {INT 21h:T0000} - A", "", " {INT 21h  AH=01:T0001} - B",
                       ".topic T0000", " a", ".topic T0001", " b"}),
                 0,
                 "<h1>INT 21h</h1>\n<pre> <a href=\"T0000.html\">INT 21h</a> - A\n\n"
                 " <a href=\"T0001.html\">INT 21h  AH=01</a> - B</pre>\n"},
        // A page that shows nothing but its heading (an interrupt number
        // without entries; its parts' page turns and blank lines do not
        // count) gets no link: its number stands as text.
        PageCase{"NoLinkToAPageThatShowsNothing",
                 CrLf({".topic Contents", " {4B:i4B} {4C:i4C} {4D:i4D}", ".topic i4B", "",
                       " {INT 4Bh:T0000}", ".topic i4C", "", "  ", "{Next...:i4C_1}",
                       ".topic i4C_1", "{Previous...:i4C}", ".topic i4D", "{INT 4Dh:Color_2}",
                       ".topic T0000", " t"}),
                 0, "<h1>Contents</h1>\n<pre> <a href=\"i4B.html\">4B</a> 4C 4D</pre>\n"},
        PageCase{"HeadingEscaped",
                 CrLf({".topic T0000", "{a<b & \xF3" "c\xF2\xF7 \xC4:Color_2}", " x"}), 0,
                 "<h1>a&lt;b &amp; {c}: \u2500</h1>\n<pre> x</pre>\n"}),
    testing::CaseName());

// Calls PageHtml directly because Body cuts off everything before the heading. Topic pages lie one
// folder below the root, which is why the style sheet, the search form and the contents link must
// all start with "../".
TEST(PageHtml, HeadLinksFromTheFolderToTheRoot) {
  Site site(CrLf({".topic T0000", "{INT 21h  AH=4C:Color_2}", " x"}));
  std::vector<MissingLink> missing;
  std::string html = PageHtml(site.source, site.plan, 0, missing);
  EXPECT_NE(html.find("<title>INT 21h  AH=4C</title>"), std::string::npos);
  EXPECT_NE(html.find("<link rel=\"stylesheet\" href=\"../style.css\">"), std::string::npos);
  EXPECT_NE(html.find("action=\"../search.html\""), std::string::npos);
  EXPECT_NE(html.find("<a href=\"../index.html\">Contents</a>"), std::string::npos);
  EXPECT_NE(html.find("<input id=\"q\" type=\"search\" name=\"q\""), std::string::npos);
}

TEST(PageHtml, MissingLinksAreCountedWithTheirLines) {
  Site site(CrLf({".topic A", " {x:T0999}", " {y:B} {z:C}"}));
  std::vector<MissingLink> missing;
  site.Body(0, &missing);
  // ASSERT, since the lines below index into the list and must not run when it is shorter.
  ASSERT_EQ(missing.size(), 3u);
  EXPECT_EQ(missing[0].target, "T0999");
  // The line of a missing link is an index into source.lines, not the number a reader would count.
  // The entry found there holds that number, counted from 1: the .topic line is 1, so the link to
  // T0999 is on 2 and the links to B and C are both on 3.
  EXPECT_EQ(site.source.lines[static_cast<size_t>(missing[0].line)].number, 2u);
  EXPECT_EQ(missing[2].target, "C");
  EXPECT_EQ(site.source.lines[static_cast<size_t>(missing[2].line)].number, 3u);
}

// Covers three kinds of index page in one source. i00 has a link and shows the count 1, i01 has
// nothing and stands as plain text, and i02 has text but no link, so it is faded and still linked.
// T0000 has no text of its own here, yet the link to it is counted.
TEST(ContentsHtml, InterruptCategoryAndClassPagesWithTheirLinks) {
  Site site(CrLf({".topic i00", "", " {INT 00h:T0000} x", ".topic i01", "", ".topic i02", "",
                  " reserved", ".topic ct_AA", "",
                  " {INT 00h:T0000} x", ".topic Tables, cl_T", "", ".topic T0000"}));
  std::string html = ContentsHtml(site.source, site.plan);
  EXPECT_NE(html.find("<h1>Contents</h1>"), std::string::npos);
  EXPECT_NE(html.find("<h2>Interrupts</h2>\n<ul class=\"grid\">\n"
                      "<li><a href=\"00/i00.html\">INT 00h</a> <span class=\"count\">1</span></li>\n"
                      "<li class=\"empty\">INT 01h</li>\n"
                      // Text without links: faded, but there to be read.
                      "<li class=\"empty\"><a href=\"00/i02.html\">INT 02h</a></li>\n</ul>\n"),
            std::string::npos)
      << html;
  // The heading of ct_AA is expected as "Category A", made from the topic name because the page
  // has no title line.
  EXPECT_NE(html.find("<h2>Categories</h2>\n<ul class=\"grid\">\n"
                      "<li><a href=\"00/ct_AA.html\">Category A</a> <span class=\"count\">1</span>"),
            std::string::npos);
  // The topic has two names, and the list shows the first one while cl_T puts it under Lists. It
  // has no text, so it gets no link.
  EXPECT_NE(html.find("<h2>Lists</h2>\n<ul class=\"grid\">\n"
                      "<li class=\"empty\">Tables</li>"),
            std::string::npos);
  EXPECT_EQ(html.find("T0000.html"), std::string::npos);  // entries are on the pages above
}

// With no index pages to group by, every topic is listed under Topics by its name. Other is empty
// and so appears without a link, while the link to it still gives Intro the count 1.
TEST(ContentsHtml, EveryPageWhenThereAreNoIndexPages) {
  Site site(CrLf({".topic Intro", " {x:Other}", ".topic Other"}));
  std::string html = ContentsHtml(site.source, site.plan);
  EXPECT_NE(html.find("<h2>Topics</h2>\n<ul class=\"grid\">\n"
                      "<li><a href=\"00/Intro.html\">Intro</a> <span class=\"count\">1</span></li>\n"
                      "<li class=\"empty\">Other</li>\n</ul>\n"),
            std::string::npos)
      << html;
}

TEST(SearchIndexScript, FileHeadingAndFirstLineOfEveryPage) {
  Site site(CrLf({".include contents.inc", ".topic i20", "", ".topic i21", "", " {INT 21h:T0000} - X", ".topic T0000",
                  ";44I21:1", "{INT 21h :Color_2}", "  INT 21 - \"QUOTE\"  \\ \xF3" "x\xF2\xF7",
                  ".topic T0001", " Values for \xC4\xC4\xF7", "  00h none"}),
            {{"contents.inc", CrLf({".topic Contents", " {INT 21h:i21}"})}});
  // The page of INT 20h shows nothing and is not there to be found.
  EXPECT_EQ(SearchIndexScript(site.source, site.plan),
            "// Made by helphtml: every page of the site as [file without .html, heading, first "
            "line].\nvar helphtmlPages = [\n"
            "[\"index\",\"Contents\",\"\"],\n"
            "[\"00/i21\",\"INT 21h\",\"\"],\n"
            "[\"00/T0000\",\"INT 21h\",\"INT 21 - \\\"QUOTE\\\" \\\\ {x}:\"],\n"
            "[\"00/T0001\",\"Values for \\u2500\\u2500\",\"00h none\"],\n"
            "];\n");
}

// The whole site of a source with an include, a long entry in three parts and
// a broken link: the files there are, and every reference leads somewhere.
class WrittenSite : public ::testing::Test {
 protected:
  // The order of these lines fixes the number in the report below: the include line is 1, .topic
  // T0000 is 6 and the line that links to T0999 is 10.
  static std::string Source() {
    std::vector<std::string> lines = {".include contents.inc", ".topic i21", "",
                                      " {INT 21h  AH=4C:T0000} - END",
                                      " {INT 21h  AH=4D:T0001} - CODE"};
    lines.insert(lines.end(), {".topic T0000", ";44I21AH4C:1", "{INT 21h  AH=4C:Color_2}",
                               " INT 21 - END", " See: {AH=4Dh:T0001}, {more:T0000_2}, {gone:T0999}"});
    // Each round first closes the part before it with a Next line and then opens its own topic.
    // For part 2 that puts {Next...:T0000_2} at the end of T0000_1, and T0000_2 starts with a way
    // back to T0000_1. Both ends of each page turn are needed for the parts to form one chain.
    for (int part = 1; part <= 2; ++part) {
      lines.push_back("{Next...:T0000_" + std::to_string(part) + "}");
      lines.push_back(".topic T0000_" + std::to_string(part));
      lines.push_back(part == 1 ? "{Previous...:T0000}" : "{Previous...:T0000_1}");
      lines.push_back(" part " + std::to_string(part) + " {top:T0000}");
    }
    lines.insert(lines.end(), {".topic T0001", ";44I21AH4D:9", "{INT 21h  AH=4D:Color_2}",
                               " INT 21 - CODE \xC9\xCD\xBB"});
    return CrLf(lines);
  }
  // Links to T0000_1, a later part of a merged entry, so that the contents page must point to an
  // anchor within T0000.html and not to a file of its own.
  static std::map<std::string, std::string> Includes() {
    return {{"contents.inc", CrLf({".topic Contents", "{Interrupt list:Color_2}",
                                   " {Interrupt 21h:i21}", " {The end of a program:T0000_1}"})}};
  }
};

TEST_F(WrittenSite, FilesAndReferences) {
  Site site(Source(), Includes());
  testing::TempDir dir;
  std::string out = dir.File("site");
  WriteReport report = WriteSite(site.source, site.plan, out);
  ASSERT_TRUE(report.ok) << report.message;
  // The marker file is not counted in the report: 8 files here, but 9 names in the folder listing
  // below.
  EXPECT_EQ(report.files, 8u);
  EXPECT_EQ(report.missing_links, 1);
  EXPECT_EQ(report.missing, (std::vector<std::string>{
                                "help.src:10: link to missing topic 'T0999' shown as text"}));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(out).string());
  // Directory iterators give entries in no fixed order, so the names are sorted before comparing.
  // Sorting by byte puts the dot of the marker before the digits of the folder 00.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".helphtml-site", "00/T0000.html", "00/T0001.html", "00/i21.html",
                                             "index.html", "search-index.js", "search.html",
                                             "search.js", "style.css"}));
  std::string index = testing::ReadFile(out + "/index.html");
  EXPECT_NE(index.find("<h1>Interrupt list</h1>"), std::string::npos);
  EXPECT_NE(index.find("<a href=\"00/T0000.html#p1\">The end of a program</a>"), std::string::npos);

  testing::SiteCheck check = testing::CheckSite(out);
  EXPECT_EQ(check.problems, std::vector<std::string>{});
  // The five .html files: index, search and the three in folder 00. T0000_1 and T0000_2 are parts
  // of T0000.html and add none.
  EXPECT_EQ(check.pages, 5);
  EXPECT_GT(check.references, 20);
}

// The files of the site at root, by path, with their bytes.
std::map<std::string, std::string> AllFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).string()] = testing::ReadFile(entry.path());
  return files;
}

// The entries of a folder's parent, so that nothing left beside it goes unseen.
std::vector<std::string> Beside(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes count topics, each with one link that leads nowhere. Names are hexadecimal, T0000 to T02BB
// for 700 topics, while link targets are T followed by 1000 + i in decimal. The first target,
// T1000, would exist only from 4097 topics on, so below that the number of missing links equals
// count.
Site Topics(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "T%04X", i);
    lines.push_back(std::string(".topic ") + name);
    lines.push_back(" text of " + std::string(name) + " {next:T" + std::to_string(1000 + i) + "}");
  }
  return Site(CrLf(lines));
}

// A site written over an earlier, larger one is the new site alone, byte for
// byte what it is in a new folder; nothing is left beside it.
TEST(WriteSite, ReplacesAnEarlierLargerSiteWhole) {
  Site large = Topics(700), small = Topics(3);
  // The earlier site has to fill several folders, or the test would not show that files in folders
  // the small site does not use are removed as well.
  ASSERT_EQ(large.plan.folders.size(), 3u);
  testing::TempDir dir;
  ASSERT_TRUE(WriteSite(large.source, large.plan, dir.File("site")).ok);
  EXPECT_EQ(AllFiles(dir.File("site")).size(), 706u);  // 705 and the marker
  WriteReport again = WriteSite(small.source, small.plan, dir.File("site"));
  ASSERT_TRUE(again.ok) << again.message;
  EXPECT_EQ(again.missing_links, 3);
  ASSERT_TRUE(WriteSite(small.source, small.plan, dir.File("fresh")).ok);
  auto files = AllFiles(dir.File("site"));
  // Three topic pages, the five files found in every site of these tests (index, search page, two
  // scripts, style sheet) and the marker. The large site adds up the same way: 700 + 5 + 1 = 706.
  EXPECT_EQ(files.size(), 9u);
  // EXPECT_TRUE on the comparison keeps a failure from printing the bytes of both sites.
  EXPECT_TRUE(files == AllFiles(dir.File("fresh")));
  EXPECT_EQ(files.count(std::string(kSiteMarker)), 1u);
  EXPECT_EQ(Beside(dir.File("site")), (std::vector<std::string>{"fresh", "site"}));
}

// A folder that is not empty and has no marker is someone else's: refused,
// and left as it was.
TEST(WriteSite, RefusesAForeignFolder) {
  Site site = Topics(3);
  testing::TempDir dir;
  ::mkdir(dir.File("site").c_str(), 0777);
  // This one file without a marker is what makes the folder foreign. WriteFile throws if the
  // folder could not be made, so the test cannot go on without it.
  testing::WriteFile(dir.File("site/notes.txt"), "mine");
  WriteReport report = WriteSite(site.source, site.plan, dir.File("site"));
  EXPECT_FALSE(report.ok);
  EXPECT_TRUE(report.foreign);
  EXPECT_EQ(report.message, dir.File("site") +
                                " is not empty and is not a site that helphtml made: nothing "
                                "written (name a new or empty folder, or remove this one)");
  // The refusal has to come before anything is written: the old file keeps its bytes, no new file
  // joins it, and the check of the parent shows that no working folder stays behind.
  EXPECT_EQ(AllFiles(dir.File("site")),
            (std::map<std::string, std::string>{{"notes.txt", "mine"}}));
  EXPECT_EQ(Beside(dir.File("site")), (std::vector<std::string>{"site"}));

  // An empty folder takes the site.
  ::mkdir(dir.File("empty").c_str(), 0777);
  // A missing marker alone is no reason to refuse; it matters only when the folder has something
  // in it.
  EXPECT_TRUE(WriteSite(site.source, site.plan, dir.File("empty")).ok);
  EXPECT_EQ(AllFiles(dir.File("empty")).size(), 9u);
}
}  // namespace
}  // namespace helphtml
