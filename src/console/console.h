// The console of a run: the banner, pass messages and progress figures.
//
// To a file or a pipe every byte is written: text is gathered in a large
// buffer (a run writes millions of progress figures) and handed to the output
// descriptor when the buffer is full and when the run ends.
//
// On a terminal the console keeps track of the figure the current line shows:
// a progress figure (prefix, figure, "%  ", CR) that the line shows already is
// not written again, since writing it would change nothing on the screen. All
// other text is written as it is and in order, so the screen goes through the
// same states and ends showing the same as with every byte. What is gathered
// goes out by time (see kFlushInterval), so that the figures move while the
// run goes, and before the run waits (FlushBeforeWait).
//
// The writes themselves are a writer thread's: to a file or a pipe a run
// writes some sixty megabytes of figures, which take the system longer to
// take in than the passes take to make them, and a terminal takes its few
// hundred kilobytes slowly. The console hands the writer
// its gathered text and, for a series of progress figures, only which figures
// of which series with which prefix; the writer writes them, in the order
// given, straight from its own copy of the series. Flush waits until
// everything handed over is written, so that what follows it (a line on
// standard error, the run's end) comes after. The run's output is the same
// bytes in the same order as written in turn: only the moment of each write
// differs. Without a thread (the system gives none) the console writes in turn.
//
// A user break (SIGINT) is noticed at the next console output, which then
// shows "^C" and a line end where the cursor stands and ends the run with exit
// code 255. A write the console's descriptor refuses (a closed pipe, a closed
// descriptor, a full device) is dropped: the run goes on.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vecthelp {

// Set by the SIGINT handler; the next console output notices it.
// Lock-free, so that the handler may set it, and atomic, so that a break
// raised by another thread is seen.
extern std::atomic<int> g_user_break;

// A monotonic clock in nanoseconds: what a terminal console flushes by.
using ConsoleClock = int64_t (*)();
// CLOCK_MONOTONIC_COARSE: steady, to a few milliseconds.
int64_t MonotonicNanoseconds();

// The text of a series of progress figures, each after the same prefix, as
// made once for a pass: never changed after, so that a console's writer may
// write from it while the pass goes on.
struct FigureText {
  std::string text;               // prefix and figure, one after the other
  std::vector<uint32_t> offsets;  // where each prefix and figure begins; one more at the end
  std::string prefix;             // the prefix in text
};

// The figures of a FigureText after another prefix of the same length: a copy
// of the text, changed in place in the columns where the prefix differs
// (pages differ in one or two characters of their prefix).
class PrefixedFigures {
 public:
  // The figures from .. to - 1 of series after prefix (of the series' own
  // prefix length; a longer one is cut to it).
  std::string_view Range(const std::shared_ptr<const FigureText>& series, std::string_view prefix,
                         int from, int to);

 private:
  std::shared_ptr<const FigureText> series_;
  std::string text_;
  std::string prefix_;  // the prefix in text_
};

class ConsoleWriter;

class Console {
 public:
  // fd < 0 keeps everything in memory (Text() gives it); otherwise the text
  // goes to fd. terminal: the text is for a screen, and figures the line
  // shows already are left out (main says so when standard output is a
  // terminal). clock: what the flushes of a terminal console go by.
  explicit Console(int fd = 1, bool terminal = false, ConsoleClock clock = MonotonicNanoseconds);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  bool Terminal() const { return terminal_; }

  void Write(std::string_view text) {
    if (g_user_break) CheckBreak();
    Put(text);
  }
  // Write of the figures from .. to - 1 of series, after prefix: their text,
  // as one output (a file or pipe console hands them to its writer as they
  // are). Not for a terminal, which leaves out figures it shows already.
  void WriteFigures(const std::shared_ptr<const FigureText>& series, std::string_view prefix,
                    int from, int to);
  // Write of one progress figure, a text that ends in CR and returns the
  // cursor to where it began. On a terminal it is left out when it is the
  // last text written (the line shows it, the cursor stands at its start).
  void WriteFigure(std::string_view figure) {
    if (g_user_break) CheckBreak();
    if (!terminal_) return Put(figure);
    if (figure_shown_ && figure.size() == shown_.size() &&
        std::memcmp(figure.data(), shown_.data(), figure.size()) == 0) {
      if (--skips_to_clock_check_ == 0) SkippedWhile();
      return;
    }
    PutOnTerminal(figure);
    shown_.assign(figure.data(), figure.size());
    figure_shown_ = true;
  }
  // WriteFigure of the same figure count times in a row.
  void WriteFigureRun(std::string_view figure, int count);
  // Write of text, then CR LF.
  void WriteLine(std::string_view text);
  // WriteLine that does not look for a user break: the last line of a run.
  void WriteFinalLine(std::string_view text);
  // Hands the gathered text to the descriptor and waits until all of it is
  // written (nothing when kept in memory).
  void Flush();
  // The run is about to wait (for a helper, say): on a terminal the gathered
  // text goes out first, so the screen does not stand still behind it.
  void FlushBeforeWait() {
    if (terminal_ && used_ > 0) HandOut();
  }
  // Waits until what the console handed to its writer is written; what it
  // gathers stays (tests).
  void WaitForWriter();
  // Everything written so far, when kept in memory.
  std::string Text() const { return std::string(buffer_, used_); }

  // On a terminal, gathered text goes out at the first look at the clock
  // once this long has passed since the last write to the screen: the screen
  // moves at least every 50 ms or so, with at most some 25 writes a second.
  static constexpr int64_t kFlushInterval = 40 * 1000 * 1000;
  // Figures left out between two looks at the clock. A look costs some 20 ns,
  // a figure left out some 6 ns: one look per 256 adds about 1%.
  static constexpr int kSkipsPerClockCheck = 256;

 private:
  static constexpr size_t kFlushSize = 64 * 1024;
  void CheckBreak();
  // Puts text into the buffer, without the look for a user break.
  void Put(std::string_view text) {
    if (terminal_) return PutOnTerminal(text);
    if (pending_.series) HandOverFigures();
    if (text.size() > capacity_ - used_) return WriteSlow(text);
    if (text.empty()) return;  // an empty view may have no data at all
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void PutOnTerminal(std::string_view text);
  void SkippedWhile();
  void FlushIfDue();
  void WriteSlow(std::string_view text);
  void WriteOut(const char* data, size_t size);
  // Hands the gathered text to the writer, starting it when there is none
  // yet; false when there is no writer and the system gives none.
  bool HandOverText();
  // Hands the gathered text to the writer, or without one writes it out.
  void HandOut();
  // Hands the figures waiting in pending_ to the writer, after the gathered
  // text; without a writer writes both.
  void HandOverFigures();
  int fd_;
  bool terminal_;
  ConsoleClock clock_;
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  // On a terminal: the figure the line shows, when it is the last text written.
  bool figure_shown_ = false;
  std::string shown_;
  int skips_to_clock_check_ = kSkipsPerClockCheck;
  int64_t last_flush_ = 0;  // when gathered text last went to the screen
  // To a file or a pipe: the figures written last, not yet handed over; the
  // next figures of the same series and prefix join them.
  struct PendingFigures {
    std::shared_ptr<const FigureText> series;
    std::string prefix;
    int from = 0, to = 0;
  } pending_;
  std::unique_ptr<ConsoleWriter> writer_;
  bool writer_refused_ = false;  // the system gave no thread: written in turn
  PrefixedFigures figures_;      // figures written in turn (kept in memory, or no writer)
};

// One progress figure: percentage rounded to a whole number (a half away from
// zero), then "%  " and a carriage return.
void WriteProgress(Console& console, double percentage);

// WriteProgress for a pass whose figures mostly repeat: a figure that rounds
// to the one before is not formatted again.
class ProgressFigure {
 public:
  void Write(Console& console, double percentage);
  // The figure a percentage is shown as.
  static long long ValueOf(double percentage);
  // Writes the figure of value count times in a row.
  void WriteRun(Console& console, long long value, int count);

 private:
  // The text of the figure of value, formatted when it is not the last one.
  std::string_view Formatted(long long value);

  long long value_ = 0;
  bool formatted_ = false;
  uint8_t length_ = 0;
  char text_[32];
};

// The progress figures of a pass that walks total records, done * 100 / total
// for each record done, formatted once: the index passes show the same series
// for every page.
class ProgressSeries {
 public:
  // Every figure follows prefix (which SetPrefix changes for the next page).
  explicit ProgressSeries(int total, std::string_view prefix = {});
  // Puts prefix, of the length given at construction, in front of every figure.
  void SetPrefix(std::string_view prefix) {
    prefix_.assign(prefix.substr(0, prefix_length_));
    ++prefix_changes_;
  }
  // The same as WriteProgress(console, done * 100.0 / total).
  void Write(Console& console, int done) const { WriteRange(console, done, done + 1); }
  // The figures of from .. to - 1, one after the other: to a file as one
  // console output; on a terminal the first and each one that differs from
  // the one before, since the others change nothing on the screen.
  void WriteRange(Console& console, int from, int to) const {
    if (from >= to) return;
    if (console.Terminal()) return WriteChanges(console, from, to);
    console.WriteFigures(text_, prefix_, from, to);
  }

 private:
  // The figure from change point change on (-1: from the first record),
  // after the prefix the figures have now (in figure_).
  std::string_view FigureOfChange(int change) const;
  void WriteChanges(Console& console, int from, int to) const;
  std::shared_ptr<const FigureText> text_;
  std::vector<int> changes_;  // the records whose figure differs from the one before
  size_t prefix_length_ = 0;
  std::string prefix_;  // the prefix the figures have now
  int prefix_changes_ = 0;
  mutable std::string figure_;             // the figure a terminal was given last
  mutable int figure_change_ = -2;         // its change point (-2: none yet)
  mutable int figure_prefix_changes_ = 0;  // and prefix_changes_ when it was made
};

// Makes SIGINT a user break that the next console output notices. System
// calls that wait (an open or a read of a FIFO without a writer) are broken
// off by it, so that a waiting run ends too.
void InstallBreakHandler();
// True when a user break has come and was not yet noticed.
inline bool BreakPending() { return g_user_break != 0; }
// Marks a user break as if SIGINT had come (tests).
void RaiseBreak();
// Forgets a user break not yet noticed.
void ClearBreak();

}  // namespace vecthelp
