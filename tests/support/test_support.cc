/*
 * Gives tests a scratch directory, whole-file access and a way to run a program as a child process
 * with its output captured. RunBinary forks, joins the child's standard output and error to two
 * pipes, reads the console to its end, then the errors, and only then collects the exit status.
 * Setup failures in the test's own process throw std::runtime_error, while those in the child show
 * as exit codes.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "run/run_control.h"

namespace vecthelp::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's, hence the
  // writable, null-terminated copy.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vecthelp-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Entries of a directory without write permission cannot be removed, so the owner's rights are
  // added back first. Errors go to ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still exists here.
  return ::lstat(path.c_str(), &st) == 0;
}

uint64_t AllocatedBytes(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
  // bytes.
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

bool AllocatesAhead(const std::string& folder) {
  const std::string probe = folder + "/allocates-ahead";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A probe file that cannot be opened gives false, as a refused fallocate does.
  const bool ahead = fd >= 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 65536) == 0;
  if (fd >= 0) ::close(fd);
  ::unlink(probe.c_str());
  return ahead;
}

ProgramResult RunBinary(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& cwd, const ConsoleWatch& watch) {
  RunSettings settings;
  settings.cwd = cwd;
  settings.watch = watch;
  return RunBinary(program, arguments, settings);
}

// The parent closes its copies of the writing ends right after the fork; while one stayed open,
// the reads below would never see the end of the output.
ProgramResult RunBinary(const std::string& program, const std::vector<std::string>& arguments,
                        const RunSettings& settings) {
  int console_fds[2], error_fds[2];
  if (::pipe(console_fds) != 0 || ::pipe(error_fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(console_fds[1], 1);
    ::dup2(error_fds[1], 2);
    // A reading end left open in the child would keep the console pipe alive after the parent
    // closes its own, and console_closed would have no effect.
    for (int fd : {console_fds[0], console_fds[1], error_fds[0], error_fds[1]}) ::close(fd);
    // Exit code 126 means the directory could not be entered, 127 that the program could not be
    // started. A relative program path is looked up from cwd, since the exec comes after this.
    if (!settings.cwd.empty() && ::chdir(settings.cwd.c_str()) != 0) ::_exit(126);
    if (settings.before_exec) settings.before_exec();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(console_fds[1]);
  ::close(error_fds[1]);
  if (settings.started) settings.started(pid);
  ProgramResult result;
  char buffer[65536];
  ssize_t n;
  // The program's writes to its console now fail with SIGPIPE or EPIPE, and result.console stays
  // empty.
  if (settings.console_closed) ::close(console_fds[0]);
  while (!settings.console_closed && (n = ::read(console_fds[0], buffer, sizeof buffer)) > 0) {
    result.console.append(buffer, n);
    if (settings.watch) settings.watch(result.console, pid);
  }
  if (!settings.console_closed) ::close(console_fds[0]);
  // The program writes at most a line or two there: it never fills the pipe.
  while ((n = ::read(error_fds[0], buffer, sizeof buffer)) > 0) result.errors.append(buffer, n);
  ::close(error_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program killed by signal 9 gives 137, as a shell reports it.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

std::string Banner() {
  return std::string("Interrupt list to KESTREL helpfile compiler.\r\n") + kMakersNotice +
         "\r\nVECTHELP intlist helpfile [/Exlude categories]\r\n";
}

// A line feed is shown as \n and also breaks the line, so a failure message keeps the lines of the
// text. The bytes are taken as unsigned: 0xE9 is 233 and gives \xE9, where a negative char would
// print as more digits.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n\n";
    else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out;
}

}  // namespace vecthelp::testing
