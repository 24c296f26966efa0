/*
 * Keeps one running count of bytes over malloc and free, tested against an optional limit and
 * reserve.
 */
#include "index/record_heap.h"

#include <cstdlib>

#include "run/run_end.h"

namespace vecthelp {

namespace {
size_t g_limit = 0;
size_t g_reserve = 0;
size_t g_in_use = 0;
}  // namespace

void SetHeapLimit(size_t bytes) { g_limit = bytes; }
void SetRecordReserve(size_t bytes) { g_reserve = bytes; }
size_t HeapInUse() { return g_in_use; }

void* AllocateBlock(size_t bytes) {
  ChargeHeap(bytes);
  // malloc(0) may return null, which would pass for a shortage.
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) {
    UnchargeHeap(bytes);
    RuntimeError(kHeapOverflow);
  }
  return block;
}

void* AllocateRecordBlock(size_t bytes) {
  void* block = AllocateBlock(bytes);
  // The block is already counted: with limit 10000, reserve 4096 and 5000 in use, a 1000-byte
  // record leaves 4000 and is refused.
  if (g_limit && g_limit - g_in_use < g_reserve) {
    ReleaseBlock(block, bytes);
    return nullptr;
  }
  return block;
}

void ChargeHeap(size_t bytes) {
  // Compared by subtraction, since g_in_use + bytes could wrap for a huge size.
  if (g_limit && bytes > g_limit - g_in_use) RuntimeError(kHeapOverflow);
  g_in_use += bytes;
}

void UnchargeHeap(size_t bytes) { g_in_use -= bytes; }

void ReleaseBlock(void* block, size_t bytes) {
  if (!block) return;
  std::free(block);
  g_in_use -= bytes;
}

}  // namespace vecthelp
