/*
 * Runs the program as a user would and checks exit codes, messages and what is left on disk. Most
 * tests call the program's entry function inside the test process, with string streams for its
 * output. The fault cases start the built program as a child process instead, because signals,
 * memory limits and a closed output belong to a process. Throughout, a run that fails must leave
 * an earlier site or a stranger's folder as it was, with no half-made folder beside it. Each test
 * works in a temporary folder of its own.
 */
#include "helphtml.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace helphtml {
namespace {

using testing::CrLf;
using testing::TempDir;

// What a run inside the test process gives back: the exit code and all it wrote to its two
// streams.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Because no process is started, limits and signal settings of the test process hold for the
// program too; WriteThatFailsLeavesTheOldSite depends on that.
Outcome RunProgram(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  int code = RunHelphtml(arguments, out, err);
  return {code, out.str(), err.str()};
}

// Compared to the letter, so a change to the program's usage text must be made here as well. It
// goes to standard error after wrong use and to standard output when asked for with --help.
const std::string kUsage =
    "usage: helphtml HELPSOURCE OUTDIR\n"
    "Makes the help source (with the include files beside it) into a static HTML site\n"
    "in the folder OUTDIR; open OUTDIR/index.html in a browser.\n";

// No help.src is made for these cases. Those that expect the usage text therefore also show that
// the arguments are checked before any file is opened. --version wins even after a file name, and
// after "--" an argument such as "-h" is a file name: the last case gets as far as trying to read
// it.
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
           {{"--version"}, kExitSiteWritten, "helphtml 1.0.0\n", ""},
           {{"help.src", "--version"}, kExitSiteWritten, "helphtml 1.0.0\n", ""},
           {{"--", "-h", "site"}, kExitBadSource, "",
            "helphtml: cannot read -h: No such file or directory\n"},
       }) {
    Outcome outcome = RunProgram(c.arguments);
    EXPECT_EQ(outcome.code, c.code) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.out, c.out) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.err, c.err) << ::testing::PrintToString(c.arguments);
  }
}

// The source is judged before the output folder is made, so neither a file that is no help source
// nor a missing one may leave a "site" folder behind.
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
  // The slash at the end is on purpose: the summary must name the folder without it, and not as
  // "site//index.html".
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
  // The second topic called i21 is not dropped: it has a page under a name of its own, although
  // links go to the first.
  EXPECT_TRUE(testing::Exists(dir.File("site/00/i21--2.html")));
}

// Tests of what may stand at the output path. Each starts with a fresh folder holding only
// help.src.
class Outdir : public ::testing::Test {
 protected:
  // Two topics, the first linking to the second, so a good run gives no warnings and makes a page
  // 00/T0000.html that the tests can look into.
  void SetUp() override {
    testing::WriteFile(dir.File("help.src"), CrLf({".topic i00", "", " {INT 00h:T0000} x",
                                                   ".topic T0000", " text"}));
  }
  // Reads help.src anew each time, so a test can change the file between two calls and see how the
  // second run treats the first one's site.
  Outcome Write(const std::string& outdir) { return RunProgram({dir.File("help.src"), outdir}); }
  TempDir dir;
};

// Only the last folder of the path is made. A mistyped parent is an error and does not grow a new
// tree.
TEST_F(Outdir, ParentMustExist) {
  Outcome outcome = Write(dir.File("no/site"));
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_EQ(outcome.err, "helphtml: cannot make the site's folder " + dir.File("no/site") +
                             ": No such file or directory\n");
  EXPECT_FALSE(testing::Exists(dir.File("no")));
}

// A plain file at the output path is neither replaced nor changed.
TEST_F(Outdir, MustBeAFolder) {
  testing::WriteFile(dir.File("file"), "x");
  Outcome outcome = Write(dir.File("file"));
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_EQ(outcome.err, "helphtml: cannot make the site's folder " + dir.File("file") +
                             ": Not a directory\n");
  EXPECT_EQ(testing::ReadFile(dir.File("file")), "x");
}

// The message names the site's folder as the user gave it, even though it is the parent that
// refuses.
TEST_F(Outdir, ParentThatCannotBeWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ::mkdir(dir.File("ro").c_str(), 0555);
  Outcome outcome = Write(dir.File("ro/site"));
  ::chmod(dir.File("ro").c_str(), 0755);
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  EXPECT_EQ(outcome.err, "helphtml: cannot make the site's folder " + dir.File("ro/site") +
                             ": Permission denied\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("ro")));
}

// The names in a folder, sorted, to see what a run left there.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives names in no set order, and the callers compare with fixed lists.
  // Names that begin with a dot are listed too, so the marker file shows.
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails half-way (here: at the file size limit) ends the run and
// leaves the earlier site as it was, with no new folder beside it.
TEST_F(Outdir, WriteThatFailsLeavesTheOldSite) {
  ASSERT_EQ(Write(dir.File("site")).code, kExitSiteWritten);
  std::string old_index = testing::ReadFile(dir.File("site/index.html"));
  // The second source differs from the first in a line of 200 "y", so any page of the new run that
  // reached the old site can be told by them.
  testing::WriteFile(dir.File("help.src"),
                     CrLf({".topic i00", "", " {INT 00h:T0000} x", ".topic T0000",
                           " " + std::string(200, 'y')}));
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the file size limit sends SIGXFSZ, which by default ends the process, here the test
  // itself. When it is ignored, the write fails with the error "File too large" instead, and the
  // program can report it.
  void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // Only the soft limit is lowered, to 1000 bytes a file. The hard limit stays, since a process
  // without privileges could not raise it again afterwards.
  limit.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The limit covers this one call. It is lifted before the checks, so that it cannot hinder files
  // the test process itself writes.
  Outcome outcome = Write(dir.File("site"));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(outcome.code, kExitCannotWrite);
  // Only the end of the message is checked, so the test does not depend on which file was the
  // first to pass the limit.
  EXPECT_NE(outcome.err.find(": File too large\n"), std::string::npos) << outcome.err;
  EXPECT_EQ(testing::ReadFile(dir.File("site/index.html")), old_index);
  EXPECT_EQ(testing::ReadFile(dir.File("site/00/T0000.html")).find("yyy"), std::string::npos);
  // Looks at the parent folder, because a site built beside the old one and then given up would
  // show there.
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"help.src", "site"}));
}

// A folder of someone else's is refused whatever it holds, and nothing in it
// changes: not its files, nor a folder elsewhere that a link in it leads to.
TEST_F(Outdir, ForeignFolderIsRefused) {
  ::mkdir(dir.File("site").c_str(), 0777);
  ::mkdir(dir.File("elsewhere").c_str(), 0777);
  // The pages go into the subfolder 00, so a program that wrote without asking would pass through
  // this link and leave files in "elsewhere".
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("site/00").c_str()), 0);
  testing::WriteFile(dir.File("site/index.html"), "my own page");
  Outcome outcome = Write(dir.File("site"));
  // This refusal has an exit code of its own, apart from the one for a folder that cannot be
  // written.
  EXPECT_EQ(outcome.code, kExitForeignFolder);
  EXPECT_EQ(outcome.err, "helphtml: " + dir.File("site") +
                             " is not empty and is not a site that helphtml made: nothing written "
                             "(name a new or empty folder, or remove this one)\n");
  EXPECT_EQ(testing::ReadFile(dir.File("site/index.html")), "my own page");
  // Even the names must be unchanged: no marker may be added that would make the folder pass for a
  // site on the next run.
  EXPECT_EQ(Names(dir.File("site")), (std::vector<std::string>{"00", "index.html"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("elsewhere")));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"elsewhere", "help.src", "site"}));
}

// An earlier site of helphtml's is replaced whole: links in it are removed,
// not followed, so the files they lead to stay as they were; a file of the
// site's that is now a folder is no obstacle.
TEST_F(Outdir, OldSiteIsReplacedWithoutFollowingItsLinks) {
  ASSERT_EQ(Write(dir.File("site")).code, kExitSiteWritten);
  // The marker file is how the program's own sites can be told from other folders; the foreign
  // folder in the test above has none.
  ASSERT_TRUE(testing::Exists(dir.File("site/.helphtml-site")));
  testing::WriteFile(dir.File("soft"), "soft");
  testing::WriteFile(dir.File("hard"), "hard");
  ::mkdir(dir.File("elsewhere").c_str(), 0777);
  testing::WriteFile(dir.File("elsewhere/keep"), "keep");
  // The names must be free first, as making a link fails where a file already stands.
  std::filesystem::remove(dir.File("site/index.html"));
  std::filesystem::remove(dir.File("site/00/T0000.html"));
  std::filesystem::remove(dir.File("site/search.html"));
  ASSERT_EQ(::symlink(dir.File("soft").c_str(), dir.File("site/index.html").c_str()), 0);
  // A hard link shares its contents with the file "hard", so opening the page and writing over it
  // in place would change that file too. It stays as it was only when the page is made as a new
  // file.
  ASSERT_EQ(::link(dir.File("hard").c_str(), dir.File("site/00/T0000.html").c_str()), 0);
  // A removal that followed this link would delete "keep" in the folder behind it; the right one
  // takes away the link alone.
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("site/01").c_str()), 0);
  ::mkdir(dir.File("site/search.html").c_str(), 0777);
  Outcome outcome = Write(dir.File("site"));
  ASSERT_EQ(outcome.code, kExitSiteWritten) << outcome.err;
  EXPECT_EQ(testing::ReadFile(dir.File("soft")), "soft");
  EXPECT_EQ(testing::ReadFile(dir.File("hard")), "hard");
  EXPECT_EQ(testing::ReadFile(dir.File("elsewhere/keep")), "keep");
  // symlink_status does not follow a link, so this would fail if index.html were still one, even
  // one leading to a regular file.
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(dir.File("site/index.html"))));
  EXPECT_NE(testing::ReadFile(dir.File("site/00/T0000.html")).find("<pre> text</pre>"),
            std::string::npos);
  // The link 01 is gone, as nothing in the new site has that name, and search.html, which was
  // turned into a folder, is listed again.
  EXPECT_EQ(Names(dir.File("site")),
            (std::vector<std::string>{".helphtml-site", "00", "index.html", "search-index.js",
                                      "search.html", "search.js", "style.css"}));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"elsewhere", "hard", "help.src", "site", "soft"}));
}

// The program itself, for what only a process shows: its signals, its
// limits, and files that are not what they seem.
struct Ran {
  int code = -1;  // the exit code, 128 + a signal's number, or -1 when it had to be stopped
  std::string out, err;
};

// How a case's process differs from a plain run. As it stands by default, it has no memory limit
// and its output goes to a file.
struct Child {
  rlim_t address_space = 0;   // a limit on its memory (ulimit -v), or none
  bool output_gone = false;   // standard output a pipe whose reader has gone
};

// Starts the program, waits for it and collects its result. Output goes to files and not through
// pipes, so a program that writes a great deal cannot block on a full pipe that nobody empties
// while the parent waits. If the pipe or the process cannot be made, the code stays -1, which
// matches no case.
Ran RunHelphtmlProgram(const std::vector<std::string>& arguments, const Child& child = {}) {
  TempDir io;
  std::string out_path = io.File("out"), err_path = io.File("err");
  // execv takes pointers to non-const characters but does not change them. The list is built
  // before the fork and ends with a null pointer, as execv requires; the strings belong to the
  // caller and outlive it.
  std::vector<char*> argv{const_cast<char*>(HELPHTML_BIN)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int gone[2] = {-1, -1};
  if (child.output_gone) {
    // The read end is closed before the fork, so neither process holds it and the child's first
    // write to the pipe already finds no reader.
    if (::pipe(gone) != 0) return {};
    ::close(gone[0]);
  }
  pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    // From here to execv the code runs in the child. Either the pipe without a reader or a file
    // takes the place of standard output.
    int out = child.output_gone ? gone[1] : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::signal(SIGPIPE, SIG_DFL);  // as a shell would leave it
    // Set in the child, so the test process keeps its own memory, and it stays in force across
    // execv. If the program cannot be started at all, the child leaves with code 127 and does not
    // go on running the tests.
    if (child.address_space) {
      struct rlimit limit = {child.address_space, child.address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The parent has no use for its copy of the write end and would leak a descriptor with each such
  // case.
  if (child.output_gone) ::close(gone[1]);
  Ran ran;
  int status = 0;
  // Asks every 20 ms whether the child has ended, counting the time slept in milliseconds; 120000
  // is two minutes. A plain blocking wait would hang the whole test run on a program stuck in a
  // read.
  for (int waited = 0;; waited += 20) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (waited > 120000) {  // stuck: stopped, and the case fails
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // What the program said before it was stopped helps to explain the failure; the code is left
      // at -1.
      ran.err = testing::ReadFile(err_path);
      return ran;
    }
    ::usleep(20000);
  }
  // Follows the shell's habit: a process ended by SIGABRT, signal 6, gives 134, so an abort cannot
  // be taken for one of the program's exit codes.
  if (WIFEXITED(status)) ran.code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) ran.code = 128 + WTERMSIG(status);
  ran.out = testing::ReadFile(out_path);
  ran.err = testing::ReadFile(err_path);
  return ran;
}

// A source of topics count, each with its interrupt page and a line of text.
std::string SourceOf(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char name[8];
    // Four hexadecimal digits, so topic 10 is T000A. The letter, the digits and the closing zero
    // take 6 of the 8 bytes.
    std::snprintf(name, sizeof name, "T%04X", i);
    lines.push_back(std::string(".topic ") + name);
    lines.push_back(" text of " + std::string(name));
  }
  return CrLf(lines);
}

// Faults seen from outside: each with its exit code, its line on standard
// error (DIR stands for the case's folder) and what it leaves on disk.
struct FaultCase {
  const char* name;
  // Makes the case's files in dir; gives the arguments (after the program).
  std::function<std::vector<std::string>(const TempDir& dir)> prepare;
  // Left as {} in the table when the case needs neither a limit nor a lost output.
  Child child;
  int code;
  // All of standard error, compared whole: an empty string demands silence. The folder's name
  // differs from run to run, so DIR is put in its place.
  std::string err;
  // What must stand on disk afterwards.
  std::function<void(const TempDir& dir)> check;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The search goes on after the inserted text, so a replacement that itself holds the searched text
// is not replaced again. The searched text must not be empty, as an empty one is found at every
// place and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// For cases whose source is refused: neither the site nor a working folder with "helphtml-" in its
// name may be left.
void NoSite(const TempDir& dir) {
  EXPECT_FALSE(testing::Exists(dir.File("site")));
  for (const std::string& name : Names(dir.Path()))
    EXPECT_EQ(name.find("helphtml-"), std::string::npos) << name << " left beside the site";
}

// A site with the source's topics (the include left out).
void SiteWithoutInclude(const TempDir& dir) {
  // T0000 is the topic that SourceOf always makes first, so its page shows that the source was
  // read on past the faulty include.
  EXPECT_TRUE(testing::Exists(dir.File("site/00/T0000.html")));
  EXPECT_TRUE(testing::Exists(dir.File("site/.helphtml-site")));
}

std::vector<std::string> WithInclude(const TempDir& dir, const std::function<void(const std::string&)>& make) {
  testing::WriteFile(dir.File("help.src"), ".include odd.inc\r\n" + SourceOf(1));
  make(dir.File("odd.inc"));
  return {dir.File("help.src"), dir.File("site")};
}

// A file larger than 2 GiB, of holes: nothing of it is read.
void MakeHuge(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // The size is 2,147,483,649 bytes, one more than 2 GiB. The shift is done in off_t because 2 <<
  // 30 does not fit an int of 32 bits. Extending the file this way writes no data, so it takes
  // next to no room on disk.
  ASSERT_EQ(::ftruncate(fd, (off_t{2} << 30) + 1), 0);
  ::close(fd);
}

// Runs each case in a process of its own, so a crash or a hang becomes a failed case and does not
// take the other tests with it.
class Faults : public ::testing::TestWithParam<FaultCase> {};

// A program built with a sanitizer reserves more address space than a
// memory limit of these cases allows: it cannot even start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HELPHTML_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang tells of sanitizers through __has_feature. The question stands in an #if of its own
// because a preprocessor that lacks __has_feature could not parse the call, even behind a
// defined() on the same line.
#define HELPHTML_UNDER_SANITIZER 1
#endif
#endif

TEST_P(Faults, ExitCodeMessageAndDisk) {
  const FaultCase& c = GetParam();
#ifdef HELPHTML_UNDER_SANITIZER
  if (c.child.address_space > 0) GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
#endif
  // The folder must live until the check is done, since the files under test are in it. Preparing
  // comes first, as it also gives the arguments.
  TempDir dir;
  std::vector<std::string> arguments = c.prepare(dir);
  Ran ran = RunHelphtmlProgram(arguments, c.child);
  EXPECT_EQ(ran.code, c.code);
  // The case's text is written with DIR and filled in here, once the folder's name is known.
  EXPECT_EQ(ran.err, Replaced(c.err, "DIR", dir.Path()));
  c.check(dir);
}

// A faulty help source ends the run with kExitBadSource and no site, while the same fault in an
// include is only a warning and the site is made without it. The cases come in such pairs for a
// FIFO, a link to a device and a file that is too large. The rest are about running out of memory,
// losing standard output and a line that is costly to scan.
INSTANTIATE_TEST_SUITE_P(
    Program, Faults,
    ::testing::Values(
        // A FIFO would block the open, or the read, for ever.
        FaultCase{"SourceIsAFifo",
                  [](const TempDir& dir) {
                    ::mkfifo(dir.File("help.src").c_str(), 0644);
                    return std::vector<std::string>{dir.File("help.src"), dir.File("site")};
                  },
                  {}, kExitBadSource, "helphtml: cannot read DIR/help.src: not a regular file\n",
                  NoSite},
        // A device never ends.
        FaultCase{"SourceLinksToDevZero",
                  [](const TempDir& dir) {
                    ::symlink("/dev/zero", dir.File("help.src").c_str());
                    return std::vector<std::string>{dir.File("help.src"), dir.File("site")};
                  },
                  {}, kExitBadSource, "helphtml: cannot read DIR/help.src: not a regular file\n",
                  NoSite},
        FaultCase{"SourceLargerThan2GiB",
                  [](const TempDir& dir) {
                    MakeHuge(dir.File("help.src"));
                    return std::vector<std::string>{dir.File("help.src"), dir.File("site")};
                  },
                  {}, kExitBadSource, "helphtml: cannot read DIR/help.src: larger than 2 GiB\n",
                  NoSite},
        FaultCase{"IncludeIsAFifo",
                  [](const TempDir& dir) {
                    // Nothing ever writes to the FIFO, so a program that waited on it would be
                    // stopped after two minutes and the case would fail with code -1.
                    return WithInclude(dir, [](const std::string& path) { ::mkfifo(path.c_str(), 0644); });
                  },
                  {}, kExitSiteWritten,
                  "helphtml: DIR/help.src:1: include file 'odd.inc' left out: it is not a regular "
                  "file: the site is made without it\n",
                  SiteWithoutInclude},
        FaultCase{"IncludeLinksToDevZero",
                  [](const TempDir& dir) {
                    return WithInclude(dir, [](const std::string& path) { ::symlink("/dev/zero", path.c_str()); });
                  },
                  {}, kExitSiteWritten,
                  "helphtml: DIR/help.src:1: include file 'odd.inc' left out: it is not a regular "
                  "file: the site is made without it\n",
                  SiteWithoutInclude},
        FaultCase{"IncludeLargerThan2GiB",
                  [](const TempDir& dir) { return WithInclude(dir, MakeHuge); },
                  {}, kExitSiteWritten,
                  "helphtml: DIR/help.src:1: include file 'odd.inc' left out: it is larger than "
                  "2 GiB: the site is made without it\n",
                  SiteWithoutInclude},
        // Memory runs out (ulimit -v) while an earlier site stands: a message,
        // never an abort, and the earlier site as it was.
        FaultCase{"OutOfMemory",
                  [](const TempDir& dir) {
                    testing::WriteFile(dir.File("small.src"), SourceOf(2));
                    std::ostringstream out, err;
                    // The earlier site is made inside the test process, which is under no memory
                    // limit; only the run that follows has one.
                    EXPECT_EQ(RunHelphtml({dir.File("small.src"), dir.File("site")}, out, err), 0);
                    std::string big = ".topic T0000\r\n";
                    // This makes 4,194,304 lines of 4 bytes, about 16 MiB of text, against a limit
                    // of 40,960,000 bytes for the whole process. The text alone would fit, but as
                    // little as ten bytes in all for each line is already over the limit. A
                    // program that comes to need less memory per line would need a larger source
                    // here.
                    for (int i = 0; i < 1 << 22; ++i) big += " x\r\n";
                    testing::WriteFile(dir.File("help.src"), big);
                    return std::vector<std::string>{dir.File("help.src"), dir.File("site")};
                  },
                  {rlim_t{40000} << 10}, kExitOutOfMemory, "helphtml: out of memory: nothing written\n",
                  [](const TempDir& dir) {
                    // The large source has no topic T0001, so this page can only come from the
                    // earlier site.
                    EXPECT_NE(testing::ReadFile(dir.File("site/00/T0001.html")).find("text of T0001"),
                              std::string::npos);
                    EXPECT_EQ(Names(dir.Path()),
                              (std::vector<std::string>{"help.src", "site", "small.src"}));
                  }},
        // Standard output that goes away does not end the run.
        FaultCase{"OutputGone",
                  [](const TempDir& dir) {
                    // The program's summary has nowhere to go. Were SIGPIPE left to its default
                    // action, the run would end with 128 + 13 = 141 instead of success.
                    testing::WriteFile(dir.File("help.src"), SourceOf(2));
                    return std::vector<std::string>{dir.File("help.src"), dir.File("site")};
                  },
                  {0, true}, kExitSiteWritten, "", SiteWithoutInclude},
        // A line of 5,000,000 "{" and as many "}": read, and shown as it is.
        FaultCase{"LongLineOfBraces",
                  [](const TempDir& dir) {
                    // A scan that began anew at each "{" and ran to the first "}" would take in
                    // the order of 5,000,000 times 5,000,000 steps and be stopped by the time
                    // limit. The case passes only if the work grows about evenly with the line's
                    // length.
                    testing::WriteFile(dir.File("help.src"),
                                       ".topic T0000\r\n" + std::string(5000000, '{') +
                                           std::string(5000000, '}') + "\r\n");
                    return std::vector<std::string>{dir.File("help.src"), dir.File("site")};
                  },
                  {}, kExitSiteWritten, "",
                  [](const TempDir& dir) {
                    // No colon stands between the braces, so none of them is a link, and all ten
                    // million must come out unchanged and in order.
                    std::string page = testing::ReadFile(dir.File("site/00/T0000.html"));
                    EXPECT_NE(page.find("<pre>" + std::string(5000000, '{') +
                                        std::string(5000000, '}') + "</pre>"),
                              std::string::npos);
                  }}),
    testing::CaseName());

}  // namespace
}  // namespace helphtml
