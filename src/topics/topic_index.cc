/*
 * Builds flat arrays beside the topic records and the boundaries, so that lookups by topic number
 * or text position touch little memory. Each build notes the Changes() count of its source list. A
 * lookup compares that count with the present one and goes back to the list itself when they
 * differ, so stale arrays cost time but do not give wrong answers.
 */
#include "topics/topic_index.h"

#include <algorithm>
#include <cstring>

#include "topics/topic_title.h"

namespace vecthelp {

void MakeTitles(TopicIndex& index) {
  const int count = index.topics.ItemCount();
  index.titles.clear();
  index.title_ends.clear();
  index.title_ends.reserve(static_cast<size_t>(count));
  index.heads.clear();
  index.heads.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    // The records stand in key order, not in the order of the heap.
    AskForRecord(index.topics, n + 8);
    const TopicRecord& record = *index.topics.RecordAt(n);
    const std::string_view key = record.Key.View();
    index.titles.append(TopicTitle(String255(key)).View());
    // Only ends are kept: titles of 2 and 3 bytes give ends 2 and 5, and TitleOf cuts the second
    // from 2 up to 5.
    index.title_ends.push_back(static_cast<uint32_t>(index.titles.size()));
    TopicIndex::Head head{};
    head.start = record.Start;
    head.size = static_cast<uint8_t>(std::min(key.size(), TopicIndex::Head::kBytes));
    if (head.size) std::memcpy(head.bytes, key.data(), head.size);  // an empty key may have no bytes
    index.heads.push_back(head);
  }
  index.made_at = index.topics.Changes();
}

void MakeBoundaryIndex(TopicIndex& index) {
  const BoundaryList& boundaries = index.boundaries;
  const int count = boundaries.ItemCount();
  const int32_t last = count > 0 ? boundaries.PositionAt(count - 1) : 0;
  // Stretches of 4 KiB, longer where a list holds few boundaries for its
  // size: some two stretches for each boundary at most.
  int shift = 12;
  while (shift < 30 && (last >> shift) > 2 * count) ++shift;
  // With last = 1000000 and 10 boundaries, shift climbs from 12 to 16, where 1000000 >> 16 = 15 is
  // no longer above 20: 16 stretches.
  const size_t stretches = static_cast<size_t>(last >> shift) + 1;
  index.boundary_index.assign(stretches, count);
  int at = 0;
  for (size_t k = 0; k < stretches; ++k) {
    // Stretch starts and positions both ascend, so at never goes back and one pass over the
    // boundaries fills every stretch.
    const int64_t from = static_cast<int64_t>(k) << shift;
    while (at < count && boundaries.PositionAt(at) < from) ++at;
    index.boundary_index[k] = at;
  }
  index.boundary_shift = shift;
  index.boundaries_at = boundaries.Changes();
}

bool NextBoundary(const TopicIndex& index, int32_t start, int32_t& next) {
  const BoundaryList& boundaries = index.boundaries;
  const int count = boundaries.ItemCount();
  int at = 0;
  // A negative start would turn into a huge stretch number when cast, so it takes the search too.
  if (index.boundaries_at != boundaries.Changes() || start < 0) {
    if (!FindSorted(boundaries, start, at)) return false;
  } else {
    // With a shift of 12, start 5000 lies in stretch 1, and the walk begins at the first boundary
    // at or past 4096. A start beyond the last stretch gets count and is refused below.
    const size_t k = static_cast<size_t>(start) >> index.boundary_shift;
    at = k < index.boundary_index.size() ? index.boundary_index[k] : count;
    while (at < count && boundaries.PositionAt(at) < start) ++at;
    if (at == count || boundaries.PositionAt(at) != start) return false;
  }
  if (at + 1 >= count) return false;
  next = boundaries.PositionAt(at + 1);
  return true;
}

std::string_view KeyHeadOf(const TopicIndex& index, int n) {
  if (index.made_at != index.topics.Changes())
    return index.topics.RecordAt(n)->Key.View().substr(0, TopicIndex::Head::kBytes);
  const TopicIndex::Head& head = index.heads[static_cast<size_t>(n)];
  return {head.bytes, head.size};
}

int32_t StartOf(const TopicIndex& index, int n) {
  if (index.made_at != index.topics.Changes()) return index.topics.RecordAt(n)->Start;
  return index.heads[static_cast<size_t>(n)].start;
}

String255 TitleOf(const TopicIndex& index, int n) {
  if (index.made_at != index.topics.Changes())
    return TopicTitle(index.topics.RecordAt(n)->Key.Value());
  const uint32_t begin = n > 0 ? index.title_ends[static_cast<size_t>(n) - 1] : 0;
  return String255(std::string_view(index.titles).substr(begin, index.title_ends[static_cast<size_t>(n)] - begin));
}

}  // namespace vecthelp
