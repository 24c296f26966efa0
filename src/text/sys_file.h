// The layer between a TextFile being written and the system's file calls.
// Writes to a regular file are gathered into a block of 64 KiB before they go
// to the system: the help source of a large list is some 11 MiB. The
// TextFile above puts its bytes straight into the block and has them written
// with SysWriteOut; what SysWrite gathers is written out when the block is
// full, by SysFlush and on close. A write the system breaks
// off (EINTR) is made again, unless the file's interrupted answers true: a
// break ends a write that waits for a reader who stopped reading.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vecthelp {

// The block of a regular file: the bytes written out together.
constexpr long kWriteBlockSize = 64 * 1024;

// An open file being written; only this layer changes it.
struct SysFile {
  int fd = -1;
  bool gathering = false;      // a regular file: writes are gathered
  int64_t pointer = 0;         // where the next byte will land
  std::unique_ptr<unsigned char[]> block;
  long block_size = 0;         // bytes gathered, not yet written
  bool write_failed = false;   // a write came out short: later ones fail too
  int write_errno = 0;         // the system's reason for it
  std::string* sink = nullptr; // a file in memory: what is written is appended here
  std::function<bool()> interrupted;  // true: a write that waits is given up (EINTR)
  // Sees every byte that goes to the system, in order, just before it goes
  // (none for a file in memory).
  std::function<void(std::string_view)> watch;
};

// Takes over fd, open for writing, whose pointer stands at pointer. Only the
// writes to a regular file are gathered: a pipe or a device like /dev/full
// sees every write as the plain system call would make it.
SysFile* SysAdopt(int fd, int64_t pointer, bool regular,
                  std::function<bool()> interrupted = {});
// A file that keeps what is written to it in sink (never fails); such files
// touch nothing shared.
SysFile* SysOpenMemory(std::string* sink);
// Bytes accepted; fewer than count means the system wrote fewer (a full disk,
// a file size limit), with the reason in write_errno.
long SysWrite(SysFile* file, const void* buffer, long count);
// Writes out what is gathered; false when the system wrote fewer bytes.
bool SysFlush(SysFile* file);
// Writes count bytes of a writer that put them into the file's block itself
// (nothing is gathered then): false when the system wrote fewer, or a write
// failed before.
bool SysWriteOut(SysFile* file, const unsigned char* bytes, long count);
// Writes out what is gathered and closes: 0, 101 for a short write, or the
// system's code of a failed close, with the system's reason. The file is gone
// either way.
int SysClose(SysFile* file, int& reason);

}  // namespace vecthelp
