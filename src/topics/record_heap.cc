/*
 * Cuts blocks by moving a pointer through malloc'd chunks, while in_use_ counts the bytes asked
 * for against the limit. A request is charged first and cut afterwards; a release takes the charge
 * back. The chunks are freed together, when the count falls to zero or the heap is destroyed, so a
 * release must name the size that was allocated.
 */
#include "topics/record_heap.h"

#include <cstdlib>

#include "console/run_end.h"

namespace vecthelp {

namespace {

// Blocks keep the alignment of a record.
size_t Rounded(size_t bytes) { return bytes == 0 ? 8 : (bytes + 7) & ~static_cast<size_t>(7); }

}  // namespace

RecordHeap::~RecordHeap() { FreeChunks(); }

void RecordHeap::FreeChunks() {
  for (void* chunk : chunks_) std::free(chunk);
  chunks_.clear();
  next_ = nullptr;
  left_ = 0;
}

void* RecordHeap::AllocateBlock(size_t bytes) {
  Charge(bytes);
  const size_t size = Rounded(bytes);
  if (size > left_) {
    const size_t chunk_size = size > kChunkSize ? size : kChunkSize;
    void* chunk = std::malloc(chunk_size);
    if (chunk) {
      try {
        chunks_.push_back(chunk);
      } catch (...) {
        std::free(chunk);
        chunk = nullptr;
      }
    }
    if (!chunk) {
      in_use_ -= bytes;
      RuntimeError(kHeapOverflow, "out of memory");
    }
    next_ = static_cast<char*>(chunk);
    left_ = chunk_size;
  }
  void* block = next_;
  next_ += size;
  left_ -= size;
  return block;
}

void* RecordHeap::AllocateRecordBlock(size_t bytes) {
  void* block = AllocateBlock(bytes);
  // With a limit of 10000 and a reserve of 4096, a record that brings in_use_ to 5905 leaves 4095
  // and is given back.
  if (limit_ && limit_ - in_use_ < reserve_) {
    ReleaseBlock(block, bytes);
    return nullptr;
  }
  return block;
}

void RecordHeap::Charge(size_t bytes) {
  if (limit_ && bytes > limit_ - in_use_) RuntimeError(kHeapOverflow, "out of memory");
  in_use_ += bytes;
}

void RecordHeap::ReleaseBlock(void* block, size_t bytes) {
  if (!block) return;
  // The block cut last is cut again next; any other stays until the heap is
  // empty again.
  const size_t size = Rounded(bytes);
  if (static_cast<char*>(block) + size == next_) {
    next_ = static_cast<char*>(block);
    left_ += size;
  }
  // Comes last: a count of zero frees the chunks and resets next_ and left_.
  Uncharge(bytes);
}

void RecordHeap::Uncharge(size_t bytes) {
  in_use_ -= bytes;
  if (in_use_ == 0) FreeChunks();  // every list of the heap is gone
}

RecordHeap& UnlimitedHeap() {
  static RecordHeap heap;
  return heap;
}

}  // namespace vecthelp
