#include "console/console.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "console/run_end.h"

namespace vecthelp {

namespace {

void OnBreak(int) { g_user_break = 1; }

// Writes size bytes to fd, as much of them as it takes.
void WriteAllOf(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;  // a signal came before anything was written
    } else if (n < 0 && errno == EAGAIN) {
      // A descriptor left non-blocking by whoever shares the terminal: wait
      // until it takes text again.
      struct pollfd ready = {fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) break;
    } else {
      break;  // a console that takes nothing more (closed, full) loses the rest
    }
  }
}

}  // namespace

// The writer thread of a file or pipe console. It takes pieces in order: text
// the console gathered (in a buffer of its own, which goes back to the
// console's pool once written) and runs of figures, which it writes from its
// own copy of their series. Small pieces are gathered again, so that the
// system gets few large writes.
class ConsoleWriter {
 public:
  // The writer of fd, whose console gathers into buffers of buffer_size
  // bytes; null when the system gives no thread.
  static std::unique_ptr<ConsoleWriter> Start(int fd, size_t buffer_size) {
    std::unique_ptr<ConsoleWriter> writer(new ConsoleWriter(fd, buffer_size));
    // Signals go to the run's own thread: a break must reach a call that
    // waits there, and the writer needs none.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      writer->thread_ = std::thread(&ConsoleWriter::Work, writer.get());
    } catch (const std::system_error&) {
      writer.reset();
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return writer;
  }
  ~ConsoleWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
    for (char* buffer : free_) std::free(buffer);
  }

  // Hands over the size bytes gathered in buffer; gives the buffer to gather
  // into next (once one is free: the console is at most kBuffers - 1 buffers
  // ahead of the writer).
  char* HandOverText(char* buffer, size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (size <= kCopied) {
      // A line or two between runs of figures: copied, so that the console
      // keeps its buffer and need not wait for the writer to free one.
      Queue(lock, Piece{nullptr, 0, nullptr, std::string(buffer, size), 0, 0});
      return buffer;
    }
    Queue(lock, Piece{buffer, size, nullptr, {}, 0, 0});
    if (free_.empty() && buffers_ < kBuffers) {
      if (char* fresh = static_cast<char*>(std::malloc(buffer_size_))) {
        ++buffers_;
        return fresh;
      }
    }
    done_.wait(lock, [this] { return !free_.empty(); });
    char* next = free_.back();
    free_.pop_back();
    return next;
  }
  void HandOverFigures(std::shared_ptr<const FigureText> series, std::string prefix, int from,
                       int to) {
    std::unique_lock<std::mutex> lock(mutex_);
    Queue(lock, Piece{nullptr, 0, std::move(series), std::move(prefix), from, to});
  }
  // Waits until everything handed over is written.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  // Buffers of gathered text, the console's own among them.
  static constexpr int kBuffers = 3;
  // Pieces waiting at most: a run hands over some hundreds of runs of figures.
  static constexpr size_t kMostPieces = 4096;
  // A piece this long goes out straight; shorter ones are gathered.
  static constexpr size_t kStraight = 16 * 1024;

  // Gathered text up to this long is copied into its piece; the copies
  // waiting hold at most kMostCopied bytes.
  static constexpr size_t kCopied = 4096;
  static constexpr size_t kMostCopied = 256 * 1024;

  // Gathered text, in a buffer or copied; or figures of a series.
  struct Piece {
    char* buffer;  // gathered text, or null
    size_t size;
    std::shared_ptr<const FigureText> series;  // null for text
    std::string text;  // copied text; for figures, their prefix
    int from, to;
  };

  ConsoleWriter(int fd, size_t buffer_size) : fd_(fd), buffer_size_(buffer_size) {
    gathered_.reserve(kGathered);
  }

  void Queue(std::unique_lock<std::mutex>& lock, Piece piece) {
    const size_t copied = piece.text.size();
    done_.wait(lock, [this, copied] {
      return queue_.size() < kMostPieces && copied_ + copied <= kMostCopied;
    });
    copied_ += copied;
    queue_.push_back(std::move(piece));
    work_.notify_one();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, with everything written
      Piece piece = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      if (piece.buffer) {
        Put(std::string_view(piece.buffer, piece.size));
      } else if (!piece.series) {
        Put(piece.text);
      } else {
        try {
          Put(figures_.Range(piece.series, piece.text, piece.from, piece.to));
        } catch (const std::bad_alloc&) {
          // No room for a copy of the series: its figures are lost, as a
          // console that takes nothing more loses them.
        }
      }
      bool last = false;
      lock.lock();
      last = queue_.empty();
      lock.unlock();
      if (last) WriteGathered();
      lock.lock();
      if (piece.buffer) free_.push_back(piece.buffer);
      copied_ -= piece.text.size();
      busy_ = !queue_.empty();
      done_.notify_all();
    }
  }

  void Put(std::string_view text) {
    if (text.size() >= kStraight) {
      WriteGathered();
      WriteAllOf(fd_, text.data(), text.size());
      return;
    }
    if (text.size() > kGathered - gathered_.size()) WriteGathered();
    gathered_.append(text);
  }
  void WriteGathered() {
    if (!gathered_.empty()) WriteAllOf(fd_, gathered_.data(), gathered_.size());
    gathered_.clear();
  }

  static constexpr size_t kGathered = 64 * 1024;
  const int fd_;
  const size_t buffer_size_;
  std::mutex mutex_;
  std::condition_variable work_;  // a piece came, or the writer is to stop
  std::condition_variable done_;  // a piece was written: room, a free buffer, or all written
  std::deque<Piece> queue_;
  std::vector<char*> free_;
  int buffers_ = 1;  // the console's first buffer is one of them
  size_t copied_ = 0;  // bytes of the copied text waiting
  bool busy_ = false;
  bool stopping_ = false;
  PrefixedFigures figures_;
  std::string gathered_;
  std::thread thread_;
};

std::string_view PrefixedFigures::Range(const std::shared_ptr<const FigureText>& series,
                                        std::string_view prefix, int from, int to) {
  const uint32_t* starts = series->offsets.data();
  if (series_ != series && prefix == std::string_view(series->prefix).substr(0, prefix.size())) {
    // The series' own prefix: its own text, without a copy.
    return std::string_view(series->text.data() + starts[from], starts[to] - starts[from]);
  }
  if (series_ != series) {
    text_ = series->text;
    prefix_ = series->prefix;
    series_ = series;
  }
  const size_t n = prefix.size() < prefix_.size() ? prefix.size() : prefix_.size();
  const size_t figures = series->offsets.size() - 1;
  for (size_t k = 0; k < n; ++k) {
    if (prefix_[k] == prefix[k]) continue;
    prefix_[k] = prefix[k];
    const char c = prefix[k];
    char* column = text_.data() + k;
    for (size_t i = 0; i < figures; ++i) column[starts[i]] = c;
  }
  return std::string_view(text_.data() + starts[from], starts[to] - starts[from]);
}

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
  writer_.reset();
  std::free(buffer_);
}

bool Console::HandOverText() {
  if (!writer_ && !writer_refused_) {
    writer_ = ConsoleWriter::Start(fd_, capacity_);
    writer_refused_ = !writer_;
  }
  if (!writer_) return false;
  if (used_ > 0) buffer_ = writer_->HandOverText(buffer_, used_);
  used_ = 0;
  return true;
}

void Console::HandOverFigures() {
  PendingFigures figures = std::move(pending_);
  pending_.series = nullptr;
  if (HandOverText()) {
    writer_->HandOverFigures(std::move(figures.series), std::move(figures.prefix), figures.from,
                             figures.to);
    return;
  }
  // No writer: the figures are written in turn, gathered when they fit.
  std::string_view text = figures_.Range(figures.series, figures.prefix, figures.from, figures.to);
  if (text.size() > capacity_ - used_) {
    WriteOut(buffer_, used_);
    used_ = 0;
    if (text.size() > capacity_) return WriteOut(text.data(), text.size());
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
}

void Console::WriteFigures(const std::shared_ptr<const FigureText>& series, std::string_view prefix,
                           int from, int to) {
  if (g_user_break) CheckBreak();
  if (from >= to) return;
  if (fd_ < 0 || terminal_) return Put(figures_.Range(series, prefix, from, to));
  if (pending_.series == series && pending_.to == from && pending_.prefix == prefix) {
    pending_.to = to;
    return;
  }
  if (pending_.series) HandOverFigures();
  pending_.series = series;
  pending_.prefix.assign(prefix);
  pending_.from = from;
  pending_.to = to;
}

void Console::HandOut() {
  if (!HandOverText()) {
    WriteOut(buffer_, used_);
    used_ = 0;
  }
  if (terminal_) last_flush_ = clock_();
}

void Console::WriteSlow(std::string_view text) {
  if (fd_ >= 0) {
    // The buffer goes to the writer as it fills (or out, without one).
    while (text.size() > capacity_ - used_) {
      size_t part = capacity_ - used_;
      std::memcpy(buffer_ + used_, text.data(), part);
      used_ += part;
      text.remove_prefix(part);
      HandOut();
    }
  } else {
    // Kept in memory: the buffer grows.
    while (capacity_ - used_ < text.size()) capacity_ *= 2;
    buffer_ = static_cast<char*>(std::realloc(buffer_, capacity_));
  }
  if (text.empty()) return;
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
  if (clock_() - last_flush_ >= kFlushInterval) HandOut();
}

void Console::WaitForWriter() {
  if (writer_) writer_->Drain();
}

void Console::WriteFigureRun(std::string_view figure, int count) {
  if (terminal_) {
    // The line shows the first; the others would change nothing on it.
    WriteFigure(figure);
    return;
  }
  if (g_user_break) CheckBreak();
  if (pending_.series) HandOverFigures();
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
  Put(text);
  Put("\r\n");
}

void Console::WriteOut(const char* data, size_t size) { WriteAllOf(fd_, data, size); }

void Console::Flush() {
  if (fd_ < 0) return;
  if (pending_.series) HandOverFigures();
  if (writer_) {
    HandOverText();
    writer_->Drain();
    if (terminal_) last_flush_ = clock_();
    return;
  }
  if (used_ > 0) WriteOut(buffer_, used_);
  used_ = 0;
  if (terminal_) last_flush_ = clock_();
}

std::string_view ProgressSeries::FigureOfChange(int change) const {
  // The prefix now, then the figure as the series has it after its own prefix:
  // a terminal is given a hundred different figures a page, not worth a copy
  // of the whole series with the page's prefix. The figure made last is kept:
  // most figures a terminal is given are the one it was given before.
  if (change == figure_change_ && prefix_changes_ == figure_prefix_changes_) return figure_;
  const int done = change < 0 ? 0 : changes_[change];
  const uint32_t* starts = text_->offsets.data();
  figure_.assign(prefix_);
  figure_.append(text_->text, starts[done] + prefix_length_,
                 starts[done + 1] - starts[done] - prefix_length_);
  figure_change_ = change;
  figure_prefix_changes_ = prefix_changes_;
  return figure_;
}

void ProgressSeries::WriteChanges(Console& console, int from, int to) const {
  // Between two changes the figures are the same text: only a change can
  // differ from what the line shows.
  auto change = std::upper_bound(changes_.begin(), changes_.end(), from);
  console.WriteFigure(FigureOfChange(static_cast<int>(change - changes_.begin()) - 1));
  for (; change != changes_.end() && *change < to; ++change)
    console.WriteFigure(FigureOfChange(static_cast<int>(change - changes_.begin())));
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

namespace {

// The series made last, while anything holds it: the class lists and the
// topic text pass show the same series, which the console's writer may still
// hold when the next pass makes its own.
std::mutex g_last_series_mutex;
std::weak_ptr<const FigureText> g_last_series;
std::vector<int> g_last_changes;
int g_last_total = -1;

}  // namespace

ProgressSeries::ProgressSeries(int total, std::string_view prefix)
    : prefix_length_(prefix.size()), prefix_(prefix) {
  std::lock_guard<std::mutex> lock(g_last_series_mutex);
  if (auto last = g_last_series.lock(); last && g_last_total == total && last->prefix == prefix) {
    text_ = std::move(last);
    changes_ = g_last_changes;
    return;
  }
  auto text = std::make_shared<FigureText>();
  text->prefix.assign(prefix);
  text->offsets.reserve(total + 1);
  text->offsets.push_back(0);
  text->text.reserve(static_cast<size_t>(total > 0 ? total : 0) * (prefix.size() + 8));
  // About a hundred different figures: each is formatted once.
  char figure[32];
  long long last = 0;
  const char* p = nullptr;
  for (int done = 0; done < total; ++done) {
    long long value = RoundedFigure(static_cast<double>(done) * 100 / total);
    if (!p || value != last) {
      if (p) changes_.push_back(done);
      p = FormatFigure(value, figure);
      last = value;
    }
    text->text.append(prefix);
    text->text.append(p, figure + 32 - p);
    text->offsets.push_back(static_cast<uint32_t>(text->text.size()));
  }
  text_ = std::move(text);
  g_last_series = text_;
  g_last_changes = changes_;
  g_last_total = total;
}

}  // namespace vecthelp
