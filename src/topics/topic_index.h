// The index of one run: what the index pass builds and every later pass reads.
// It holds the interrupt list's bytes as the index pass read them (every pass
// reads the list from them), the records in key order and the boundaries of
// their texts. After the index pass nothing changes it: the passes get it as
// a const TopicIndex&.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // The title of every topic (TopicTitle of its key), one after the other,
  // made once the records stand in order (MakeTitles): the passes show a
  // topic's title up to three times.
  std::string titles;
  std::vector<uint32_t> title_ends;
  uint64_t titles_made_at = ~uint64_t{0};  // topics.Changes() when they were made
};

// Makes index.titles for the records as they stand.
void MakeTitles(TopicIndex& index);

// The title of topic n: as MakeTitles made it, or made now when the records
// changed since.
String255 TitleOf(const TopicIndex& index, int n);

}  // namespace vecthelp
