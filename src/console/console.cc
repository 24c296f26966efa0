#include "console/console.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/run_end.h"

namespace vecthelp {

namespace {

void OnBreak(int) { g_user_break = 1; }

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
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void Console::CheckBreak() {
  if (!g_user_break) return;
  g_user_break = 0;
  EndByBreak();
}

Console::Console(int fd, bool terminal, ConsoleClock clock)
    : fd_(fd), terminal_(terminal), clock_(clock ? clock : MonotonicNanoseconds) {
  capacity_ = fd >= 0 ? kFlushSize : 4096;  // kept in memory: grows as needed
  buffer_ = static_cast<char*>(std::malloc(capacity_));
  if (terminal_) last_flush_ = clock_();
}

Console::~Console() {
  Flush();
  std::free(buffer_);
}

void Console::WriteSlow(std::string_view text) {
  if (fd_ >= 0) {
    Flush();
    if (text.size() > capacity_) {  // larger than the whole buffer: straight out
      WriteOut(text.data(), text.size());
      return;
    }
  } else {
    // Kept in memory: the buffer grows.
    while (capacity_ - used_ < text.size()) capacity_ *= 2;
    buffer_ = static_cast<char*>(std::realloc(buffer_, capacity_));
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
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
  if (clock_() - last_flush_ >= kFlushInterval) Flush();
}

void Console::WriteLine(std::string_view text) {
  CheckBreak();
  Put(text);
  Put("\r\n");
}

void Console::WriteFinalLine(std::string_view text) {
  Put(text);
  Put("\r\n");
}

void Console::WriteOut(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;  // a signal came before anything was written
    } else if (n < 0 && errno == EAGAIN) {
      // A descriptor left non-blocking by whoever shares the terminal: wait
      // until it takes text again.
      struct pollfd ready = {fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) break;
    } else {
      break;  // a console that takes nothing more (closed, full) loses the rest
    }
  }
}

void Console::Flush() {
  if (fd_ < 0) return;
  if (used_ > 0) WriteOut(buffer_, used_);
  used_ = 0;
  if (terminal_) last_flush_ = clock_();
}

void ProgressSeries::WriteChanges(Console& console, int from, int to) const {
  console.WriteFigure(Figure(from));
  // Between two changes the figures are the same text: only a change can
  // differ from what the line shows.
  auto change = std::upper_bound(changes_.begin(), changes_.end(), from);
  for (; change != changes_.end() && *change < to; ++change) console.WriteFigure(Figure(*change));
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

void ProgressFigure::Write(Console& console, double percentage) {
  long long value = RoundedFigure(percentage);
  if (!formatted_ || value != value_) {
    char* p = FormatFigure(value, text_);
    length_ = static_cast<uint8_t>(text_ + 32 - p);
    std::memmove(text_, p, length_);
    value_ = value;
    formatted_ = true;
  }
  console.WriteFigure(std::string_view(text_, length_));
}

ProgressSeries::ProgressSeries(int total, std::string_view prefix)
    : prefix_length_(prefix.size()), prefix_(prefix) {
  offsets_.reserve(total + 1);
  offsets_.push_back(0);
  text_.reserve(static_cast<size_t>(total > 0 ? total : 0) * (prefix.size() + 8));
  // About a hundred different figures: each is formatted once.
  char text[32];
  long long last = 0;
  const char* p = nullptr;
  for (int done = 0; done < total; ++done) {
    long long value = RoundedFigure(static_cast<double>(done) * 100 / total);
    if (!p || value != last) {
      if (p) changes_.push_back(done);
      p = FormatFigure(value, text);
      last = value;
    }
    text_.append(prefix);
    text_.append(p, text + 32 - p);
    offsets_.push_back(static_cast<uint32_t>(text_.size()));
  }
}

void ProgressSeries::SetPrefix(std::string_view prefix) {
  size_t n = prefix.size() < prefix_length_ ? prefix.size() : prefix_length_;
  const uint32_t* starts = offsets_.data();
  const size_t figures = offsets_.size() - 1;
  // Pages differ in one or two characters of the prefix: only those change.
  for (size_t k = 0; k < n; ++k) {
    if (prefix_[k] == prefix[k]) continue;
    prefix_[k] = prefix[k];
    const char c = prefix[k];
    char* column = text_.data() + k;
    for (size_t i = 0; i < figures; ++i) column[starts[i]] = c;
  }
}

}  // namespace vecthelp
