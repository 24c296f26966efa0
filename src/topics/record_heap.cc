#include "topics/record_heap.h"

#include <cstdlib>

#include "console/run_end.h"

namespace vecthelp {

void* RecordHeap::AllocateBlock(size_t bytes) {
  Charge(bytes);
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) {
    Uncharge(bytes);
    RuntimeError(kHeapOverflow, "out of memory");
  }
  return block;
}

void* RecordHeap::AllocateRecordBlock(size_t bytes) {
  void* block = AllocateBlock(bytes);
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
  std::free(block);
  in_use_ -= bytes;
}

RecordHeap& UnlimitedHeap() {
  static RecordHeap heap;
  return heap;
}

}  // namespace vecthelp
