// The heap that topic records and list item arrays come from. It can report a
// shortage of memory for a new record without ending the run (the record
// allocation guard): with a reserve set, a record is refused when, after it was
// allocated, less than the reserve would remain free. Anything that cannot be
// allocated at all ends the run with the heap overflow error (203).
//
// A heap without a limit is the system's, whose free space is not known, so the
// reserve never refuses a record there; a limit gives the heap a fixed size, as
// the real-mode program has, to make the guard and the overflow observable.
// One heap serves one run's lists; only the index pass allocates from it.
#pragma once

#include <cstddef>
#include <vector>

namespace vecthelp {

// The reserve of the real-mode program: 256 paragraphs.
constexpr size_t kRealModeReserve = 4096;

class RecordHeap {
 public:
  // limit: bytes in all (0: the system's heap, no limit); reserve: free bytes
  // a record allocation must leave (0: no guard).
  explicit RecordHeap(size_t limit = 0, size_t reserve = 0) : limit_(limit), reserve_(reserve) {}
  RecordHeap(const RecordHeap&) = delete;
  RecordHeap& operator=(const RecordHeap&) = delete;

  // Bytes handed out and not yet released.
  size_t InUse() const { return in_use_; }
  // A block of bytes; ends the run with 203 when it cannot be had.
  void* AllocateBlock(size_t bytes);
  // A block for a new record; nullptr when it would leave less than the
  // reserve free (the block is given back); ends the run with 203 when it
  // cannot be had.
  void* AllocateRecordBlock(size_t bytes);
  // Gives back a block of the given size.
  void ReleaseBlock(void* block, size_t bytes);
  // Counts bytes as taken without allocating them (an item array whose slots
  // are all allocated at once, but whose size the heap sees grow); ends the
  // run with 203 when they are not there.
  void Charge(size_t bytes);
  void Uncharge(size_t bytes);
  ~RecordHeap();

 private:
  // Blocks are cut one after the other from chunks of this size: a record and
  // its keys take a few dozen bytes, to each of which the system's allocator
  // would add a header and its rounding (16,000 topics: 1 MiB less).
  static constexpr size_t kChunkSize = 64 * 1024;
  void FreeChunks();

  size_t limit_;
  size_t reserve_;
  size_t in_use_ = 0;
  std::vector<void*> chunks_;
  char* next_ = nullptr;  // where the next block is cut in the last chunk
  size_t left_ = 0;       // bytes left after it
};

// A heap without limit or reserve, for lists that are not a run's (tools, tests).
RecordHeap& UnlimitedHeap();

}  // namespace vecthelp
