// Blocks of a regular file asked for ahead of the bytes written to it. A file
// system that allocates blocks late (ext4's delayed allocation) reserves
// every block a write fills, one by one; blocks allocated ahead of the
// writes (Linux's fallocate, the file's size unchanged) are filled for some
// 0.7x the system time. The blocks are asked for a step at a time as the
// writes come, never past a limit: what is asked for and not written stays
// with the file beyond its end until the file is cut there (a writer that
// owns its file does, on closing it; the console asks only for bytes that
// are certain to come).
#pragma once

#include <cstdint>

namespace vecthelp {

// How many bytes past a write's end are asked for at once.
constexpr uint64_t kReserveStep = 1 << 20;

struct FileReserve {
  uint64_t reserved = 0;  // the file's blocks are asked for up to this byte
  uint64_t limit = 0;     // and never past this one
  bool refused = false;   // the file system does not allocate ahead: no more asking
  bool asked = false;     // blocks were asked for
};

// From now on the blocks of the bytes from at up to limit may be asked for.
void ReserveUpTo(FileReserve& reserve, uint64_t at, uint64_t limit);

// Before a write of the bytes of fd up to end: the blocks from where the
// last asking ended, up to a step past end, within the limit.
void ReserveAhead(int fd, FileReserve& reserve, uint64_t end);

}  // namespace vecthelp
