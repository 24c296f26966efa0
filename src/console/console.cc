#include "console/console.h"

#include <poll.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/run_end.h"

namespace vecthelp {

namespace {

void OnBreak(int) { g_user_break = 1; }

// The most a pipe takes at once when poll says it takes more.
constexpr size_t kAtomicWrite = PIPE_BUF;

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
}

Console::~Console() {
  Flush();
  if (held_series_) held_series_->holder_ = nullptr;
  std::free(buffer_);
}

void Console::KeepHeld() noexcept {
  if (held_series_) held_series_->holder_ = nullptr;
  held_series_ = nullptr;
  const size_t size = held_size_;
  held_size_ = 0;
  if (size == 0) return;
  if (size > capacity_ - used_) {
    char* grown = static_cast<char*>(std::realloc(buffer_, used_ + size));
    if (!grown) return;
    buffer_ = grown;
    capacity_ = used_ + size;
  }
  std::memcpy(buffer_ + used_, held_, size);
  used_ += size;
}

void Console::WriteOut(const char* data, size_t size, const char* more, size_t more_size) {
  struct iovec pieces[2] = {{const_cast<char*>(data), size}, {const_cast<char*>(more), more_size}};
  struct iovec* piece = pieces;
  int count = more_size > 0 ? 2 : 1;
  if (size == 0) {
    ++piece;
    --count;
  }
  while (count > 0) {
    ssize_t n;
    if (stalled_) {
      // After a break: only what the descriptor takes before the grace time
      // is over, a piece that it takes without waiting at a time.
      if (stalled_until_ == 0) stalled_until_ = MonotonicNanoseconds() + kGraceAfterBreak;
      const int64_t left = stalled_until_ - MonotonicNanoseconds();
      struct pollfd ready = {fd_, POLLOUT, 0};
      const int wait_ms = left > 0 ? static_cast<int>(left / 1000000) : 0;
      if (::poll(&ready, 1, wait_ms) != 1 || !(ready.revents & POLLOUT)) return;
      n = ::write(fd_, piece->iov_base, std::min(piece->iov_len, kAtomicWrite));
    } else {
      n = ::writev(fd_, piece, count);
    }
    if (n > 0) {
      size_t done = static_cast<size_t>(n);
      while (count > 0 && done >= piece->iov_len) {
        done -= piece->iov_len;
        ++piece;
        --count;
      }
      if (count > 0) {
        piece->iov_base = static_cast<char*>(piece->iov_base) + done;
        piece->iov_len -= done;
        if (g_user_break) stalled_ = true;  // broken off halfway
      }
    } else if (n < 0 && errno == EINTR) {
      if (g_user_break) stalled_ = true;  // a break ended the wait
      // any other signal: the write is made again
    } else if (n < 0 && errno == EAGAIN && !stalled_) {
      // A descriptor left non-blocking by whoever shares the terminal: wait
      // until it takes text again (a break ends the wait).
      struct pollfd ready = {fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno == EINTR && g_user_break) stalled_ = true;
    } else {
      return;  // a console that takes nothing more (closed, full) loses the rest
    }
  }
}

void Console::WriteBuffer() {
  if (fd_ < 0) return;  // a console in memory keeps its text
  if (used_ > 0) WriteOut(buffer_, used_);
  used_ = 0;
  if (terminal_) last_flush_ = clock_();
}

void Console::WriteSlow(std::string_view text) {
  if (fd_ >= 0) {
    if (text.size() >= capacity_ / 2) {
      // Too long to gather: written as it is, after what is gathered.
      WriteBuffer();
      WriteOut(text.data(), text.size());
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
    WriteBuffer();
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
  held_size_ = 0;
  if (held_series_) held_series_->holder_ = nullptr;
  held_series_ = nullptr;
  // A few figures are gathered; a long run goes out straight after what is
  // gathered, in one call.
  if (size <= capacity_ - used_ && size < kFlushSize / 4) {
    std::memcpy(buffer_ + used_, held, size);
    used_ += size;
    return;
  }
  WriteOut(buffer_, used_, held, size);
  used_ = 0;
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
    WriteBuffer();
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
  while (count > 0 && size > 0) {
    size_t fit = (capacity_ - used_) / size;
    if (fit == 0) {
      Put(figure);  // the buffer goes on its way
      --count;
      continue;
    }
    size_t n = fit < static_cast<size_t>(count) ? fit : static_cast<size_t>(count);
    // The copies double: a figure a few bytes long is not copied byte by byte.
    char* at = buffer_ + used_;
    std::memcpy(at, figure.data(), size);
    for (size_t done = 1; done < n;) {
      size_t more = done < n - done ? done : n - done;
      std::memcpy(at + done * size, at, more * size);
      done += more;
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
    if (fd_ >= 0) WriteOut(buffer_, used_, held_, held_size_);
    used_ = held_size_ = 0;
    if (held_series_) held_series_->holder_ = nullptr;
    held_series_ = nullptr;
  }
  WriteBuffer();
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

void ProgressSeries::SetPrefix(Console& console, std::string_view prefix) {
  console.Settle();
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
  // place, each of the hundred or so values formatted once.
  text_.resize(count * (prefix.size() + 7));
  char* const begin = text_.data();
  char* to = begin;
  char figure[32];
  const char* p = nullptr;
  size_t length = 0;
  long long last = 0;
  for (size_t done = 0; done < count; ++done) {
    offsets_[done] = static_cast<uint32_t>(to - begin);
    long long value = RoundedFigure(static_cast<double>(done) * 100 / total);
    if (!p || value != last) {
      if (p) changes_.push_back(static_cast<int>(done));
      p = FormatFigure(value, figure);
      length = static_cast<size_t>(figure + 32 - p);
      last = value;
    }
    if (!prefix.empty()) std::memcpy(to, prefix.data(), prefix.size());
    std::memcpy(to + prefix.size(), p, length);
    to += prefix.size() + length;
  }
  offsets_[count] = static_cast<uint32_t>(to - begin);
  text_.resize(static_cast<size_t>(to - begin));
}

}  // namespace vecthelp
