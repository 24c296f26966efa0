#include "console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <climits>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/helper_thread.h"
#include "console/run_end.h"

namespace vecthelp {

namespace {

void OnBreak(int) { g_user_break = 1; }

// The most a pipe takes at once when poll says it takes more.
constexpr size_t kAtomicWrite = PIPE_BUF;

// The pieces of one write, what is gathered and what follows it, as far as
// the descriptor has not taken them yet.
struct Pieces {
  struct iovec at[2];
  int next = 0;
  int count = 0;
  void Add(const char* data, size_t size) {
    if (size > 0) at[count++] = {const_cast<char*>(data), size};
  }
  bool Left() const { return next < count; }
  // Takes the n bytes written off the front; true when some are left.
  bool Took(size_t n) {
    while (next < count && n >= at[next].iov_len) n -= at[next++].iov_len;
    if (next == count) return false;
    at[next].iov_base = static_cast<char*>(at[next].iov_base) + n;
    at[next].iov_len -= n;
    return true;
  }
};

// The first n bytes of data (size bytes), then of more.
Pieces FirstBytes(const char* data, size_t size, const char* more, size_t more_size, size_t n) {
  Pieces pieces;
  const size_t from_data = std::min(size, n);
  pieces.Add(data, from_data);
  pieces.Add(more, std::min(more_size, n - from_data));
  return pieces;
}

// Of total bytes written at offset, those past the last boundary (a multiple
// of alignment) that they reach: they wait for the next write.
size_t BytesPastBoundary(uint64_t offset, size_t total, size_t alignment) {
  const size_t past = static_cast<size_t>((offset + total) % alignment);
  return past < total ? past : total;
}

// Fills [at, at + bytes) with copies of its first width bytes, which are
// there: the copies double, so that a figure a few bytes long is not copied
// one by one.
void RepeatFirst(char* at, size_t width, size_t bytes) {
  for (size_t made = width; made < bytes; made *= 2)
    std::memcpy(at + made, at, made < bytes - made ? made : bytes - made);
}

// Puts the last keep bytes of data (size bytes), then more, at the start of
// hold, which may be data itself.
void KeepLast(size_t keep, char* hold, const char* data, size_t size, const char* more, size_t more_size) {
  if (keep == 0) return;
  if (keep <= more_size) {
    std::memcpy(hold, more + more_size - keep, keep);
    return;
  }
  const size_t from_data = keep - more_size;
  std::memmove(hold, data + size - from_data, from_data);
  if (more_size > 0) std::memcpy(hold + from_data, more, more_size);
}

}  // namespace

std::atomic<int> g_user_break{0};
static_assert(std::atomic<int>::is_always_lock_free, "the break handler stores into it");

void InstallBreakHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnBreak;
  action.sa_flags = 0;  // no restart: a call that waits is broken off, and the run ends
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void RaiseBreak() { g_user_break = 1; }

void ClearBreak() { g_user_break = 0; }

int64_t MonotonicNanoseconds() {
  // The coarse clock: its few milliseconds of resolution are fine against the
  // 40 ms a terminal flushes by, and it costs a quarter of the fine one at
  // every figure a terminal is given.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The writer thread of a console and what it shares with the console. The
// console hands it jobs in order; only the writer touches its copies of the
// series. Left to the end of the process when it still waits in a write
// that no reader takes (the run must end all the same).
// One job of a console's writer, in the order the console hands them over.
struct WriterJob {
  enum Kind : uint8_t { kText, kSeries, kPrefix, kFigures, kForget, kExpect } kind = kText;
  const ProgressSeries* series = nullptr;  // the console's series, as the copy's name
  std::string text;                         // the text, or the new prefix
  bool whole = false;                       // kText: what the writer holds back goes too
  std::unique_ptr<ProgressSeries> copy;     // kSeries: the writer's copy
  size_t begin = 0, size = 0;               // kFigures: the bytes of the series' text; kExpect: size
};

struct Console::Writer {
  using Job = WriterJob;

  explicit Writer(int descriptor) : fd(descriptor) {}
  void Run();
  // Writes size bytes after those held back, but for the bytes past the last
  // boundary of a regular file unless whole; after a break all, but only what
  // the descriptor takes within the grace time, a piece it takes without
  // waiting at a time.
  void Write(const char* data, size_t size, bool whole);

  const int fd;
  // A regular file's: the bytes past its last boundary, where it writes next.
  std::unique_ptr<char[]> held_back;
  size_t held_back_size = 0;
  uint64_t offset = 0;
  FileReserve reserve;  // its blocks asked for ahead of the writes
  std::mutex mutex;
  std::condition_variable work;      // a job came, or the console stops
  std::condition_variable progress;  // a job was done
  std::deque<Job> jobs;
  size_t queued_text = 0;  // bytes of text in jobs
  bool busy = false;       // a job is being done
  bool stop = false;
  std::atomic<bool> stalled{false};  // a break came: the figures still to come are left out
  int64_t stalled_until = 0;         // the writer's own: when its grace time ends
  std::thread thread;
  std::unordered_map<const ProgressSeries*, std::unique_ptr<ProgressSeries>> series;
};

void Console::Writer::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex);
      work.wait(lock, [this] { return !jobs.empty() || stop; });
      if (jobs.empty()) {
        lock.unlock();
        Write(nullptr, 0, true);
        return;
      }
      job = std::move(jobs.front());
      jobs.pop_front();
      busy = true;
    }
    switch (job.kind) {
      case Job::kText:
        Write(job.text.data(), job.text.size(), job.whole);
        break;
      case Job::kSeries:
        series[job.series] = std::move(job.copy);
        break;
      case Job::kPrefix:
        if (auto it = series.find(job.series); it != series.end()) it->second->PatchPrefix(job.text);
        break;
      case Job::kFigures:
        // After a break the run ends at once: its figures are left out.
        if (stalled) break;
        if (auto it = series.find(job.series); it != series.end())
          Write(it->second->text_.data() + job.begin, job.size, false);
        break;
      case Job::kForget:
        series.erase(job.series);
        break;
      case Job::kExpect:
        // The bytes of the jobs after this one: those held back come first.
        if (held_back) ReserveUpTo(reserve, offset, offset + held_back_size + job.size);
        break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      queued_text -= job.text.size();
      busy = false;
    }
    progress.notify_all();
  }
}

void Console::Writer::Write(const char* data, size_t size, bool whole) {
  const size_t total = held_back_size + size;
  const size_t keep =
      whole || !held_back || stalled ? 0 : BytesPastBoundary(offset, total, kWriteAlignment);
  Pieces pieces = FirstBytes(held_back.get(), held_back_size, data, size, total - keep);
  if (held_back && !stalled) ReserveAhead(fd, reserve, offset + (total - keep));
  while (pieces.Left()) {
    ssize_t n;
    if (stalled) {
      const iovec& piece = pieces.at[pieces.next];
      n = WriteWithinGrace(fd, piece.iov_base, piece.iov_len, stalled_until);
    } else {
      n = ::writev(fd, pieces.at + pieces.next, pieces.count - pieces.next);
    }
    if (n > 0) {
      offset += static_cast<size_t>(n);
      pieces.Took(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      // made again: the writer takes no signal, but a tracer may break a call off
    } else if (n < 0 && errno == EAGAIN) {
      // A descriptor left non-blocking: wait until it takes text again, and
      // look at the break now and then.
      struct pollfd ready = {fd, POLLOUT, 0};
      ::poll(&ready, 1, 50);
    } else {
      break;  // a console that takes nothing more (closed, full) loses the rest
    }
  }
  KeepLast(keep, held_back.get(), held_back.get(), held_back_size, data, size);
  held_back_size = keep;
}

bool Console::StartWriter() {
  if (writer_) return true;
  if (fd_ < 0 || terminal_ || !buffer_) return false;
  Settle();  // figures held of a series' text as it stands now
  auto writer = std::make_unique<Writer>(fd_);
  Writer* w = writer.get();
  if (align_writes_) {
    w->held_back.reset(new (std::nothrow) char[kWriteAlignment]);
    w->offset = file_offset_;
  }
  if (!StartHelper(w->thread, [w] { w->Run(); })) return false;
  writer_ = writer.release();
  return true;
}

void Console::StopWaiting() {
  stalled_ = true;
  if (writer_) writer_->stalled = true;
}

namespace {

// Text a lagging writer may have waiting before the console waits for it.
constexpr size_t kMostQueuedText = 256 * 1024;

}  // namespace

void Console::Hand(WriterJob&& job) {
  Writer& w = *writer_;
  std::unique_lock<std::mutex> lock(w.mutex);
  w.queued_text += job.text.size();
  w.jobs.push_back(std::move(job));
  w.work.notify_one();
  while (w.queued_text > kMostQueuedText && !stalled_) {
    w.progress.wait_for(lock, std::chrono::milliseconds(10));
    if (g_user_break) {
      // The caller ends the run (AfterWrite): the writer no longer waits.
      stalled_ = true;
      w.stalled = true;
    }
  }
}

void Console::HandGathered(bool whole) {
  if (used_ == 0 && !whole) return;
  Writer::Job job;
  job.text.assign(buffer_, used_);
  job.whole = whole;
  used_ = 0;
  Hand(std::move(job));
}

void Console::HandFigures(const ProgressSeries* series, const char* figures, size_t size) {
  if (!series || series->copied_to_ != this) {
    // Text that stays as it is: handed as a copy.
    if (size > capacity_ - used_) HandGathered();
    if (size <= capacity_ - used_) {
      std::memcpy(buffer_ + used_, figures, size);
      used_ += size;
      return;
    }
    Writer::Job job;
    job.text.assign(figures, size);
    Hand(std::move(job));
    return;
  }
  HandGathered();
  Writer::Job job;
  job.kind = Writer::Job::kFigures;
  job.series = series;
  job.begin = static_cast<size_t>(figures - series->text_.data());
  job.size = size;
  Hand(std::move(job));
}

void Console::Register(const ProgressSeries* series) {
  if (series->copied_to_ == this) return;
  Writer::Job job;
  job.kind = Writer::Job::kSeries;
  job.series = series;
  job.copy = std::make_unique<ProgressSeries>(0);
  job.copy->text_ = series->text_;
  job.copy->offsets_ = series->offsets_;
  job.copy->changes_ = series->changes_;
  job.copy->prefix_ = series->prefix_;
  registered_.push_back(series);
  series->copied_to_ = this;
  Hand(std::move(job));
}

void ForgetSeries(Console& console, const ProgressSeries* series) noexcept {
  auto& registered = console.registered_;
  registered.erase(std::remove(registered.begin(), registered.end(), series), registered.end());
  series->copied_to_ = nullptr;
  if (!console.writer_) return;
  try {
    Console::Writer::Job job;
    job.kind = Console::Writer::Job::kForget;
    job.series = series;
    console.Hand(std::move(job));
  } catch (...) {
    // Without memory for the job the writer keeps its copy to the end.
  }
}

void Console::WaitForWriter(bool may_end_run) {
  Writer& w = *writer_;
  std::unique_lock<std::mutex> lock(w.mutex);
  while (!w.jobs.empty() || w.busy) {
    if (g_user_break && may_end_run && !ending_) {
      lock.unlock();
      CheckBreak();  // ends the run
    }
    if (g_user_break) stalled_ = true;
    if (stalled_) {
      w.stalled = true;
      // The writer's grace time, and a little more for its last write.
      const int64_t now = MonotonicNanoseconds();
      if (give_up_ == 0) give_up_ = now + kGraceAfterBreak + 10 * 1000 * 1000;
      if (now > give_up_) return;
    }
    w.progress.wait_for(lock, std::chrono::milliseconds(5));
  }
}

void Console::Drain() {
  if (g_user_break) CheckBreak();
  Settle();
  WriteBuffer(true);
  AfterWrite();
  if (writer_) WaitForWriter(true);
}

void Console::CheckBreak() {
  if (!g_user_break) return;
  g_user_break = 0;
  stalled_ = true;  // what follows the break must not wait for a reader
  EndByBreak();
}

Console::Console(int fd, bool terminal, ConsoleClock clock)
    : fd_(fd), terminal_(terminal), clock_(clock ? clock : MonotonicNanoseconds) {
  capacity_ = fd >= 0 ? kFlushSize : 4096;  // kept in memory: grows as needed
  buffer_ = static_cast<char*>(std::malloc(capacity_));
  if (!buffer_) capacity_ = 0;  // every write then goes out at once
  if (terminal_) last_flush_ = clock_();
  if (fd >= 0 && !terminal_ && buffer_) {
    // A regular file: its writes end on its boundaries, counted from where
    // the descriptor writes (the end of the file when it appends).
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      const int flags = ::fcntl(fd, F_GETFL);
      const off_t at = flags >= 0 && (flags & O_APPEND) ? status.st_size : ::lseek(fd, 0, SEEK_CUR);
      if (flags >= 0 && at >= 0) {
        align_writes_ = true;
        file_offset_ = static_cast<uint64_t>(at);
      }
    }
  }
}

Console::~Console() {
  Flush();
  if (held_series_) held_series_->holder_ = nullptr;
  for (const ProgressSeries* series : registered_) series->copied_to_ = nullptr;
  if (writer_) {
    bool idle;
    {
      std::lock_guard<std::mutex> lock(writer_->mutex);
      writer_->stop = true;
      idle = writer_->jobs.empty() && !writer_->busy;
    }
    writer_->work.notify_all();
    if (idle) {
      writer_->thread.join();
      delete writer_;
    } else {
      // Still waiting in a write after a break: left to the process's end.
      writer_->thread.detach();
    }
  }
  std::free(buffer_);
}

void Console::KeepHeld() noexcept {
  const ProgressSeries* series = held_series_;
  if (held_series_) held_series_->holder_ = nullptr;
  held_series_ = nullptr;
  const size_t size = held_size_;
  held_size_ = 0;
  if (size == 0) return;
  if (writer_) {
    // The writer has its own copy: the figures are handed as its place.
    try {
      HandFigures(series, held_, size);
    } catch (...) {
      // dropped, as figures that find no room
    }
    return;
  }
  if (size > capacity_ - used_) {
    char* grown = static_cast<char*>(std::realloc(buffer_, used_ + size));
    if (!grown) return;
    buffer_ = grown;
    capacity_ = used_ + size;
  }
  std::memcpy(buffer_ + used_, held_, size);
  used_ += size;
}

ssize_t Console::WriteWithinGrace(int fd, const void* data, size_t size, int64_t& until) {
  if (until == 0) until = MonotonicNanoseconds() + kGraceAfterBreak;
  const int64_t left = until - MonotonicNanoseconds();
  struct pollfd ready = {fd, POLLOUT, 0};
  const int wait_ms = left > 0 ? static_cast<int>(left / 1000000) : 0;
  if (::poll(&ready, 1, wait_ms) != 1 || !(ready.revents & POLLOUT)) return 0;
  return ::write(fd, data, std::min(size, kAtomicWrite));
}

void Console::WriteOut(const char* more, size_t more_size, bool whole) {
  if (writer_) {
    // Handed over in order; the writer writes them.
    HandGathered(whole && more_size == 0);
    if (more_size == 0) return;
    Writer::Job job;
    job.text.assign(more, more_size);
    job.whole = whole;
    Hand(std::move(job));
    return;
  }
  const size_t total = used_ + more_size;
  const size_t keep =
      whole || !align_writes_ || stalled_ ? 0 : BytesPastBoundary(file_offset_, total, kWriteAlignment);
  Pieces pieces = FirstBytes(buffer_, used_, more, more_size, total - keep);
  if (align_writes_ && !stalled_) ReserveAhead(fd_, reserve_, file_offset_ + (total - keep));
  while (pieces.Left()) {
    ssize_t n;
    if (stalled_) {
      // After a break: only what the descriptor takes before the grace time
      // is over, a piece that it takes without waiting at a time.
      const iovec& piece = pieces.at[pieces.next];
      n = WriteWithinGrace(fd_, piece.iov_base, piece.iov_len, stalled_until_);
    } else {
      n = ::writev(fd_, pieces.at + pieces.next, pieces.count - pieces.next);
    }
    if (n > 0) {
      file_offset_ += static_cast<size_t>(n);
      if (pieces.Took(static_cast<size_t>(n)) && g_user_break) stalled_ = true;  // broken off halfway
    } else if (n < 0 && errno == EINTR) {
      if (g_user_break) stalled_ = true;  // a break ended the wait
      // any other signal: the write is made again
    } else if (n < 0 && errno == EAGAIN && !stalled_) {
      // A descriptor left non-blocking by whoever shares the terminal: wait
      // until it takes text again (a break ends the wait).
      struct pollfd ready = {fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno == EINTR && g_user_break) stalled_ = true;
    } else {
      break;  // a console that takes nothing more (closed, full) loses the rest
    }
  }
  KeepLast(keep, buffer_, buffer_, used_, more, more_size);
  used_ = keep;
}

void Console::ExpectBytes(uint64_t bytes) {
  if (!align_writes_) return;
  Settle();
  if (writer_) {
    HandGathered();
    Writer::Job job;
    job.kind = Writer::Job::kExpect;
    job.size = bytes;
    Hand(std::move(job));
    return;
  }
  ReserveUpTo(reserve_, file_offset_, file_offset_ + used_ + bytes);
}

void Console::WriteBuffer(bool whole) {
  if (fd_ < 0) return;  // a console in memory keeps its text
  if (writer_) return HandGathered(whole);
  if (used_ > 0) WriteOut(nullptr, 0, whole);
  if (terminal_) last_flush_ = clock_();
}

void Console::WriteSlow(std::string_view text) {
  if (fd_ >= 0) {
    if (text.size() >= capacity_ / 2 || (align_writes_ && !writer_)) {
      // Written as it is, after what is gathered, in one call (a regular
      // file keeps the bytes past its last boundary gathered). A writer is
      // handed whole buffers rather than many small texts.
      WriteOut(text.data(), text.size(), false);
      AfterWrite();
      return;
    }
    // The buffer goes out as it fills; the rest of the text is gathered
    // before a break that came meanwhile ends the run, so that the "^C"
    // follows whole text.
    size_t part = capacity_ - used_;
    std::memcpy(buffer_ + used_, text.data(), part);
    used_ += part;
    text.remove_prefix(part);
    WriteBuffer(false);
    if (!text.empty()) std::memcpy(buffer_, text.data(), text.size());
    used_ = text.size();
    AfterWrite();
    return;
  } else {
    // Kept in memory: the buffer grows.
    size_t capacity = capacity_ > 0 ? capacity_ : 4096;
    while (capacity - used_ < text.size()) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(buffer_, capacity));
    if (!grown) throw std::bad_alloc();
    buffer_ = grown;
    capacity_ = capacity;
  }
  if (text.empty()) return;
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
}

void Console::WriteFigures(std::string_view figures, const ProgressSeries* owner) {
  if (g_user_break) CheckBreak();
  if (fd_ < 0 || terminal_ || figures.empty()) return Put(figures);
  if (writer_ && owner) Register(owner);
  if (held_size_ > 0 && held_series_ == owner && held_ + held_size_ == figures.data()) {
    held_size_ += figures.size();
    return;
  }
  if (held_size_ > 0) PutHeld();
  held_ = figures.data();
  held_size_ = figures.size();
  held_series_ = owner;
  if (owner) owner->holder_ = this;
}

void Console::PutHeld() {
  const char* held = held_;
  const size_t size = held_size_;
  const ProgressSeries* series = held_series_;
  held_size_ = 0;
  if (held_series_) held_series_->holder_ = nullptr;
  held_series_ = nullptr;
  if (writer_) {
    HandFigures(series, held, size);
    AfterWrite();
    return;
  }
  // A few figures are gathered; a long run goes out straight after what is
  // gathered, in one call.
  if (size <= capacity_ - used_ && size < kFlushSize / 4) {
    std::memcpy(buffer_ + used_, held, size);
    used_ += size;
    return;
  }
  WriteOut(held, size, false);
  AfterWrite();
}

void Console::PutOnTerminal(std::string_view text) {
  figure_shown_ = false;  // the line now shows more than a figure
  if (text.size() > capacity_ - used_) {
    WriteSlow(text);
  } else if (!text.empty()) {
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  FlushIfDue();
}

void Console::SkippedWhile() {
  skips_to_clock_check_ = kSkipsPerClockCheck;
  FlushIfDue();
}

void Console::FlushIfDue() {
  if (fd_ < 0 || used_ == 0) return;
  if (clock_() - last_flush_ >= kFlushInterval) {
    WriteBuffer(true);
    AfterWrite();
  }
}

void Console::WriteFigureRun(std::string_view figure, int count) {
  if (terminal_) {
    // The line shows the first; the others would change nothing on it.
    WriteFigure(figure);
    return;
  }
  if (g_user_break) CheckBreak();
  Settle();
  const size_t size = figure.size();
  if (size == 0) return;
  if (size != repeated_figure_ || std::memcmp(repeated_, figure.data(), size) != 0) {
    // A figure other than the last: its copies are made once.
    repeated_figure_ = 0;
    if (size <= sizeof repeated_) {
      std::memcpy(repeated_, figure.data(), size);
      repeated_size_ = sizeof repeated_ / size * size;
      RepeatFirst(repeated_, size, repeated_size_);
      repeated_figure_ = size;
    }
  }
  while (count > 0) {
    size_t fit = (capacity_ - used_) / size;
    if (fit == 0) {
      Put(figure);  // the buffer goes on its way
      --count;
      continue;
    }
    size_t n = fit < static_cast<size_t>(count) ? fit : static_cast<size_t>(count);
    char* at = buffer_ + used_;
    if (repeated_figure_ == size && n * size <= repeated_size_) {
      std::memcpy(at, repeated_, n * size);
    } else {
      std::memcpy(at, figure.data(), size);
      RepeatFirst(at, size, n * size);
    }
    used_ += n * size;
    count -= static_cast<int>(n);
  }
}

void Console::WriteLine(std::string_view text) {
  CheckBreak();
  Put(text);
  Put("\r\n");
}

void Console::WriteFinalLine(std::string_view text) {
  ending_ = true;  // the run ends with this line: a break cannot end it again
  Put(text);
  Put("\r\n");
}

void Console::Flush() {
  if (held_size_ > 0) {
    // Written out at once: Flush must not end the run.
    const ProgressSeries* series = held_series_;
    if (held_series_) held_series_->holder_ = nullptr;
    held_series_ = nullptr;
    if (writer_) {
      HandFigures(series, held_, held_size_);
    } else {
      if (fd_ >= 0) WriteOut(held_, held_size_, true);
    }
    held_size_ = 0;
  }
  WriteBuffer(true);
  if (writer_) WaitForWriter(false);
}

namespace {

// Puts the width bytes of bytes at every stride-th place of [at, stop), four
// places a step: a pass writes a prefix over thousands of figures.
template <size_t kWidth>
void PatchColumns(char* at, char* const stop, const size_t stride, const char* bytes) {
  for (; stop - at > static_cast<ptrdiff_t>(3 * stride); at += 4 * stride) {
    std::memcpy(at, bytes, kWidth);
    std::memcpy(at + stride, bytes, kWidth);
    std::memcpy(at + 2 * stride, bytes, kWidth);
    std::memcpy(at + 3 * stride, bytes, kWidth);
  }
  for (; at < stop; at += stride) std::memcpy(at, bytes, kWidth);
}

void PatchColumns(char* at, char* const stop, const size_t stride, const char* bytes, size_t width) {
  switch (width) {
    case 1: return PatchColumns<1>(at, stop, stride, bytes);
    case 2: return PatchColumns<2>(at, stop, stride, bytes);
    default:
      for (; at < stop; at += stride) std::memcpy(at, bytes, width);
  }
}

}  // namespace

ProgressSeries::~ProgressSeries() {
  if (holder_) holder_->KeepHeld();
  if (copied_to_) ForgetSeries(*copied_to_, this);
}

void ProgressSeries::SetPrefix(Console& console, std::string_view prefix) {
  console.Settle();
  if (console.writer_ && !console.terminal_) {
    // The writer's copy takes the prefix, in turn with the figures.
    console.Register(this);
    Console::Writer::Job job;
    job.kind = Console::Writer::Job::kPrefix;
    job.series = this;
    job.text.assign(prefix.data(), prefix.size());
    console.Hand(std::move(job));
    return;
  }
  PatchPrefix(prefix);
}

void ProgressSeries::PatchPrefix(std::string_view prefix) {
  const size_t n = std::min(prefix.size(), prefix_.size());
  // The columns from the first that changes to the last are written over,
  // those between them with what they hold.
  size_t first = 0;
  while (first < n && prefix_[first] == prefix[first]) ++first;
  if (first == n) return;
  size_t last = n - 1;
  while (prefix_[last] == prefix[last]) --last;
  const size_t width = last - first + 1;
  std::memcpy(prefix_.data() + first, prefix.data() + first, width);
  // The figures of one value have one length: within such a run the
  // columns stand at a fixed distance from one figure to the next.
  char* const text = text_.data() + first;
  int done = 0;
  for (size_t change = 0; change <= changes_.size(); ++change) {
    const int end = change < changes_.size() ? changes_[change] : static_cast<int>(offsets_.size()) - 1;
    if (done >= end) continue;
    const size_t stride = offsets_[done + 1] - offsets_[done];
    PatchColumns(text + offsets_[done], text + offsets_[end], stride, prefix_.data() + first, width);
    done = end;
  }
}

void ProgressSeries::WriteChanges(Console& console, int from, int to) const {
  // Between two changes the figures are the same text: only a change can
  // differ from what the line shows.
  auto figure = [this](int done) {
    return std::string_view(text_.data() + offsets_[done], offsets_[done + 1] - offsets_[done]);
  };
  auto change = std::upper_bound(changes_.begin(), changes_.end(), from);
  console.WriteFigure(figure(change == changes_.begin() ? 0 : change[-1]));
  for (; change != changes_.end() && *change < to; ++change) console.WriteFigure(figure(*change));
}

namespace {

// The figure shown for a percentage: rounded to a whole number, a half away
// from zero.
long long RoundedFigure(double percentage) {
  // Far beyond any figure a pass computes; keeps the conversion defined.
  constexpr double kLimit = 1e15;
  if (!(percentage > -kLimit)) percentage = -kLimit;  // also NaN
  if (percentage > kLimit) percentage = kLimit;
  // As std::round, without the library call: below 2^52 the fraction that the
  // conversion drops is exact.
  long long value = static_cast<long long>(percentage);
  double fraction = percentage - static_cast<double>(value);
  if (fraction >= 0.5) ++value;
  else if (fraction <= -0.5) --value;
  return value;
}

// Formats the figure of value at the end of text[32]; gives where it begins.
char* FormatFigure(long long value, char* text) {
  char* end = text + 32;
  char* p = end;
  *--p = '\r';
  *--p = ' ';
  *--p = ' ';
  *--p = '%';
  bool negative = value < 0;
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--p = '-';
  return p;
}

char* FormatProgress(double percentage, char* text) {
  return FormatFigure(RoundedFigure(percentage), text);
}

}  // namespace

void WriteProgress(Console& console, double percentage) {
  char text[32];
  char* p = FormatProgress(percentage, text);
  console.WriteFigure(std::string_view(p, text + 32 - p));
}

long long ProgressFigure::ValueOf(double percentage) { return RoundedFigure(percentage); }

std::string_view ProgressFigure::Formatted(long long value) {
  if (!formatted_ || value != value_) {
    char* p = FormatFigure(value, text_);
    length_ = static_cast<uint8_t>(text_ + 32 - p);
    std::memmove(text_, p, length_);
    value_ = value;
    formatted_ = true;
  }
  return std::string_view(text_, length_);
}

void ProgressFigure::WriteRun(Console& console, long long value, int count) {
  if (count > 0) console.WriteFigureRun(Formatted(value), count);
}

void ProgressFigure::Write(Console& console, double percentage) {
  console.WriteFigure(Formatted(RoundedFigure(percentage)));
}

ProgressSeries::ProgressSeries(int total, std::string_view prefix) : prefix_(prefix) {
  const size_t count = total > 0 ? static_cast<size_t>(total) : 0;
  offsets_.resize(count + 1);
  // The figures of a series are at most "100%  \r" long: the text is made in
  // place, run by run of one value. The figure only grows with the records
  // done, so where a run ends is found by halving, each of the hundred or
  // so values is formatted once, and a run is its first figure copied.
  text_.resize(count * (prefix.size() + 7));
  char* const begin = text_.data();
  char* to = begin;
  auto value_at = [total](size_t done) { return RoundedFigure(static_cast<double>(done) * 100 / total); };
  for (size_t done = 0; done < count;) {
    const long long value = value_at(done);
    size_t low = done, high = count;  // value_at(low) == value; the run ends at high or before
    while (high - low > 1) {
      const size_t middle = low + (high - low) / 2;
      if (value_at(middle) == value)
        low = middle;
      else
        high = middle;
    }
    const size_t run_end = high;
    if (done > 0) changes_.push_back(static_cast<int>(done));
    char figure[32];
    const char* p = FormatFigure(value, figure);
    const size_t length = static_cast<size_t>(figure + 32 - p);
    const size_t width = prefix.size() + length;
    char* const run = to;
    if (!prefix.empty()) std::memcpy(run, prefix.data(), prefix.size());
    std::memcpy(run + prefix.size(), p, length);
    const size_t bytes = (run_end - done) * width;
    RepeatFirst(run, width, bytes);
    for (size_t k = done; k < run_end; ++k) offsets_[k] = static_cast<uint32_t>(run - begin + (k - done) * width);
    to += bytes;
    done = run_end;
  }
  offsets_[count] = static_cast<uint32_t>(to - begin);
  text_.resize(static_cast<size_t>(to - begin));
}

}  // namespace vecthelp
