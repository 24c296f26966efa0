/*
 * Tests the checker itself, then uses it on a real site. The first test writes a small site with
 * known faults into a temporary folder and compares the counts and the exact messages. The second
 * builds a site from the sample list and expects no problems at all.
 */
#include "site_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "helphtml.h"
#include "test_util.h"

namespace helphtml {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The checker finds what it is there for.
TEST(CheckSite, FindsEveryKindOfBrokenReference) {
  TempDir dir;
  ::mkdir(dir.File("00").c_str(), 0777);
  WriteFile(dir.File("index.html"),
            "<a href=\"00/a.html\">a</a> <a href=\"00/a.html#p1\">part</a>"
            " <a href=\"00/a.html#p2\">no part</a> <a href=\"00/b.html\">no file</a>"
            " <a href=\"https://example.org/x.html\">away</a> <script src=\"//cdn/x.js\"></script>"
            " <link href=\"/style.css\"> <form action=\"search.html\"></form>");
  WriteFile(dir.File("search.html"), "<a href=\"index.html?q=x\">x</a> <a href=\"#top\">top</a>");
  WriteFile(dir.File("00/a.html"), "<pre id=\"p1\"></pre> <a href=\"../../up.html\">up</a>");
  // The checker looks for entries at the start of a line, so the line breaks matter here. 00/a
  // exists and 00/c does not.
  WriteFile(dir.File("search-index.js"), "var helphtmlPages = [\n[\"00/a\",\"A\",\"\"],\n"
                                          "[\"00/c\",\"C\",\"\"],\n];\n");
  testing::SiteCheck check = testing::CheckSite(dir.Path());
  EXPECT_EQ(check.pages, 3);
  // Eight in index.html, two in search.html, one in 00/a.html and the two entries of the search
  // index; five of the 13 are good.
  EXPECT_EQ(check.references, 13);
  // Sorted by bytes: '/' comes before '0', and '0' before 'h'.
  EXPECT_EQ(check.problems,
            (std::vector<std::string>{
                "00/a.html: '../../up.html' leads outside the site",
                "index.html: '//cdn/x.js' leads outside the site",
                "index.html: '/style.css' leads outside the site",
                "index.html: '00/a.html#p2': no id 'p2' in 00/a.html",
                "index.html: '00/b.html': no such file",
                "index.html: 'https://example.org/x.html' leads outside the site",
                "search-index.js: '00/c.html': no such page",
                "search.html: '#top': no id 'top' in search.html",
            }));
}

// The sample list, through the converter and helphtml: a site whose every
// reference leads to a page and part of it.
TEST(CheckSite, TheSamplesSite) {
  TempDir dir;
  testing::RunResult converted =
      testing::Run(VECTHELP_BIN, {HELPHTML_SAMPLE_LIST, dir.File("sample.src")});
  ASSERT_EQ(converted.exit_code, 0);
  std::ostringstream out, err;
  ASSERT_EQ(RunHelphtml({dir.File("sample.src"), dir.File("site")}, out, err), kExitSiteWritten)
      << err.str();
  testing::SiteCheck check = testing::CheckSite(dir.File("site"));
  EXPECT_EQ(check.problems, std::vector<std::string>{});
  // An empty site would have no problems either, so these lower bounds show that pages and
  // references were really found.
  EXPECT_GT(check.pages, 300);
  EXPECT_GT(check.references, 1000);  // not to the interrupt pages without entries
}

}  // namespace
}  // namespace helphtml
