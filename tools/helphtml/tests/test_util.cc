/*
 * Gives the tests temporary folders, whole-file reading and writing, in-memory help sources and a
 * way to run a program under a time limit. Failures in setting up throw, while a program's own
 * failure comes back in its RunResult. Run keeps the program's output in a TempDir of its own,
 * which is gone when it returns.
 */
#include "test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace helphtml::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X characters, so it
  // needs a writable buffer ending in a zero byte.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/helphtml-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps CR LF as given. The parent folder must already exist.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

FileSource FilesInMemory(std::map<std::string, std::string> files) {
  // The closure owns the map, so it may outlive the caller's. Paths must match a key exactly.
  return [files = std::move(files)](const std::string& path, FileBytes& bytes, int& error) {
    auto it = files.find(path);
    if (it == files.end()) {
      error = ENOENT;
      return false;
    }
    bytes.Assign(it->second);
    return true;
  };
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              int seconds) {
  TempDir dir;
  // A file and not a pipe, so a program with much output never blocks waiting for a reader.
  std::string out_path = dir.File("out");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setpgid(0, 0);  // its own group, so that a stop reaches its children too
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  // Both parent and child call setpgid, so the group exists whichever runs first. The exit code
  // stays -1 unless the program ends by itself.
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    // Checked before the deadline, so a program that has just ended is not reported as stopped.
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.out = ReadFile(out_path);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);  // helpers it left behind in its group (a browser's)
  // A program ended by signal 11 gives 139; one that could not be started gives 127 from the
  // child.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  result.out = ReadFile(out_path);
  return result;
}

}  // namespace helphtml::testing
