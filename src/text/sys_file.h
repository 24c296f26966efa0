// The layer between a TextFile being written and the system's file calls.
// A regular file and a file in memory have a block of 64 KiB: the TextFile
// above puts its bytes straight into it and has them written with
// SysWriteOut when it is full and at a flush (the help source of a large list
// is some 11 MiB); a pipe or a device gets the TextFile's 128-byte writes as
// they come. A write the system breaks off (EINTR) is made again, unless the
// file's interrupted answers true: a break ends a write that waits for a
// reader who stopped reading. A regular file past its first MiB has its
// blocks asked for ahead of the writes (file_reserve.h), and those past its
// end given back when it is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text/file_reserve.h"

namespace vecthelp {

// The block of a regular file: the bytes written out together.
constexpr long kWriteBlockSize = 64 * 1024;

// An open file being written; only this layer changes it.
struct SysFile {
  int fd = -1;
  bool gathering = false;      // a regular file: its bytes are gathered in block
  int64_t pointer = 0;         // where the next byte will land
  std::unique_ptr<unsigned char[]> block;  // a regular file's or a file in memory's
  FileReserve reserve;         // a regular file's blocks asked for ahead
  bool write_failed = false;   // a write came out short: later ones fail too
  int write_errno = 0;         // the system's reason for it
  std::string* sink = nullptr; // a file in memory: what is written is appended here
  std::function<bool()> interrupted;  // true: a write that waits is given up (EINTR)
  // Sees every byte that goes to the system, in order, just before it goes
  // (none for a file in memory).
  std::function<void(std::string_view)> watch;
};

// Takes over fd, open for writing, whose pointer stands at pointer. Only a
// regular file gets a block: a pipe or a device like /dev/full sees every
// write as the plain system call would make it.
SysFile* SysAdopt(int fd, int64_t pointer, bool regular,
                  std::function<bool()> interrupted = {});
// A file that keeps what is written to it in sink (never fails); such files
// touch nothing shared.
SysFile* SysOpenMemory(std::string* sink);
// Writes count bytes: false when the system wrote fewer (a full disk, a file
// size limit; the reason in write_errno), or a write failed before.
bool SysWriteOut(SysFile* file, const unsigned char* bytes, long count);
// Closes: 0, 101 when a write came out short, or the system's code of a
// failed close, with the system's reason. The file is gone either way.
int SysClose(SysFile* file, int& reason);

}  // namespace vecthelp
