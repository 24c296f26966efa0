#include "helphtml.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace helphtml {
namespace {

using testing::CrLf;
using testing::TempDir;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome RunProgram(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  int code = RunHelphtml(arguments, out, err);
  return {code, out.str(), err.str()};
}

const std::string kUsage =
    "usage: helphtml HELPSOURCE OUTDIR\n"
    "Makes the help source (with the include files beside it) into a static HTML site\n"
    "in the folder OUTDIR; open OUTDIR/index.html in a browser.\n";

TEST(Helphtml, CommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string out, err;
  };
  for (const Case& c : std::vector<Case>{
           {{}, kExitUsage, "", kUsage},
           {{"help.src"}, kExitUsage, "", kUsage},
           {{"help.src", "site", "more"}, kExitUsage, "", kUsage},
           {{"help.src", ""}, kExitUsage, "", kUsage},
           {{"-x", "help.src", "site"}, kExitUsage, "", "helphtml: unknown option -x\n" + kUsage},
           {{"--help"}, kExitSiteWritten, kUsage, ""},
           {{"--", "-h", "site"}, kExitBadSource, "",
            "helphtml: cannot read -h: No such file or directory\n"},
       }) {
    Outcome outcome = RunProgram(c.arguments);
    EXPECT_EQ(outcome.code, c.code) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.out, c.out) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.err, c.err) << ::testing::PrintToString(c.arguments);
  }
}

TEST(Helphtml, NotAHelpSourceWritesNothing) {
  TempDir dir;
  testing::WriteFile(dir.File("list.lst"), CrLf({"--------D-214C----", "INT 21 - END"}));
  Outcome outcome = RunProgram({dir.File("list.lst"), dir.File("site")});
  EXPECT_EQ(outcome.code, kExitBadSource);
  EXPECT_EQ(outcome.err, "helphtml: " + dir.File("list.lst") +
                             ": not a help source: line 1 is text before the first .topic line\n");
  EXPECT_FALSE(testing::Exists(dir.File("site")));

  Outcome missing = RunProgram({dir.File("none.src"), dir.File("site")});
  EXPECT_EQ(missing.code, kExitBadSource);
  EXPECT_EQ(missing.err, "helphtml: cannot read " + dir.File("none.src") +
                             ": No such file or directory\n");
}

TEST(Helphtml, WarningsAndSummary) {
  TempDir dir;
  testing::WriteFile(dir.File("help.src"),
                     CrLf({".include intlist.inc", ".topic i21", "", " {INT 21h:T0000} - X",
                           " {INT 21h  AH=01:T0001} - Y", ".topic T0000", " {a:T0007}", ".topic i21"}));
  Outcome outcome = RunProgram({dir.File("help.src"), dir.File("site/")});
  EXPECT_EQ(outcome.code, kExitSiteWritten);
  std::string src = dir.File("help.src");
  EXPECT_EQ(outcome.err,
            "helphtml: " + src + ":1: include file 'intlist.inc' not found beside " + src +
                " (No such file or directory): the site is made without it\n"
                "helphtml: " + src + ":8: topic 'i21' defined again (first at " + src +
                ":2): its links go to the first\n"
                "helphtml: " + src + ":5: link to missing topic 'T0001' shown as text\n"
                "helphtml: " + src + ":7: link to missing topic 'T0007' shown as text\n"
                "helphtml: warning: 2 links lead to topics that are not there; shown as text\n");
  EXPECT_EQ(outcome.out, "helphtml: 3 topics, 3 pages, 8 files in " + dir.File("site") + "; open " +
                             dir.File("site") + "/index.html\n");
  EXPECT_TRUE(testing::Exists(dir.File("site/00/i21--2.html")));
}

class Outdir : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(dir.File("help.src"), CrLf({".topic i00", "", " {INT 00h:T0000} x",
                                                   ".topic T0000", " text"}));
  }
  Outcome Write(const std::string& outdir) { return RunProgram({dir.File("help.src"), outdir}); }
  TempDir dir;
};

TEST_F(Outdir, ParentMustExist) {
  Outcome outcome = Write(dir.File("no/site"));
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_EQ(outcome.err, "helphtml: cannot make the site's folder " + dir.File("no/site") +
                             ": No such file or directory\n");
  EXPECT_FALSE(testing::Exists(dir.File("no")));
}

TEST_F(Outdir, MustBeAFolder) {
  testing::WriteFile(dir.File("file"), "x");
  Outcome outcome = Write(dir.File("file"));
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_EQ(outcome.err, "helphtml: cannot make the site's folder " + dir.File("file") +
                             ": Not a directory\n");
  EXPECT_EQ(testing::ReadFile(dir.File("file")), "x");
}

TEST_F(Outdir, FolderThatCannotBeWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ::mkdir(dir.File("site").c_str(), 0555);
  Outcome outcome = Write(dir.File("site"));
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_NE(outcome.err.find("Permission denied"), std::string::npos) << outcome.err;
}

// A write that fails half-way (here: at the file size limit) ends the run.
TEST_F(Outdir, WriteThatFails) {
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  Outcome outcome = Write(dir.File("site"));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_NE(outcome.err.find(": File too large\n"), std::string::npos) << outcome.err;
}

// A folder of the site that is a symbolic link to a folder elsewhere is not
// written through.
TEST_F(Outdir, LinkedFolderIsNotFollowed) {
  ::mkdir(dir.File("site").c_str(), 0777);
  ::mkdir(dir.File("elsewhere").c_str(), 0777);
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("site/00").c_str()), 0);
  Outcome outcome = Write(dir.File("site"));
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_EQ(outcome.err, "helphtml: cannot write into " + dir.File("site") +
                             "/00, which is not a folder: Not a directory\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("elsewhere")));
}

// Files of the site that are links to files elsewhere are replaced; the files
// they lead to stay as they were.
TEST_F(Outdir, LinkedFilesAreReplacedNotWrittenThrough) {
  ::mkdir(dir.File("site").c_str(), 0777);
  ::mkdir(dir.File("site/00").c_str(), 0777);
  testing::WriteFile(dir.File("soft"), "soft");
  testing::WriteFile(dir.File("hard"), "hard");
  ASSERT_EQ(::symlink(dir.File("soft").c_str(), dir.File("site/index.html").c_str()), 0);
  ASSERT_EQ(::link(dir.File("hard").c_str(), dir.File("site/00/T0000.html").c_str()), 0);
  Outcome outcome = Write(dir.File("site"));
  ASSERT_EQ(outcome.code, kExitSiteWritten) << outcome.err;
  EXPECT_EQ(testing::ReadFile(dir.File("soft")), "soft");
  EXPECT_EQ(testing::ReadFile(dir.File("hard")), "hard");
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(dir.File("site/index.html"))));
  EXPECT_NE(testing::ReadFile(dir.File("site/00/T0000.html")).find("<pre> text</pre>"),
            std::string::npos);
}

TEST_F(Outdir, AFileOfTheSiteThatIsAFolder) {
  ::mkdir(dir.File("site").c_str(), 0777);
  ::mkdir(dir.File("site/search.html").c_str(), 0777);
  Outcome outcome = Write(dir.File("site"));
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_EQ(outcome.err, "helphtml: cannot write " + dir.File("site") +
                             "/search.html: Is a directory\n");
}

}  // namespace
}  // namespace helphtml
