// End-to-end tests of the built programs: the real binaries run in a
// temporary directory, their console, exit code and help source compared
// byte for byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "helpcheck.h"
#include "help/topic_names.h"
#include "run/run_control.h"
#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::Banner;
using testing::FileExists;
using testing::ProgramResult;
using testing::ReadFileBytes;
using testing::RunBinary;
using testing::TempDir;
using testing::WriteFileBytes;

const char* const kPrograms[] = {VECTHELP_BIN, VECTPM_BIN};

// Every help source a test run writes must pass helpcheck.
void ExpectHelpcheckFindsNothing(const std::string& help, const std::string& name) {
  helpcheck::Report report = helpcheck::CheckHelpSource(help);
  EXPECT_GT(report.topics, 0) << name;
  for (const helpcheck::Finding& finding : report.problems)
    ADD_FAILURE() << name << ":" << finding.line << ": " << helpcheck::DescribeFinding(finding);
}

int EntriesIn(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

// Command lines that convert nothing: what each shows on standard output and
// standard error, and its exit code; none touches a file.
TEST(Program, CommandLinesThatConvertNothing) {
  const std::string usage_line = " LIST HELPSOURCE [/LETTERS]";
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* shows;  // "banner", "usage" or "version"
    const char* error;  // after "PROGRAM: ", without the line end; nullptr: nothing
  } cases[] = {
      {{}, 0, "banner", nullptr},
      {{"", ""}, 0, "banner", nullptr},  // empty arguments are dropped
      {{"list.txt"}, 2, "banner", "no help source named (PROGRAM LIST HELPSOURCE [/LETTERS])"},
      {{"list.txt", "/!", "help.src"},
       2,
       "banner",
       "no help source named; the option /! took \"help.src\" as letters: the option goes last "
       "(PROGRAM LIST HELPSOURCE [/LETTERS])"},
      {{"/D", "V"},
       2,
       "banner",
       "no list and no help source named; the option /D took \"V\" as letters: the option goes "
       "last (PROGRAM LIST HELPSOURCE [/LETTERS])"},
      {{"/!"}, 2, "banner", "no list and no help source named (PROGRAM LIST HELPSOURCE [/LETTERS])"},
      {{"--help"}, 0, "usage", nullptr},
      {{"-h"}, 0, "usage", nullptr},
      {{"list.txt", "help.src", "--help"}, 0, "usage", nullptr},
      {{"--version"}, 0, "version", nullptr},
      {{"list.txt", "--version", "-h"}, 0, "version", nullptr},  // the first one asked
      // After the option, --help is letters.
      {{"list.txt", "/!", "--help"},
       2,
       "banner",
       "no help source named; the option /! took \"--help\" as letters: the option goes last "
       "(PROGRAM LIST HELPSOURCE [/LETTERS])"},
  };
  for (const char* program : kPrograms) {
    const std::string name = std::filesystem::path(program).filename().string();
    for (const Case& c : cases) {
      std::string line;
      for (const std::string& a : c.arguments) line += " [" + a + "]";
      SCOPED_TRACE(name + line);
      TempDir dir;
      ProgramResult r = RunBinary(program, c.arguments, dir.Path());
      EXPECT_EQ(r.exit_code, c.exit_code);
      const std::string shows = c.shows;
      if (shows == "banner") {
        EXPECT_BYTES(r.console, Banner());
      } else if (shows == "version") {
        EXPECT_EQ(r.console, name + " " + VECTHELP_PACKAGE_VERSION + "\n");
      } else {
        EXPECT_EQ(r.console, UsageText(name));
        EXPECT_EQ(r.console.rfind("Usage: " + name + usage_line + "\n", 0), 0u);
        EXPECT_NE(r.console.find("man " + name), std::string::npos);
      }
      std::string error = c.error ? std::regex_replace(c.error, std::regex("PROGRAM"), name) : "";
      EXPECT_EQ(r.errors, c.error ? name + ": " + error + "\n" : "");
      EXPECT_EQ(EntriesIn(dir.Path()), 0);
    }
  }
}

TEST(Program, MissingListIsRuntimeError2AndCreatesNothing) {
  for (const char* program : kPrograms) {
    TempDir dir;
    ProgramResult r = RunBinary(program, {"missing.txt", "help.src"}, dir.Path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_BYTES(r.console, Banner() + "Runtime error 002 at 0000:0000.\r\n");
    EXPECT_FALSE(FileExists(dir.File("help.src")));
  }
}

// The console of a complete run of an n-topic list, as every pass shows it.
std::string CompleteRunConsole(const std::string& index_figures, int topics) {
  auto figures = [topics](const std::string& prefix) {
    std::string out;
    for (int t = 0; t < topics; ++t) {
      long long percent = static_cast<long long>(t * 100.0 / topics + 0.5);
      out += prefix + std::to_string(percent) + "%  \r";
    }
    return out;
  };
  std::string out = Banner() + "Creating index\r\n" + index_figures + "Done. " +
                    std::to_string(topics) + " topics founded.\r\n";
  out += "Creating interrupts list\r\n";
  const char hex[] = "0123456789ABCDEF";
  for (int n = 0; n < 256; ++n) out += figures(std::string("Int ") + hex[n / 16] + hex[n % 16] + " ");
  out += "\r\nDone.\r\nCreating categories\r\n";
  for (const char* l = "AaBbCcDdEeFfGgHhIiJjKklMmNnOPpQRrSsTtUuVvWXxy"; *l; ++l)
    out += figures(std::string(1, *l) + " ");
  out += "\r\nDone.\r\n";
  for (const char* message : {"Creating tables list", "Creating memory map", "Creating calls list",
                              "Creating ports list", "Creating CMOS list"})
    out += std::string(message) + "\r\n" + figures("") + "\r\nDone.\r\n";
  out += "Creating crossreferences\r\n" + figures("") + "\r\nDone.\r\nDone.\r\n";
  return out;
}

TEST(Program, ConsoleOfASmallRun) {
  for (const char* program : kPrograms) {
    TempDir dir;
    // 18 + 8 + 18 + 8 bytes: the index figures are 35, 50, 85 and 100.
    WriteFileBytes(dir.File("list.txt"), "--------D-214C--\r\nfirst \r\n--------D-214B--\r\nsecond\r\n");
    ProgramResult r = RunBinary(program, {"list.txt", "help.src"}, dir.Path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_BYTES(r.console, CompleteRunConsole("35%  \r50%  \r85%  \r100%  \r", 2));
    ExpectHelpcheckFindsNothing(ReadFileBytes(dir.File("help.src")), "small run");
  }
}

TEST(Program, EmptyListGivesEveryPageEmpty) {
  TempDir dir;
  WriteFileBytes(dir.File("list.txt"), "");
  ProgramResult r = RunBinary(VECTHELP_BIN, {"list.txt", "help.src"}, dir.Path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_BYTES(r.console, CompleteRunConsole("", 0));
  std::string want = ".include intlist.inc\r\n";
  const char hex[] = "0123456789ABCDEF";
  for (int n = 0; n < 256; ++n) want += std::string(".topic i") + hex[n / 16] + hex[n % 16] + "\r\n\r\n";
  want += ".include categor.inc\r\n";
  for (const char* l = "AaBbCcDdEeFfGgHhIiJjKklMmNnOPpQRrSsTtUuVvWXxy"; *l; ++l)
    want += std::string(".topic ct_") + *l + (*l < 'a' ? std::string(1, *l) : "") + "\r\n\r\n";
  want += ".topic Tables, cl_T\r\n\r\n.topic MemMap, cl_M\r\n\r\n.topic Calls, cl_a\r\n\r\n"
          ".topic ports, cl_P\r\n\r\n.topic CMOS, cl_R\r\n\r\n";
  EXPECT_BYTES(ReadFileBytes(dir.File("help.src")), want);
  ExpectHelpcheckFindsNothing(want, "empty list");
}

TEST(Program, PathsWithDirectoriesAndAnOption) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("in/deep"));
  std::filesystem::create_directories(dir.File("out"));
  WriteFileBytes(dir.File("in/deep/list.txt"), "--------D-21----\r\nINT 21 - x\r\n");
  ProgramResult r = RunBinary(VECTPM_BIN, {dir.File("in/deep/list.txt"), "out/help.src", "/a"}, dir.Path());
  EXPECT_EQ(r.exit_code, 0);
  std::string help = ReadFileBytes(dir.File("out/help.src"));
  EXPECT_NE(help.find(".topic T0000\r\n;44I21:18\r\n"), std::string::npos);
  EXPECT_EQ(help.find(".topic ct_a\r\n"), std::string::npos);
  EXPECT_NE(help.find(".topic ct_AA\r\n"), std::string::npos);
  ExpectHelpcheckFindsNothing(help, "paths");
}

// Golden runs: every folder of tests/data/golden holds list.lst (or list.from,
// the path of the list in the repository), arguments (the command line, LIST
// and HELP standing for the two files), and the reviewed results:
// help.expected, console.expected and exit.expected. helpcheck must find no
// problem in the help source. VECTHELP_REGENERATE=1 writes the results of this
// build in their place, for review.
TEST(Program, GoldenRuns) {
  std::string root = std::string(VECTHELP_TEST_DATA) + "/golden";
  bool regenerate = std::getenv("VECTHELP_REGENERATE") != nullptr;
  int cases = 0;
  for (auto& entry : std::filesystem::directory_iterator(root)) {
    std::string folder = entry.path().string();
    std::string name = entry.path().filename().string();
    TempDir dir;
    std::string list = folder + "/list.lst";
    if (FileExists(folder + "/list.from")) {
      std::istringstream from(ReadFileBytes(folder + "/list.from"));
      std::string path;
      from >> path;
      list = std::string(VECTHELP_SOURCE_DIR) + "/" + path;
    }
    std::filesystem::copy_file(list, dir.File("list.lst"));
    std::istringstream words(ReadFileBytes(folder + "/arguments"));
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w == "LIST" ? "list.lst" : w == "HELP" ? "help.src" : w);
    ProgramResult r = RunBinary(VECTHELP_BIN, args, dir.Path());
    std::string help = FileExists(dir.File("help.src")) ? ReadFileBytes(dir.File("help.src")) : "";
    if (regenerate) {
      WriteFileBytes(folder + "/help.expected", help);
      WriteFileBytes(folder + "/console.expected", r.console);
      WriteFileBytes(folder + "/exit.expected", std::to_string(r.exit_code) + "\n");
      continue;
    }
    ++cases;
    EXPECT_EQ(std::to_string(r.exit_code) + "\n", ReadFileBytes(folder + "/exit.expected")) << name;
    EXPECT_BYTES(r.console, ReadFileBytes(folder + "/console.expected")) << name;
    EXPECT_BYTES(help, ReadFileBytes(folder + "/help.expected")) << name;
    // The list is never changed by a run.
    EXPECT_EQ(ReadFileBytes(dir.File("list.lst")), ReadFileBytes(list)) << name;
    ExpectHelpcheckFindsNothing(help, name);
  }
  if (!regenerate) {
    EXPECT_GT(cases, 0) << "no golden runs in " << root;
  }
}

// The key lines of a help source without their offsets: ";KEY:" + digits.
std::string WithoutKeyOffsets(const std::string& help) {
  return std::regex_replace(help, std::regex("(\r\n;[^\r\n]*:)[0-9]+\r\n"), "$1\r\n");
}

// A list with LF line ends gives the help source of the same list with CR LF,
// but for the offsets on the key lines, which count one byte less per line.
TEST(Program, ListsWithLfLineEndsGiveTheSameHelpSource) {
  struct Case {
    const char* list;
    std::vector<std::string> option;
  } cases[] = {
      {"samples/sample.lst", {}},
      {"tests/data/golden/every_class/list.lst", {"/!", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::string crlf = ReadFileBytes(std::string(VECTHELP_SOURCE_DIR) + "/" + c.list);
    std::string lf = std::regex_replace(crlf, std::regex("\r\n"), "\n");
    ASSERT_EQ(lf.find('\r'), std::string::npos);
    std::string helps[2];
    for (int i = 0; i < 2; ++i) {
      TempDir dir;
      WriteFileBytes(dir.File("list.lst"), i == 0 ? crlf : lf);
      std::vector<std::string> args = {"list.lst", "help.src"};
      args.insert(args.end(), c.option.begin(), c.option.end());
      ProgramResult r = RunBinary(VECTHELP_BIN, args, dir.Path());
      ASSERT_EQ(r.exit_code, 0);
      EXPECT_NE(r.console.find("\r\nDone.\r\nDone.\r\n"), std::string::npos);
      helps[i] = ReadFileBytes(dir.File("help.src"));
    }
    EXPECT_NE(helps[0], helps[1]) << "the offsets should differ";
    EXPECT_BYTES(WithoutKeyOffsets(helps[1]), WithoutKeyOffsets(helps[0]));
  }
}

// The sample converted from a file: the help source and console every other
// way of giving the list must match.
struct SampleRun {
  std::string list = ReadFileBytes(std::string(VECTHELP_SOURCE_DIR) + "/samples/sample.lst");
  std::string help, console;
  SampleRun() {
    TempDir dir;
    WriteFileBytes(dir.File("list.lst"), list);
    ProgramResult r = RunBinary(VECTHELP_BIN, {"list.lst", "help.src"}, dir.Path());
    EXPECT_EQ(r.exit_code, 0);
    help = ReadFileBytes(dir.File("help.src"));
    console = r.console;
  }
};

// A list given through a pipe or a FIFO is read whole before anything is
// written; its figures use the bytes read as its size, so the run is that of
// the same list given as a file.
TEST(Program, ListThroughAPipeOrAFifoIsTheListAsAFile) {
  SampleRun file;
  {
    TempDir dir;
    WriteFileBytes(dir.File("list.lst"), file.list);
    ProgramResult r = RunBinary(
        "/bin/sh", {"-c", std::string("cat list.lst | exec ") + VECTHELP_BIN + " /dev/stdin help.src"},
        dir.Path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(ReadFileBytes(dir.File("help.src")) == file.help) << "through a pipe";
    EXPECT_BYTES(r.console, file.console);
  }
  {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("list.fifo").c_str(), 0600), 0);
    // The writer gives the list in small pieces, as a slow producer would.
    std::thread writer([&] {
      int fd = ::open(dir.File("list.fifo").c_str(), O_WRONLY);
      for (size_t at = 0; fd >= 0 && at < file.list.size(); at += 1000) {
        size_t n = std::min<size_t>(1000, file.list.size() - at);
        if (::write(fd, file.list.data() + at, n) != static_cast<ssize_t>(n)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (fd >= 0) ::close(fd);
    });
    ProgramResult r = RunBinary(VECTHELP_BIN, {"list.fifo", "help.src"}, dir.Path());
    writer.join();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(ReadFileBytes(dir.File("help.src")) == file.help) << "through a FIFO";
    EXPECT_BYTES(r.console, file.console);
  }
}

// Every pass reads the bytes the index pass read: a list rewritten, removed or
// replaced by a link to an endless device during the run changes nothing.
TEST(Program, AListChangedDuringTheRunGivesTheHelpSourceOfItsFirstBytes) {
  // Large enough that the console shows the interrupt pass long before the end.
  std::string list;
  for (int n = 0; n < 3000; ++n)
    list += "--------D-" + std::string(n % 2 ? "21" : "2F") + "--" + std::to_string(1000 + n) +
            "\r\nINT 21 - entry " + std::to_string(n) + "\r\nSeeAlso: AH=4Ch,#0001\r\n";
  list += "(Table 0001)\r\nthe table\r\n";
  TempDir alone;
  WriteFileBytes(alone.File("list.lst"), list);
  ProgramResult first = RunBinary(VECTHELP_BIN, {"list.lst", "help.src"}, alone.Path());
  ASSERT_EQ(first.exit_code, 0);
  std::string want = ReadFileBytes(alone.File("help.src"));
  struct Change {
    const char* what;
    std::function<void(const std::string& path)> make;
  } changes[] = {
      {"rewritten", [](const std::string& path) { WriteFileBytes(path, "--------D-21----\r\nnew\r\n"); }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
      {"a link to /dev/zero",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_symlink("/dev/zero", path);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir dir;
    WriteFileBytes(dir.File("list.lst"), list);
    bool changed = false;
    ProgramResult r = RunBinary(VECTHELP_BIN, {"list.lst", "help.src"}, dir.Path(),
                                [&](const std::string& console, int) {
                                  if (changed || console.find("Creating interrupts") == std::string::npos)
                                    return;
                                  change.make(dir.File("list.lst"));
                                  changed = true;
                                });
    EXPECT_TRUE(changed);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_BYTES(r.console, first.console);
    EXPECT_TRUE(ReadFileBytes(dir.File("help.src")) == want) << "the help source differs";
  }
}

// The list in the later form: every "#" reference in the entry topics, the
// text of entries and tables, is a link; helpcheck (in the golden run) sees
// that each leads to the topic of its table and that none was cut.
TEST(Program, LaterFormReferencesAreAllLinks) {
  TempDir dir;
  std::string list = std::string(VECTHELP_TEST_DATA) + "/golden/later_forms/list.lst";
  ProgramResult r = RunBinary(VECTHELP_BIN, {list, "help.src"}, dir.Path());
  ASSERT_EQ(r.exit_code, 0);
  std::string help = ReadFileBytes(dir.File("help.src"));
  size_t entries = help.find("\r\n.topic T0000\r\n");
  ASSERT_NE(entries, std::string::npos);
  int links = 0;
  for (size_t at = help.find('#', entries); at != std::string::npos; at = help.find('#', at + 1)) {
    size_t line_start = help.rfind('\n', at) + 1;
    EXPECT_EQ(help[at - 1], '{') << "not a link: " << help.substr(line_start, help.find('\r', at) - line_start);
    ++links;
  }
  EXPECT_EQ(links, 17);
}

// The help compiler numbers at most 16,377 topic names, those of the include
// files with them. A list whose help source has more converts as any other
// (exit code 0, the whole console) and gets one warning line with the count;
// one just under the limit gets none. The names are counted here from the
// help source's lines.
TEST(Program, AHelpSourceOverTheCompilersTopicLimitIsWarnedOf) {
  struct Case {
    const char* topics;
    bool over;
  } cases[] = {{"15900", false}, {"15910", true}};
  for (const Case& c : cases) {
    ProgramResult made = RunBinary(VECTHELP_GENLIST_BIN, {"--topics", c.topics, "--seed", "1"});
    ASSERT_EQ(made.exit_code, 0);
    for (const char* program : kPrograms) {
      const std::string name = std::filesystem::path(program).filename().string();
      SCOPED_TRACE(name + " on " + c.topics + " topics");
      TempDir dir;
      WriteFileBytes(dir.File("list.lst"), made.console);
      ProgramResult r = RunBinary(program, {"list.lst", "help.src"}, dir.Path());
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.console.substr(r.console.size() - 16), "\r\nDone.\r\nDone.\r\n");
      std::istringstream lines(ReadFileBytes(dir.File("help.src")));
      int64_t names = kIncludeFileTopicNames;
      for (std::string line; std::getline(lines, line);)
        if (line.rfind(".topic ", 0) == 0) names += 1 + std::count(line.begin(), line.end(), ',');
      EXPECT_EQ(names > kHelpCompilerTopicNames, c.over) << names << " names";
      EXPECT_EQ(r.errors, c.over ? name + ": warning: help.src holds " + std::to_string(names) +
                                       " topic names with those of intlist.inc and categor.inc, "
                                       "more than the 16377 the help compiler numbers\n"
                                 : "");
    }
  }
}

}  // namespace
}  // namespace vecthelp
