/*
 * Gives the fuzz drivers files on disk and a way to stop on a broken invariant. The first path
 * asked for creates the scratch directory, whose name is then kept for the life of the process.
 * The read reports failure to its caller, while a failed directory or write ends in Fail.
 */
#include "fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vecthelp::fuzz {

namespace {

std::string g_scratch;

void RemoveScratch() {
  // With an error code passed in, a failed removal throws nothing while the process exits.
  std::error_code ignored;
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ignored);
}

const std::string& Scratch() {
  if (g_scratch.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vecthelp-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) Fail("cannot make the scratch directory", pattern);
    g_scratch = buffer.data();
    std::atexit(RemoveScratch);
  }
  return g_scratch;
}

}  // namespace

std::string ScratchPath(const char* name) { return Scratch() + "/" + name; }

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot create", path);
  size_t done = 0;
  while (done < size) {
    // One write may take only part of the bytes; the loop continues from there.
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) Fail("cannot write", path);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  WriteWholeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  // Zero means the end was reached; after a read error bytes may hold a partial file.
  return n == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  if (!detail.empty()) {
    std::string shown;
    // Unsigned, so byte 0xE9 prints as \xE9 without sign extension.
    for (unsigned char c : detail) {
      char hex[8];
      if (c == '\r')
        shown += "\\r";
      else if (c == '\n')
        shown += "\\n\n";
      else if (c < 32 || c >= 127) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += hex;
      } else
        shown += static_cast<char>(c);
    }
    std::fprintf(stderr, "%s\n", shown.c_str());
  }
  // abort skips atexit handlers, so the scratch files remain.
  std::abort();
}

}  // namespace vecthelp::fuzz
