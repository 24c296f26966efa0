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
    index.title_ends.push_back(static_cast<uint32_t>(index.titles.size()));
    TopicIndex::Head head{};
    head.start = record.Start;
    head.size = static_cast<uint8_t>(std::min(key.size(), TopicIndex::Head::kBytes));
    if (head.size) std::memcpy(head.bytes, key.data(), head.size);  // an empty key may have no bytes
    index.heads.push_back(head);
  }
  index.made_at = index.topics.Changes();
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
