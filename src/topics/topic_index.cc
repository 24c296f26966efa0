#include "topics/topic_index.h"

#include "topics/topic_title.h"

namespace vecthelp {

void MakeTitles(TopicIndex& index) {
  const int count = index.topics.ItemCount();
  index.titles.clear();
  index.title_ends.clear();
  index.title_ends.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    index.titles.append(TopicTitle(index.topics.RecordAt(n)->Key.Value()).View());
    index.title_ends.push_back(static_cast<uint32_t>(index.titles.size()));
  }
  index.titles_made_at = index.topics.Changes();
}

String255 TitleOf(const TopicIndex& index, int n) {
  if (index.titles_made_at != index.topics.Changes())
    return TopicTitle(index.topics.RecordAt(n)->Key.Value());
  const uint32_t begin = n > 0 ? index.title_ends[static_cast<size_t>(n) - 1] : 0;
  return String255(std::string_view(index.titles).substr(begin, index.title_ends[static_cast<size_t>(n)] - begin));
}

}  // namespace vecthelp
