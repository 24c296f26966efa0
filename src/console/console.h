// The console of a run: the banner, pass messages and progress figures.
//
// To a file or a pipe every byte is written: text is gathered in a buffer (a
// run writes millions of progress figures) and written out when the buffer is
// full and when the run ends; a long run of figures goes out straight from the
// text of its series, without a copy. To a regular file each write but those
// of Flush and Drain ends on a 256 KiB boundary of the file, the bytes past it
// gathered for the next one: the system takes whole pages, which costs it
// a good deal less than a page that two writes fill in turn.
//
// On a terminal the console keeps track of the figure the current line shows:
// a progress figure (prefix, figure, "%  ", CR) that the line shows already is
// not written again, since writing it would change nothing on the screen. All
// other text is written as it is and in order, so the screen goes through the
// same states and ends showing the same as with every byte. What is gathered
// goes out by time (see kFlushInterval), so that the figures move while the
// run goes.
//
// A user break (SIGINT) is noticed at the next console output, which then
// shows "^C" and a line end where the cursor stands and ends the run with exit
// code 255. A write that waits for a slow reader is broken off by the break,
// and the run ends at once; from then on the console writes only what its
// descriptor takes without waiting. A write the console's descriptor refuses
// (a closed pipe, a closed descriptor, a full device) is dropped: the run goes
// on.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_reserve.h"

namespace vecthelp {

// Set by the SIGINT handler; the next console output notices it. Lock-free,
// so that the handler may set it.
extern std::atomic<int> g_user_break;

// A monotonic clock in nanoseconds: what a terminal console flushes by.
using ConsoleClock = int64_t (*)();
// CLOCK_MONOTONIC_COARSE: steady, to a few milliseconds.
int64_t MonotonicNanoseconds();

class ProgressSeries;
struct WriterJob;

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

  // Starts the writer: from now on a helper thread writes the text. Only a
  // console to a file or a pipe has one. False when there is no writer (a
  // terminal, a console in memory, no thread to be had): the console writes
  // as before.
  bool StartWriter();

  void Write(std::string_view text) {
    if (g_user_break) CheckBreak();
    Put(text);
  }
  // Write of a run of progress figures, as one output. To a file or a pipe
  // the figures are held as they are, without a copy, and runs that follow
  // each other in memory join: a pass's figures go out in few large writes,
  // straight from the text of their series, which must not change until the
  // console has written them (Settle).
  // owner: the series whose text the figures are (none: a text that stays
  // as it is until the console is settled).
  void WriteFigures(std::string_view figures, const ProgressSeries* owner = nullptr);
  // Puts the figures held into the buffer, or writes them out: their text
  // may change after.
  void Settle() {
    if (held_size_ > 0) PutHeld();
  }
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
  // The next bytes bytes of text are certain to come (the run ends before
  // only at a break or a failure): a regular file's blocks for them may be
  // asked for ahead of the writes (file_reserve.h).
  void ExpectBytes(uint64_t bytes);
  // Writes out the gathered text (nothing when kept in memory).
  void Flush();
  // Flush, and waits until a writer has written everything: a break that
  // comes while the console waits for its reader ends the run.
  void Drain();
  // After a user break: what is still to be written goes only as far as the
  // descriptor takes it within a short grace time (a reader that stopped
  // reading must not hold the run's end).
  void StopWaiting();
  // Everything written so far, when kept in memory.
  std::string Text() const { return std::string(buffer_, used_); }

  // On a terminal, gathered text goes out at the first look at the clock
  // once this long has passed since the last write to the screen: the screen
  // moves at least every 50 ms or so, with at most some 25 writes a second.
  static constexpr int64_t kFlushInterval = 40 * 1000 * 1000;
  // Figures left out between two looks at the clock. A look costs some 20 ns,
  // a figure left out some 6 ns: one look per 256 adds about 1%.
  static constexpr int kSkipsPerClockCheck = 256;
  // The buffer's size, and the boundaries of a regular file that its writes
  // end on (the buffer holds what lies past one). Writes of 256 KiB cost the
  // run less than writes of 64 (0.98x-0.99x the one-core time), whose bytes
  // held back are copied four times as often; of 1 MiB more (1.01x).
  static constexpr size_t kFlushSize = 256 * 1024;
  static constexpr size_t kWriteAlignment = kFlushSize;

 private:
  void CheckBreak();
  // Puts text into the buffer, without the look for a user break.
  void Put(std::string_view text) {
    if (terminal_) return PutOnTerminal(text);
    if (held_size_ > 0) PutHeld();
    if (text.size() > capacity_ - used_) return WriteSlow(text);
    if (text.empty()) return;  // an empty view may have no data at all
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void PutOnTerminal(std::string_view text);
  void PutHeld();
  void SkippedWhile();
  void FlushIfDue();
  void WriteSlow(std::string_view text);
  // Writes the gathered text out; the buffer is empty after, but for the
  // bytes past the last boundary of a regular file unless whole.
  void WriteBuffer(bool whole);
  // Writes the gathered text to the descriptor, then more_size bytes of more;
  // what is held back of them (see WriteBuffer) stays gathered. A break that
  // ends a wait in it leaves the rest unwritten and the console stalled; the
  // caller ends the run when it can (AfterWrite).
  void WriteOut(const char* more, size_t more_size, bool whole);
  void AfterWrite() {
    if (stalled_ && g_user_break && !ending_) CheckBreak();
  }
  int fd_;
  bool terminal_;
  // A regular file: its writes end on boundaries (kWriteAlignment) of it.
  bool align_writes_ = false;
  uint64_t file_offset_ = 0;  // where the descriptor writes next, as far as the console knows
  FileReserve reserve_;       // a regular file's blocks asked for ahead of the console's own writes
  ConsoleClock clock_;
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  // Figures held: bytes of a series' text that follow what is gathered.
  const char* held_ = nullptr;
  size_t held_size_ = 0;
  // The series whose text is held, which tells the console before its text
  // goes (KeepHeld).
  const ProgressSeries* held_series_ = nullptr;
  friend class ProgressSeries;
  // Copies the figures held into the buffer, without writing: the text they
  // are in goes. Never fails: figures that find no room are dropped.
  void KeepHeld() noexcept;
  // The writer thread and what it shares with the console; none without one.
  struct Writer;
  Writer* writer_ = nullptr;
  // With a writer: hands over what is gathered, and a run of figures of
  // series (or, without a series, their text).
  void HandGathered(bool whole = false);
  void Hand(WriterJob&& job);
  // Waits until the writer has written everything handed to it; after a
  // break no longer than its grace time. may_end_run: a break that comes
  // meanwhile ends the run.
  void WaitForWriter(bool may_end_run);
  int64_t give_up_ = 0;  // after a break: when the console stops waiting for its writer
  void HandFigures(const ProgressSeries* series, const char* figures, size_t size);
  // Makes the writer's copy of series, once.
  void Register(const ProgressSeries* series);
  friend void ForgetSeries(Console&, const ProgressSeries*) noexcept;
  std::vector<const ProgressSeries*> registered_;
  bool stalled_ = false;  // a break ended a wait for the descriptor
  int64_t stalled_until_ = 0;  // when the console stops waiting for it (0: not yet known)
  // How long a console whose run a break ended still waits for its reader
  // to take the rest and "^C": a terminal that is read takes it, a reader
  // who stopped reading does not hold the end of the run.
  static constexpr int64_t kGraceAfterBreak = 60 * 1000 * 1000;
  // After a break: writes at most a piece the descriptor takes without
  // waiting, once it takes one within the grace time that the first call
  // starts (until). Gives what write gives; 0 when the grace time is over.
  static ssize_t WriteWithinGrace(int fd, const void* data, size_t size, int64_t& until);
  bool ending_ = false;   // the last line is being written
  // On a terminal: the figure the line shows, when it is the last text written.
  bool figure_shown_ = false;
  std::string shown_;
  // The figure of the last WriteFigureRun to a file or a pipe, copied one
  // after the other: a run of it that fits is one copy. The index pass writes
  // a run of a few figures, mostly of the same one, before each record.
  char repeated_[256];
  size_t repeated_figure_ = 0;  // the figure's length; 0 for none
  size_t repeated_size_ = 0;    // the bytes of its copies
  int skips_to_clock_check_ = kSkipsPerClockCheck;
  int64_t last_flush_ = 0;  // when gathered text last went to the screen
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
// for every page, each page after its own prefix.
class ProgressSeries {
 public:
  // Every figure follows prefix (which SetPrefix changes for the next page).
  explicit ProgressSeries(int total, std::string_view prefix = {});
  ProgressSeries(const ProgressSeries&) = delete;
  ProgressSeries& operator=(const ProgressSeries&) = delete;
  // A console that still holds figures of the series keeps a copy of them.
  ~ProgressSeries();
  // Puts prefix, of the length given at construction, in front of every
  // figure: the columns where it differs from the prefix before are changed
  // in place (pages differ in one or two characters of their prefix). The
  // figures that console holds of the series go out first. A console with a
  // writer hands the prefix to the writer's copy instead, in turn with the
  // figures.
  void SetPrefix(Console& console, std::string_view prefix);
  // The same as WriteProgress(console, done * 100.0 / total).
  void Write(Console& console, int done) const { WriteRange(console, done, done + 1); }
  // The bytes of all its figures, one time each, with their prefix: what a
  // page of the index pages writes to a file.
  uint64_t Bytes() const { return text_.size(); }
  // The figures of from .. to - 1, one after the other: to a file as one
  // console output; on a terminal the first and each one that differs from
  // the one before, since the others change nothing on the screen.
  void WriteRange(Console& console, int from, int to) const {
    if (from >= to) return;
    if (console.Terminal()) return WriteChanges(console, from, to);
    console.WriteFigures(std::string_view(text_.data() + offsets_[from],
                                          offsets_[to] - offsets_[from]),
                         this);
  }

 private:
  void WriteChanges(Console& console, int from, int to) const;
  // Puts prefix over the figures' prefix, in place.
  void PatchPrefix(std::string_view prefix);
  std::string text_;               // prefix and figure, one after the other
  std::vector<uint32_t> offsets_;  // where each prefix and figure begins; one more at the end
  std::vector<int> changes_;       // the records whose figure differs from the one before
  std::string prefix_;             // the prefix in text_
  friend class Console;
  friend void ForgetSeries(Console&, const ProgressSeries*) noexcept;
  mutable Console* holder_ = nullptr;  // the console that holds figures of text_, if any
  // The console whose writer has a copy of the series, if any: the writer
  // patches its copy's prefix, and text_ stays as it was made.
  mutable Console* copied_to_ = nullptr;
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
