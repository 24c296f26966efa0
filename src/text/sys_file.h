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
#include <string>

namespace vecthelp {

struct SysFile;

enum class SysWhence { kStart, kCurrent, kEnd };

// Each open gives a file or nullptr with errno_out set to the system's code.
SysFile* SysOpenRead(const std::string& name, int& errno_out);
SysFile* SysOpenCreate(const std::string& name, int& errno_out);
SysFile* SysOpenAppend(const std::string& name, int& errno_out);
// Bytes read (0 at the end of the file) or -1 with errno_out set.
long SysRead(SysFile* file, void* buffer, long count, int& errno_out);
// Bytes accepted; fewer than count means the system wrote fewer (a full disk).
long SysWrite(SysFile* file, const void* buffer, long count);
// The new file pointer, or -1 when the system refuses the move.
int64_t SysSeek(SysFile* file, int64_t offset, SysWhence whence);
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
