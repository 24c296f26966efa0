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
  // The first bytes of every topic's key and where its text begins, made with
  // the titles: the index pages choose their members and find their first
  // lines by them, without a visit to each record and then to its key.
  struct Head {
    int32_t start;
    uint8_t size;  // of the key's first bytes, at most kBytes
    static constexpr size_t kBytes = 5;
    char bytes[kBytes];
  };
  std::vector<Head> heads;
  uint64_t made_at = ~uint64_t{0};  // topics.Changes() when titles and heads were made
  // For each stretch of the list (1 << boundary_shift bytes, 4 KiB or more),
  // the place among the boundaries of the first one at or past its start
  // (MakeBoundaryIndex): where a topic's text ends is found in a look or two
  // instead of a search of all the boundaries for each topic.
  std::vector<int32_t> boundary_index;
  int boundary_shift = 12;
  uint64_t boundaries_at = ~uint64_t{0};  // boundaries.Changes() when it was made
};

// Makes index.titles and index.heads for the records as they stand.
void MakeTitles(TopicIndex& index);

// Makes index.boundary_index for the boundaries as they stand.
void MakeBoundaryIndex(TopicIndex& index);

// The boundary after start, which must be a boundary itself: where the text
// that begins there ends. False when start is no boundary or the last one.
// By the boundary index when it is made for the boundaries as they stand,
// else by a search.
bool NextBoundary(const TopicIndex& index, int32_t start, int32_t& next);

// The first five bytes of topic n's key (all of a shorter key): enough to
// tell its category (the first two), its class (the third) and its
// interrupt (the fourth and fifth). As MakeTitles made it, or taken from the
// record when the records changed since.
std::string_view KeyHeadOf(const TopicIndex& index, int n);

// Where the text of topic n begins in the list.
int32_t StartOf(const TopicIndex& index, int n);
// Asks the memory for the first line of topic n's text: the two lines of
// memory it begins in, since most first lines pass the end of the first;
// changes nothing. For a pass that reads first lines far apart, some topics
// ahead.
inline void AskForFirstLine(const TopicIndex& index, int n) {
  const char* line = index.list.bytes.data() + StartOf(index, n);
  __builtin_prefetch(line);
  __builtin_prefetch(line + 64);
}

// The title of topic n: as MakeTitles made it, or made now when the records
// changed since.
String255 TitleOf(const TopicIndex& index, int n);

}  // namespace vecthelp
