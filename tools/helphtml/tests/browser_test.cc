// The sample's site in a real browser: headless Chromium opens the pages,
// runs the search script and hands back the page as it then stands
// (--dump-dom). Skipped when Chromium is not installed; .ci/run installs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helphtml.h"
#include "test_util.h"

namespace helphtml {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The browser: HELPHTML_CHROMIUM when set, else chromium (or
// chromium-browser) on the PATH; empty when there is none.
std::string FindChromium() {
  if (const char* set = std::getenv("HELPHTML_CHROMIUM"); set && *set) return set;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

struct Link {
  std::string href;
  std::string text;
};

// The links of a page's HTML with plain text, in order.
std::vector<Link> LinksOf(const std::string& html) {
  static const std::regex kLink(R"re(<a href="([^"]*)"[^>]*>([^<]*)</a>)re");
  std::vector<Link> links;
  for (std::sregex_iterator m(html.begin(), html.end(), kLink), end; m != end; ++m)
    links.push_back({(*m)[1].str(), (*m)[2].str()});
  return links;
}

// What stands between the element with this id and the end of the element.
std::string Element(const std::string& html, const std::string& tag, const std::string& id) {
  std::string open = "<" + tag + " id=\"" + id + "\">";
  size_t begin = html.find(open);
  if (begin == std::string::npos) return {};
  begin += open.size();
  size_t end = html.find("</" + tag + ">", begin);
  return html.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

class Browser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    chromium_ = new std::string(FindChromium());
    if (chromium_->empty()) return;
    dir_ = new TempDir();
    testing::RunResult converted =
        testing::Run(VECTHELP_BIN, {HELPHTML_SAMPLE_LIST, dir_->File("sample.src")});
    ASSERT_EQ(converted.exit_code, 0);
    std::ostringstream out, err;
    ASSERT_EQ(RunHelphtml({dir_->File("sample.src"), dir_->File("site")}, out, err),
              kExitSiteWritten)
        << err.str();
    // The same with the include files beside it: the contents page is then
    // the one of intlist.inc.
    fs::create_directory(dir_->File("inc"));
    fs::copy_file(dir_->File("sample.src"), dir_->File("inc/sample.src"));
    for (const char* name : {"intlist.inc", "categor.inc"})
      fs::copy_file(std::string(HELPHTML_SHARE) + "/" + name, dir_->File("inc/") + name);
    ASSERT_EQ(RunHelphtml({dir_->File("inc/sample.src"), dir_->File("inc/site")}, out, err),
              kExitSiteWritten)
        << err.str();
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete chromium_;
    dir_ = nullptr;
    chromium_ = nullptr;
  }
  void SetUp() override {
    if (chromium_->empty())
      GTEST_SKIP() << "chromium is not installed (apt-get install chromium, or set "
                      "HELPHTML_CHROMIUM to the browser)";
  }

  static std::string Site() { return dir_->File("site"); }

  // The page at path (under the site) with query, as the browser shows it
  // once its scripts have run.
  // The site made with the include files, as a path from Site().
  static std::string IncludeSite() { return "../inc/site/"; }

  static std::string Open(const std::string& path, const std::string& query = "",
                          int seconds = 120) {
    TempDir profile;  // a new, empty profile for every page
    std::vector<std::string> arguments = {
        "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile.Path(), "--virtual-time-budget=5000", "--dump-dom",
        "file://" + fs::path(Site() + "/" + path).lexically_normal().string() + query};
    // Chromium's sandbox cannot start as root; only then does it go without.
    if (::geteuid() == 0) arguments.insert(arguments.begin(), "--no-sandbox");
    testing::RunResult shown = testing::Run(*chromium_, arguments, seconds);
    EXPECT_EQ(shown.exit_code, 0) << path << query;
    return shown.out;
  }

  // Follows the link with this text on the page at from: the path it leads
  // to, under the site.
  static std::string Follow(const std::string& from, const std::string& html,
                            const std::string& text) {
    for (const Link& link : LinksOf(html)) {
      if (link.text != text) continue;
      std::string path = link.href.substr(0, link.href.find('#'));
      return fs::path(fs::path(from).parent_path() / path).lexically_normal().string();
    }
    ADD_FAILURE() << "no link '" << text << "' on " << from;
    return {};
  }

  // The texts of the search's result links, after checking each leads to a
  // page whose heading is that text.
  static std::vector<std::string> Results(const std::string& html) {
    std::vector<std::string> texts;
    for (const Link& link : LinksOf(Element(html, "ol", "results"))) {
      std::string page = testing::ReadFile(Site() + "/" + link.href);
      EXPECT_NE(page.find("<h1>" + link.text + "</h1>"), std::string::npos) << link.href;
      texts.push_back(link.text);
    }
    return texts;
  }

  static std::string* chromium_;
  static TempDir* dir_;
};

std::string* Browser::chromium_ = nullptr;
TempDir* Browser::dir_ = nullptr;

TEST_F(Browser, FromTheContentsToAnEntry) {
  std::string contents = Open("index.html");
  ASSERT_NE(contents.find("<h1>Contents</h1>"), std::string::npos) << contents;
  std::string interrupt = Follow("index.html", contents, "INT 21h");
  ASSERT_FALSE(interrupt.empty());
  std::string page = Open(interrupt);
  EXPECT_NE(page.find("<title>INT 21h</title>"), std::string::npos);
  std::string entry = Follow(interrupt, page, "INT 21h  AH=4C");
  ASSERT_FALSE(entry.empty());
  std::string text = Open(entry);
  EXPECT_NE(text.find("<title>INT 21h  AH=4C</title>"), std::string::npos);
  EXPECT_NE(text.find("<h1>INT 21h  AH=4C</h1>"), std::string::npos);
  EXPECT_NE(text.find(" INT 21 - ORNIS 1+ - END PROGRAM WITH RETURN CODE\n         AH = 4Ch\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{AL} = code, {AH} = reason"), std::string::npos);  // the list's braces
  EXPECT_NE(text.find("MEM 0040h:0017h</a>"), std::string::npos);        // 0xF7 as ":"
  // From the entry on to a table, whose frame is drawn in code page 437.
  std::string table = Open(Follow(entry, text, "#0001"));
  EXPECT_NE(table.find("<h1>Values for display mode</h1>"), std::string::npos);
  EXPECT_NE(table.find("\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510"),
            std::string::npos);
}

TEST_F(Browser, SearchFromTheAddress) {
  struct Case {
    std::string query;  // as it stands in the address
    std::vector<std::string> results;
    std::string status;
  };
  for (const Case& c : std::vector<Case>{
           {"INT%2021%2FAH%3D4B", {"INT 21h  AX=4B00"}, "1 topic."},
           {"int+10h+ah%3D1fh", {"INT 10h  AH=1F BL=10", "INT 10h  AH=1F BL=11"}, "2 topics."},
           {"21%2FAX%3D4B00", {"INT 21h  AX=4B00"}, "1 topic."},
           // A number alone is looked for as text, in titles and first lines;
           // the page of INT 4Bh shows nothing and is not found.
           {"4B", {"INT 21h  AX=4B00"}, "1 topic."},
           {"palette+levels", {"INT 10h  AH=1F BL=10", "INT 10h  AH=1F BL=11"}, "2 topics."},
           // The contents of the list's tables name the display modes in their first line.
           {"display+mode",
            {"Values for display mode", "INT 10h  AH=00", "INT 10h  AH=0F", "MEM 0040h:0049h",
             "Tables of this sample list"},
            "5 topics."},
           {"no+such+words", {}, "No topic matches."},
           // The page of INT 4Ch shows nothing (the list has no entry for it)
           // and is not found.
           {"4C", {"INT 21h  AH=4C"}, "1 topic."},
       }) {
    std::string html = Open("search.html", "?q=" + c.query);
    EXPECT_EQ(Results(html), c.results) << c.query;
    EXPECT_EQ(Element(html, "p", "status"), c.status) << c.query;
  }
}

// A query made to make a matcher that backtracks try every way of splitting
// it is answered like any other. The browser is given far less time than such
// a matcher takes (some minutes), and far more than a scan needs.
TEST_F(Browser, HostileQueryIsAnswered) {
  std::string query = "21";
  for (int i = 0; i < 20; ++i) query += "+AX%3D+";
  query += "!";
  std::string html = Open("search.html", "?q=" + query, 30);
  EXPECT_EQ(Element(html, "p", "status"), "No topic matches.") << html.substr(0, 200);
}

// The contents page of intlist.inc leads only to interrupt pages that have
// entries; the numbers without stand as text.
TEST_F(Browser, ContentsLinksOnlyInterruptsWithEntries) {
  std::string contents = Open(IncludeSite() + "index.html");
  std::set<std::string> numbers;
  for (const Link& link : LinksOf(contents)) {
    if (link.href.size() != 11 || link.href.compare(3, 1, "i") != 0) continue;  // "00/iNN.html"
    numbers.insert(link.text);
    std::string page = testing::ReadFile(Site() + "/" + IncludeSite() + link.href);
    EXPECT_NE(page.find("<pre> <a href="), std::string::npos) << link.href << " shows nothing";
  }
  EXPECT_EQ(numbers.count("21"), 1u);
  EXPECT_EQ(numbers.count("4C"), 0u);
  EXPECT_NE(contents.find(" 4B 4C 4D "), std::string::npos);
  EXPECT_TRUE(fs::exists(Site() + "/" + IncludeSite() + "00/i4C.html"));
}

// Typing: the results follow what stands in the box.
TEST_F(Browser, SearchAsYouType) {
  std::string page = testing::ReadFile(Site() + "/search.html");
  std::string typing =
      "<script>var box = document.getElementById('q'); box.value = 'keyboard';"
      " box.dispatchEvent(new Event('input'));</script>\n</body>";
  page.replace(page.find("</body>"), 7, typing);
  testing::WriteFile(Site() + "/typed.html", page);
  std::string html = Open("typed.html");
  EXPECT_EQ(Results(html),
            (std::vector<std::string>{"Bitfields for keyboard shift state (Table 0006)",
                                      "Bitfields for keyboard controller status (Table 0007)",
                                      "INT 16h  AH=00", "INT 16h  AH=01", "MEM 0040h:0017h",
                                      "MEM 0040h:0018h", "PORT 0060h", "PORT 0060h - 0064h"}));
  EXPECT_EQ(Element(html, "p", "status"), "8 topics.");
}

}  // namespace
}  // namespace helphtml
