// The heap that topic records and list item arrays come from. It can report a
// shortage of memory for a new record without ending the run (the record
// allocation guard): with a reserve set, a record is refused when, after it was
// allocated, less than the reserve would remain free. Anything that cannot be
// allocated at all ends the run with the heap overflow error (203).
//
// In normal use the heap is the system's, whose free space is not known, so the
// reserve never refuses a record there; SetHeapLimit gives the layer a heap of
// a fixed size, as the real-mode program has, to make the guard and the
// overflow observable.
#pragma once

#include <cstddef>

namespace vecthelp {

// The reserve of the real-mode program: 256 paragraphs.
constexpr size_t kRealModeReserve = 4096;

// Limits the heap to bytes in all (0: the system's heap, no limit).
void SetHeapLimit(size_t bytes);
// Free bytes a record allocation must leave (0: no guard).
void SetRecordReserve(size_t bytes);
// Bytes handed out and not yet released.
size_t HeapInUse();

// A block of bytes; ends the run with 203 when it cannot be had.
void* AllocateBlock(size_t bytes);
// A block for a new record; nullptr when it would leave less than the reserve
// free (the block is given back); ends the run with 203 when it cannot be had.
void* AllocateRecordBlock(size_t bytes);
// Gives back a block of the given size.
void ReleaseBlock(void* block, size_t bytes);
// Counts bytes as taken from the heap without allocating them (an item array
// whose slots are all allocated at once, but whose size the heap sees grow);
// ends the run with 203 when they are not there.
void ChargeHeap(size_t bytes);
void UnchargeHeap(size_t bytes);

}  // namespace vecthelp
