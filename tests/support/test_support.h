// Helpers shared by the tests: temporary directories, whole-file reads and
// writes, and running a built program with its console captured.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vecthelp::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// The bytes of the blocks a file holds (its st_blocks).
uint64_t AllocatedBytes(const std::string& path);
// Whether the file system of folder allocates a file's blocks ahead of its
// writes (Linux's fallocate, the size kept); not every one does.
bool AllocatesAhead(const std::string& folder);

struct ProgramResult {
  int exit_code = -1;     // the exit code, or 128 + signal number
  std::string console;    // everything the program wrote to stdout
  std::string errors;     // everything it wrote to stderr
};

// Called with the console read so far and the program's process id after
// every read of its output.
using ConsoleWatch = std::function<void(const std::string& console, int pid)>;

// Runs program with arguments in directory cwd (empty: the current one) and
// waits for it.
ProgramResult RunBinary(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& cwd = "", const ConsoleWatch& watch = nullptr);

// How a program is run beyond its arguments.
struct RunSettings {
  std::string cwd;                    // empty: the current directory
  ConsoleWatch watch;                 // called after every read of the console
  std::function<void()> before_exec;  // runs in the child, its console set up
  bool console_closed = false;        // the reading end of the console pipe is closed at once
  std::function<void(int pid)> started;  // called with the program's process id
};
ProgramResult RunBinary(const std::string& program, const std::vector<std::string>& arguments,
                        const RunSettings& settings);

// The three banner lines every run of the programs begins with.
std::string Banner();

// Bytes shown readably for failure messages: CR as \r, LF as \n, others as \xNN.
std::string Visible(const std::string& bytes);

// Compares bytes, showing both readably when they differ.
#define EXPECT_BYTES(actual, expected) \
  EXPECT_EQ(::vecthelp::testing::Visible(actual), ::vecthelp::testing::Visible(expected))

}  // namespace vecthelp::testing
