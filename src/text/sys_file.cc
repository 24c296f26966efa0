#include "text/sys_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vecthelp {

namespace {

// Writes count bytes at the system's pointer; false, with the reason kept,
// when fewer went.
bool WriteAll(SysFile* f, const unsigned char* bytes, long count) {
  if (f->watch) f->watch(std::string_view(reinterpret_cast<const char*>(bytes), count));
  long done = 0;
  while (done < count) {
    // A break that came while the last call waited, or just before this
    // one, ends the write: a reader who stopped reading would hold it.
    if (f->interrupted && f->interrupted()) {
      f->write_failed = true;
      f->write_errno = EINTR;
      return false;
    }
    ssize_t n = ::write(f->fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f->write_failed = true;
      f->write_errno = n < 0 ? errno : ENOSPC;  // no byte taken: the device is full
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

SysFile* SysAdopt(int fd, int64_t pointer, bool regular, std::function<bool()> interrupted) {
  auto* f = new SysFile;
  f->interrupted = std::move(interrupted);
  f->fd = fd;
  f->pointer = pointer;
  f->gathering = regular;
  if (regular) {
    f->block.reset(new unsigned char[kWriteBlockSize]);
    // A small file is written before asking ahead would pay.
    ReserveUpTo(f->reserve, static_cast<uint64_t>(pointer) + kReserveStep, UINT64_MAX);
  }
  return f;
}

SysFile* SysOpenMemory(std::string* sink) {
  auto* f = new SysFile;
  f->sink = sink;
  f->pointer = static_cast<int64_t>(sink->size());
  // Its text is gathered as a regular file's is, and goes to the sink a
  // block or a flush at a time.
  f->block.reset(new unsigned char[kWriteBlockSize]);
  return f;
}

bool SysWriteOut(SysFile* f, const unsigned char* bytes, long count) {
  if (f->sink) {
    f->sink->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    f->pointer += count;
    return true;
  }
  if (f->write_failed) return false;
  if (f->gathering) ReserveAhead(f->fd, f->reserve, static_cast<uint64_t>(f->pointer + count));
  if (!WriteAll(f, bytes, count)) return false;
  f->pointer += count;
  return true;
}

int SysClose(SysFile* f, int& reason) {
  reason = 0;
  if (f->sink) {
    delete f;
    return 0;
  }
  int code = f->write_failed ? 101 : 0;
  if (code) reason = f->write_errno;
  // The blocks asked for past the file's end go back (also after a write
  // that came out short: a full disk gets them again). The size stays.
  struct stat status;
  if (f->gathering && f->reserve.asked && ::fstat(f->fd, &status) == 0 &&
      f->reserve.reserved > static_cast<uint64_t>(status.st_size))
    (void)::ftruncate(f->fd, status.st_size);
  if (::close(f->fd) != 0 && code == 0) code = reason = errno;
  delete f;
  return code;
}

}  // namespace vecthelp
