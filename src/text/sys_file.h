// The layer between TextFile and the system's file calls. It behaves like the
// plain POSIX calls (open, read, write, lseek, close) with one file pointer per
// open file, but works like a disk cache: reads of a seekable file are served
// from a larger block read ahead with pread, and writes are gathered into a
// larger block before they go to the system. Positions, results and failure
// codes are those the plain calls would give; what is gathered is written out
// on close, when the block is full, and by FlushAllSysFiles on every way out of
// a run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vecthelp {

struct ReadCache;
struct ReadBlock;

// An open file; only this layer changes it.
struct SysFile {
  int fd = -1;
  bool cached = false;   // regular file and caching on
  bool writing = false;
  int64_t pointer = 0;   // the file pointer as the caller sees it (cached mode)
  // Reading: the shared blocks of the file, and the block used last.
  ReadCache* cache = nullptr;
  ReadBlock* last = nullptr;
  // Writing: block_size bytes gathered, not yet written at the system's pointer.
  std::unique_ptr<unsigned char[]> block;
  long block_size = 0;
  bool write_failed = false;  // a gathered write came out short: later ones fail too
  SysFile* next = nullptr;
  SysFile* prev = nullptr;
  std::string* sink = nullptr;  // a file in memory: what is written is appended here
  // A file read from memory: source_size bytes at source.
  bool from_memory = false;
  const char* source = nullptr;
  int64_t source_size = 0;
};

enum class SysWhence { kStart, kCurrent, kEnd };

// Each open gives a file or nullptr with errno_out set to the system's code.
SysFile* SysOpenRead(const std::string& name, int& errno_out);
SysFile* SysOpenCreate(const std::string& name, int& errno_out);
SysFile* SysOpenAppend(const std::string& name, int& errno_out);
// A file that keeps what is written to it in sink (never read, never fails);
// a pass that makes text on several threads puts it together in memory.
SysFile* SysOpenMemory(std::string* sink);
// A file whose bytes are bytes, read from memory (never fails). Such files and
// those above touch nothing shared: several threads may use them at once.
SysFile* SysOpenMemoryRead(std::string_view bytes);
// For a file open for reading whose every byte this layer holds in one piece,
// in order: true, with bytes set to them. They stay valid while the file is
// open and unchanged.
bool SysWholeFile(SysFile* file, std::string_view& bytes);
// Bytes read (0 at the end of the file) or -1 with errno_out set.
long SysRead(SysFile* file, void* buffer, long count, int& errno_out);
// Bytes accepted; fewer than count means the system wrote fewer (a full disk).
long SysWrite(SysFile* file, const void* buffer, long count);
// The new file pointer, or -1 when the system refuses the move.
int64_t SysSeekFull(SysFile* file, int64_t offset, SysWhence whence);
inline int64_t SysSeek(SysFile* file, int64_t offset, SysWhence whence) {
  // Asking where the pointer of a cached file stands needs no call: a text
  // file asks for every line it reads.
  if (whence == SysWhence::kCurrent && offset == 0 && file->cached) return file->pointer;
  return SysSeekFull(file, offset, whence);
}
// Writes out what is gathered and closes; 0, 101 for a short write, or the
// system's code of a failed close. The file is gone either way.
int SysClose(SysFile* file);
// Writes out what every open file has gathered and forgets the blocks kept of
// files no longer open (the run is ending).
void FlushAllSysFiles();
// Turns the read-ahead and write gathering off (each call goes straight to the
// system); for tests that count system calls or compare both ways.
void SetSysFileCaching(bool on);

// Counters of the system calls made, for the benchmark.
struct SysCallCounts {
  long opens = 0, reads = 0, writes = 0, seeks = 0, closes = 0;
  long long bytes_read = 0, bytes_written = 0;
};
const SysCallCounts& SysCalls();

}  // namespace vecthelp
