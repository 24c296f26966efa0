#include "text/file_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

namespace vecthelp {

void ReserveUpTo(FileReserve& reserve, uint64_t at, uint64_t limit) {
  // Nothing past the size the process may give a file: its writes end there.
  struct rlimit most;
  if (::getrlimit(RLIMIT_FSIZE, &most) == 0 && most.rlim_cur != RLIM_INFINITY)
    limit = std::min<uint64_t>(limit, most.rlim_cur);
  reserve.reserved = std::max(reserve.reserved, at);
  reserve.limit = std::max(reserve.limit, limit);
}

void ReserveAhead(int fd, FileReserve& reserve, uint64_t end) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (reserve.refused || end <= reserve.reserved || reserve.reserved >= reserve.limit) return;
  const uint64_t to = std::min(reserve.limit, end + kReserveStep);
  // A file system that cannot (EOPNOTSUPP), a full one, a size limit: the
  // writes go on as they would have, and find whatever they find.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserve.reserved),
                  static_cast<off_t>(to - reserve.reserved)) != 0) {
    reserve.refused = true;
    return;
  }
  reserve.reserved = to;
  reserve.asked = true;
#else
  (void)fd;
  (void)end;
  reserve.refused = true;
#endif
}

}  // namespace vecthelp
