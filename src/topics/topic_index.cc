#include "topics/topic_index.h"

namespace vecthelp {

String255 LineAt(const Snapshot& list, int32_t start) {
  // The one reader of a first line: the pass's own and the helpers' alike.
  TextFile file;
  OpenRead(file, list);
  TextSeek(file, start);
  String255 line;
  ReadLine(file, line);
  return line;
}

}  // namespace vecthelp
