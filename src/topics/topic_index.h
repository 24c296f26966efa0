// The index of one run: what the index pass builds and every later pass reads.
// It holds the interrupt list's bytes as the index pass read them (every pass
// reads the list from them), the records in key order and the boundaries of
// their texts. After the index pass nothing changes it: the passes get it as
// a const TopicIndex&.
#pragma once

#include "topics/record_heap.h"
#include "topics/topic_list.h"
#include "text/text_file.h"

namespace vecthelp {

struct TopicIndex {
  // The lists come from heap, which must outlive the index.
  explicit TopicIndex(RecordHeap& heap = UnlimitedHeap()) : topics(heap), boundaries(heap) {}
  TopicIndex(const TopicIndex&) = delete;
  TopicIndex& operator=(const TopicIndex&) = delete;

  Snapshot list;            // the interrupt list as first read
  TopicList topics;         // disposed of last: the boundaries go first
  BoundaryList boundaries;
  int skipped_records = 0;  // records the allocation guard refused
};

// The line of the list that begins at offset start, as ReadLine gives it.
String255 LineAt(const Snapshot& list, int32_t start);

}  // namespace vecthelp
