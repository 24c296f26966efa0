#include "text/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/byte_scan.h"

namespace vecthelp {

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
// The largest list whose offsets fit into 32 signed bits.
constexpr int64_t kLargestList = INT32_MAX;

// Opens name with flags, making the call again when the system breaks it off,
// unless interrupted says the run is to end.
int OpenFd(const std::string& name, int flags, const std::function<bool()>& interrupted) {
  for (;;) {
    int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR || (interrupted && interrupted())) return fd;
  }
}

}  // namespace

LineEnd LineEndOf(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c == kCr) return LineEnd::kCr;
    if (c == kLf) return LineEnd::kLf;
  }
  return LineEnd::kCr;
}

HeldDescriptor& HeldDescriptor::operator=(HeldDescriptor&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void HeldDescriptor::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Fail(TextFile& file, int code, IoStep step, int reason) {
  file.code_ = code;
  file.failure_.step = step;
  file.failure_.input = file.mode_ == TextFileMode::kInput;
  file.failure_.reason = reason;
}

TextFile::~TextFile() {
  if (mode_ == TextFileMode::kClosed) return;
  Close(*this);
}

void OpenInput(TextFile& file, const Snapshot& snapshot) {
  file.input_ = reinterpret_cast<const unsigned char*>(snapshot.bytes.data());
  file.input_size_ = snapshot.bytes.size();
  file.input_padded_ = snapshot.bytes.Padded();
  file.input_at_ = 0;
  file.line_end_ = snapshot.line_end == LineEnd::kLf ? kLf : kCr;
  file.mode_ = TextFileMode::kInput;
}

namespace {

// Makes file closed and ready for an open; a file open before is closed.
void Reset(TextFile& file) {
  if (ModeOf(file) != TextFileMode::kClosed) Close(file);
  TakeIoCode(file);
}

}  // namespace

int OpenRead(TextFile& file, const std::string& name, Snapshot& snapshot,
             const std::function<bool()>& interrupted) {
  Reset(file);
  file.name_ = name;
  file.pending_code_ = file.pending_reason_ = 0;
  snapshot = Snapshot();
  int fd = OpenFd(name, O_RDONLY, interrupted);
  if (fd < 0) {
    int reason = errno;
    Fail(file, reason, IoStep::kOpen, reason);
    file.failure_.input = true;
    return reason;
  }
  struct stat st;
  size_t expected = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    snapshot.regular = true;
    snapshot.device = st.st_dev;
    snapshot.inode = st.st_ino;
    if (st.st_size > kLargestList) {
      ::close(fd);
      Fail(file, EOVERFLOW, IoStep::kOpen, EOVERFLOW);
      file.failure_.input = true;
      return EOVERFLOW;
    }
    expected = static_cast<size_t>(st.st_size);
  }
  int read_code =
      ReadWhole(fd, snapshot.bytes, expected, static_cast<size_t>(kLargestList), interrupted);
  // A regular file stays open: its inode number cannot go to a file made
  // later, which would then look like the list.
  if (snapshot.regular)
    snapshot.held = HeldDescriptor(fd);
  else
    ::close(fd);
  if (read_code == EOVERFLOW) {
    // A pipe that gave more than the largest list.
    snapshot.bytes.Clear();
    ReleaseIdentity(snapshot);
    Fail(file, EOVERFLOW, IoStep::kOpen, EOVERFLOW);
    file.failure_.input = true;
    return EOVERFLOW;
  }
  // The passes scan list text sixteen bytes at a time, past a line's end:
  // zeros follow the bytes (in the room the read left for them).
  snapshot.bytes.PadWithZeros();
  // A pipe's bytes came in a room that doubled as it filled: give back the
  // rest. A file's room was its size and one more; a copy would only double
  // the memory in use while it is made.
  if (snapshot.bytes.capacity() > snapshot.bytes.size() + snapshot.bytes.size() / 16 + 4096)
    snapshot.bytes.ShrinkToFit();
  snapshot.line_end = LineEndOf(snapshot.bytes);
  OpenInput(file, snapshot);
  // As a file read block by block: the open succeeded, the read fails.
  file.pending_code_ = read_code;
  file.pending_reason_ = read_code;
  return 0;
}

int OpenRead(TextFile& file, const std::string& name) {
  auto own = std::make_unique<Snapshot>();
  int code = OpenRead(file, name, *own);
  if (code == 0) file.own_ = std::move(own);
  return code;
}

int OpenRead(TextFile& file, const Snapshot& snapshot) {
  Reset(file);
  file.name_.clear();
  file.pending_code_ = file.pending_reason_ = 0;
  OpenInput(file, snapshot);
  return 0;
}


namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The null device keeps nothing: a help source written there mixes with no
// console, whatever else is sent there too.
bool IsNullDevice(const struct stat& st) {
  struct stat null;
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         st.st_rdev == null.st_rdev;
}

// The step of the standard stream (1 or 2) that is the file of st, or kNone.
IoStep StandardStreamOf(const struct stat& st) {
  if (IsNullDevice(st)) return IoStep::kNone;
  struct stat stream;
  if (::fstat(1, &stream) == 0 && SameFile(st, stream)) return IoStep::kStandardOutput;
  if (::fstat(2, &stream) == 0 && SameFile(st, stream)) return IoStep::kStandardError;
  return IoStep::kNone;
}

// True when the regular file name, whose identity is st, begins its first
// non-empty line with a byte of heads, or holds no such line, or cannot be
// read: only a file that is known to begin otherwise is refused. It is read
// through a descriptor of its own, opened without waiting, that must be the
// very file (a name changed meanwhile is not read).
bool BeginsWithOneOf(const std::string& name, const struct stat& st, std::string_view heads) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat read_st;
  bool begins = true;
  if (::fstat(fd, &read_st) == 0 && SameFile(st, read_st)) {
    unsigned char block[4096];
    off_t at = 0;
    for (;;) {
      ssize_t n = ::pread(fd, block, sizeof block, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      ssize_t i = 0;
      while (i < n && (block[i] == kCr || block[i] == kLf)) ++i;
      if (i < n) {
        begins = heads.find(static_cast<char>(block[i])) != std::string_view::npos;
        break;
      }
      at += n;
    }
  }
  ::close(fd);
  return begins;
}

}  // namespace

int OpenCreate(TextFile& file, const std::string& name, const CreateChecks* checks,
               const std::function<bool()>& interrupted) {
  Reset(file);
  file.name_ = name;
  // Opened without emptying it: what it is must be known first.
  int fd = OpenFd(name, O_WRONLY | O_CREAT, interrupted);
  if (fd < 0) {
    int reason = errno;
    Fail(file, reason, IoStep::kCreate, reason);
    return reason;
  }
  struct stat st;
  bool known = ::fstat(fd, &st) == 0;
  if (known && checks) {
    // The list's identity is its own while the snapshot holds its descriptor.
    const Snapshot* list = checks->list;
    IoStep refused = IoStep::kNone;
    if (list && list->regular && st.st_dev == list->device && st.st_ino == list->inode)
      refused = IoStep::kSameFile;
    else if (checks->not_standard_streams)
      refused = StandardStreamOf(st);
    if (refused == IoStep::kNone && !checks->line_heads.empty() && S_ISREG(st.st_mode) &&
        st.st_size > 0 && !BeginsWithOneOf(name, st, checks->line_heads))
      refused = IoStep::kNotHelpSource;
    if (refused != IoStep::kNone) {
      ::close(fd);
      Fail(file, EEXIST, refused, EEXIST);
      return EEXIST;
    }
  }
  // A second run on the same help source would interleave its writes. A
  // device (/dev/null, /dev/full, a terminal) keeps no file to interleave
  // in, and any number of runs may write to it at once.
  if (checks && !(known && S_ISCHR(st.st_mode))) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int reason = errno;
      ::close(fd);
      Fail(file, reason, IoStep::kLock, reason);
      return reason;
    }
  }
  bool regular = known && S_ISREG(st.st_mode);
  // A file that is empty already is not truncated: the file system takes a
  // truncation to nothing as a file being replaced, and starts writing its
  // new contents to disk at its close, which the run would pay for.
  if (regular && (::fstat(fd, &st) != 0 || st.st_size != 0) && ::ftruncate(fd, 0) != 0) {
    int reason = errno;
    ::close(fd);
    Fail(file, reason, IoStep::kCreate, reason);
    return reason;
  }
  file.handle_ = SysAdopt(fd, 0, regular, interrupted);
  file.position_ = 0;
  if (regular) {
    // The bytes go straight into the block (see TextFile).
    file.out_ = file.handle_->block.get();
    file.room_ = static_cast<uint32_t>(kWriteBlockSize);
  }
  file.mode_ = TextFileMode::kOutput;
  return 0;
}

int HoldLock(const TextFile& file) {
  if (file.mode_ != TextFileMode::kOutput || !file.handle_ || file.handle_->fd < 0) return -1;
  // A pipe or FIFO is left alone: its reader sees the end when the file closes.
  if (!file.handle_->gathering) return -1;
  return ::fcntl(file.handle_->fd, F_DUPFD_CLOEXEC, 0);
}

void WatchWrites(TextFile& file, std::function<void(std::string_view)> watch) {
  if (file.mode_ == TextFileMode::kOutput && file.handle_ && !file.handle_->sink)
    file.handle_->watch = std::move(watch);
}

int OpenToMemory(TextFile& file, std::string* sink) {
  Reset(file);
  file.name_.clear();
  file.handle_ = SysOpenMemory(sink);
  file.position_ = 0;
  // The bytes go straight into the block, as a regular file's do.
  file.out_ = file.handle_->block.get();
  file.room_ = static_cast<uint32_t>(kWriteBlockSize);
  file.mode_ = TextFileMode::kOutput;
  return 0;
}

// Writes the buffered bytes out; false (code 101) when fewer were written.
bool FlushBuffer(TextFile& file) {
  long n = file.position_;
  file.position_ = 0;
  if (n == 0) return true;
  if (!SysWriteOut(file.handle_, file.out_, n)) {
    Fail(file, 101, IoStep::kWrite, file.handle_->write_errno);
    return false;
  }
  return true;
}

int Flush(TextFile& file) {
  if (file.mode_ != TextFileMode::kOutput) return 0;
  if (!FlushBuffer(file)) return 101;
  if (file.handle_->write_failed) {
    Fail(file, 101, IoStep::kWrite, file.handle_->write_errno);
    return 101;
  }
  return 0;
}

int Close(TextFile& file) {
  if (file.mode_ == TextFileMode::kClosed) {
    Fail(file, 103, IoStep::kMisuse, 0);
    return 103;
  }
  int code = 0;
  int reason = 0;
  if (file.mode_ == TextFileMode::kOutput) {
    if (!FlushBuffer(file)) {
      code = 101;
      reason = file.failure_.reason;
    }
    int close_reason = 0;
    int close_code = SysClose(file.handle_, close_reason);
    if (code == 0) {
      code = close_code;
      reason = close_reason;
    }
    file.handle_ = nullptr;
  }
  bool input = file.mode_ == TextFileMode::kInput;
  file.mode_ = TextFileMode::kClosed;
  file.position_ = 0;
  file.out_ = file.buffer_;
  file.room_ = TextFile::kBufferSize;
  file.input_ = nullptr;
  file.input_size_ = file.input_at_ = 0;
  file.own_.reset();
  if (code) {
    Fail(file, code, code == 101 ? IoStep::kWrite : IoStep::kClose, reason);
    file.failure_.input = input;
  }
  return code;
}

namespace {

// Gives the code of a read that failed when the file was opened.
bool TakePendingFailure(TextFile& file) {
  if (!file.pending_code_) return false;
  Fail(file, file.pending_code_, IoStep::kRead, file.pending_reason_);
  file.pending_code_ = 0;
  return true;
}

}  // namespace

std::string_view ReadLineViewSlow(TextFile& file) {
  if (file.mode_ != TextFileMode::kInput) {
    Fail(file, 104, IoStep::kMisuse, 0);
    return {};
  }
  if (file.input_at_ >= file.input_size_) {
    TakePendingFailure(file);
    return {};
  }
  const unsigned char* p = file.input_ + file.input_at_;
  size_t left = file.input_size_ - file.input_at_;
  size_t limit = left < String255::kCapacity ? left : String255::kCapacity;
  size_t n;
  if (file.input_padded_) {
    n = ScanFor(reinterpret_cast<const char*>(p), limit, static_cast<char>(file.line_end_));
  } else {
    const void* hit = std::memchr(p, file.line_end_, limit);
    n = hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - p) : limit;
  }
  file.input_at_ += n;
  const std::string_view line(reinterpret_cast<const char*>(p), n);
  // A line of 255 characters leaves the rest of the line (its 256th
  // character, or its line end) for the next read.
  if (n == limit) return line;
  ++file.input_at_;  // the line end
  if (file.line_end_ == kCr && file.input_at_ < file.input_size_ && file.input_[file.input_at_] == kLf)
    ++file.input_at_;
  return line;
}

void ReadLine(TextFile& file, String255& s) {
  const std::string_view line = ReadLineView(file);
  if (!line.empty()) std::memcpy(s.MutableBytes(), line.data(), line.size());
  s.SetLength(static_cast<int>(line.size()));
}

std::string_view LineViewAt(const Snapshot& list, int32_t start) {
  if (start < 0 || static_cast<size_t>(start) >= list.bytes.size()) return {};
  const char* p = list.bytes.data() + start;
  size_t left = list.bytes.size() - static_cast<size_t>(start);
  size_t limit = left < String255::kCapacity ? left : String255::kCapacity;
  const char end = list.line_end == LineEnd::kLf ? static_cast<char>(kLf) : static_cast<char>(kCr);
  const void* hit = std::memchr(p, end, limit);
  return {p, hit ? static_cast<size_t>(static_cast<const char*>(hit) - p) : limit};
}

bool AtEndSlow(TextFile& file) {
  if (file.mode_ != TextFileMode::kInput) {
    Fail(file, 104, IoStep::kMisuse, 0);
    return true;
  }
  if (file.input_at_ < file.input_size_) return false;
  TakePendingFailure(file);
  return true;
}

void WriteSlow(TextFile& file, std::string_view text) {
  if (file.mode_ != TextFileMode::kOutput) {
    Fail(file, 105, IoStep::kMisuse, 0);
    return;
  }
  if (file.out_ != file.buffer_) {
    // Into the block. Where it is full, what it holds goes out, a regular
    // file's up to the last block boundary of the file (the system then takes
    // whole pages; only the first write after a flush is not a whole block),
    // and the rest begins the next block.
    while (!text.empty()) {
      const size_t room = file.room_ - file.position_;
      const size_t n = text.size() < room ? text.size() : room;
      std::memcpy(file.out_ + file.position_, text.data(), n);
      file.position_ = static_cast<uint32_t>(file.position_ + n);
      text.remove_prefix(n);
      if (file.position_ < file.room_) continue;
      const uint64_t end = static_cast<uint64_t>(file.handle_->pointer) + file.position_;
      const uint32_t rest = file.handle_->gathering ? static_cast<uint32_t>(end % kWriteBlockSize) : 0;
      const uint32_t out = file.position_ - rest;
      if (!SysWriteOut(file.handle_, file.out_, out)) {
        file.position_ = 0;
        Fail(file, 101, IoStep::kWrite, file.handle_->write_errno);
        return;
      }
      std::memmove(file.out_, file.out_ + out, rest);
      file.position_ = rest;
    }
    return;
  }
  const char* p = text.data();
  size_t left = text.size();
  // The buffer goes down whenever it is full. The full buffers that the text
  // would fill after the first one go down as one piece, straight from the
  // text: the same bytes in the same call, so a write that fails does so at
  // the same text as buffer by buffer.
  while (left > 0) {
    if (file.position_ == 0 && left >= TextFile::kBufferSize) {
      long whole = static_cast<long>(left - left % TextFile::kBufferSize);
      if (!SysWriteOut(file.handle_, reinterpret_cast<const unsigned char*>(p), whole)) {
        Fail(file, 101, IoStep::kWrite, file.handle_->write_errno);
        return;
      }
      p += whole;
      left -= whole;
      continue;
    }
    size_t room = TextFile::kBufferSize - file.position_;
    size_t n = left < room ? left : room;
    std::memcpy(file.buffer_ + file.position_, p, n);
    file.position_ = static_cast<uint32_t>(file.position_ + n);
    p += n;
    left -= n;
    if (file.position_ == TextFile::kBufferSize && !FlushBuffer(file)) return;
  }
}

bool TextSeek(TextFile& file, int32_t offset) {
  if (file.mode_ != TextFileMode::kInput || offset < 0) return false;
  file.input_at_ = static_cast<size_t>(offset);
  return true;
}

int32_t TextFileSize(TextFile& file) {
  switch (file.mode_) {
    case TextFileMode::kInput: return static_cast<int32_t>(file.input_size_);
    case TextFileMode::kOutput: return static_cast<int32_t>(file.handle_->pointer);
    default: return -1;
  }
}

}  // namespace vecthelp
