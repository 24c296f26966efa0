#include "topics/topic_index.h"

namespace vecthelp {

String255 LineAt(const Snapshot& list, int32_t start) {
  return String255(LineViewAt(list, start));
}

}  // namespace vecthelp
