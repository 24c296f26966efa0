// The four programs where no thread can be started: each does its whole work
// on its own thread, with the same result as a run that may start threads.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::ProgramResult;
using testing::ReadFileBytes;
using testing::RunBinary;
using testing::RunSettings;
using testing::TempDir;

// The bytes of every file under folder, by their path in it.
std::string TreeBytes(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::string all;
  for (const std::string& file : files)
    all += file.substr(folder.size()) + "\n" + ReadFileBytes(file) + "\n";
  return all;
}

struct Outcome {
  ProgramResult result;
  std::string files;  // what the run left in its folder
};

// Runs program in a folder of its own that holds the sample list, its help
// source and the include files; without_threads: every thread start fails.
Outcome RunInSampleFolder(const std::string& program, const std::vector<std::string>& arguments,
                          bool without_threads) {
  TempDir dir;
  const std::string source = VECTHELP_SOURCE_DIR;
  std::filesystem::copy_file(source + "/samples/sample.lst", dir.File("sample.lst"));
  std::filesystem::copy_file(source + "/share/intlist.inc", dir.File("intlist.inc"));
  std::filesystem::copy_file(source + "/share/categor.inc", dir.File("categor.inc"));
  ProgramResult made = RunBinary(VECTHELP_BIN, {"sample.lst", "sample.hlp"}, dir.Path());
  EXPECT_EQ(made.exit_code, 0);
  // A list of more than 1 MiB, which a run on two cores or more converts
  // with a helper thread.
  ProgramResult large = RunBinary(VECTHELP_GENLIST_BIN, {"--topics", "3000", "--seed", "2"});
  EXPECT_EQ(large.exit_code, 0);
  EXPECT_GT(large.console.size(), 1u << 20);
  testing::WriteFileBytes(dir.File("large.lst"), large.console);
  RunSettings settings;
  settings.cwd = dir.Path();
  if (without_threads) {
    settings.before_exec = [] {
      ::setenv("LD_PRELOAD", REFUSE_THREADS_LIB, 1);
    };
  }
  Outcome o;
  o.result = RunBinary(program, arguments, settings);
  o.files = TreeBytes(dir.Path());
  return o;
}

TEST(NoThread, EachProgramDoesItsWorkOnItsOwnThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime must come first among the libraries";
#endif
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {
      {VECTHELP_BIN, {"sample.lst", "out.src"}},
      {VECTHELP_BIN, {"large.lst", "out.src"}},
      {VECTPM_BIN, {"sample.lst", "out.src", "/!"}},
      {HELPCHECK_BIN, {"--all-reached", "sample.hlp"}},
      {HELPHTML_BIN, {"sample.hlp", "site"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Outcome with = RunInSampleFolder(c.program, c.arguments, false);
    const Outcome without = RunInSampleFolder(c.program, c.arguments, true);
    EXPECT_EQ(with.result.exit_code, 0) << with.result.errors;
    EXPECT_EQ(without.result.exit_code, with.result.exit_code) << without.result.errors;
    EXPECT_EQ(without.result.console, with.result.console);
    EXPECT_EQ(without.result.errors, with.result.errors);
    EXPECT_TRUE(without.files == with.files) << "the files left differ";
  }
}

}  // namespace
}  // namespace vecthelp
