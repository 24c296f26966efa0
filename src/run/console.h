// The console of a run: the banner, pass messages and progress figures. Text
// is gathered in a large buffer (a run writes millions of progress figures)
// and handed to the output descriptor when the buffer is full and when the run
// ends. A user break (SIGINT) is noticed at the next console output, which
// then ends the run with exit code 255 ("^C" and a line end). A write that the
// console does not take (a closed pipe, a closed descriptor, a full device) is
// dropped: the console is for the person watching, the help source goes on.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vecthelp {

// Set by the SIGINT handler; the next console output notices it.
// Lock-free, so that the handler may set it, and atomic, so that a break
// raised by another thread is seen.
extern std::atomic<int> g_user_break;

class Console {
 public:
  // fd < 0 keeps everything in memory (Text() gives it); otherwise the text
  // goes to fd.
  explicit Console(int fd = 1);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  void Write(std::string_view text) {
    if (g_user_break) CheckBreak();
    Put(text);
  }
  // Write of a large text that stays unchanged until the call returns: it goes
  // to the descriptor straight from where it is, after the gathered text and
  // in the same system call, instead of being copied into the buffer.
  void WriteLarge(std::string_view text) {
    if (g_user_break) CheckBreak();
    if (fd_ >= 0 && text.size() >= kDirectSize) return WriteDirect(text);
    Put(text);
  }
  // Write of text, then CR LF.
  void WriteLine(std::string_view text);
  // WriteLine that does not look for a user break: the last line of a run.
  void WriteFinalLine(std::string_view text);
  // Hands the gathered text to the descriptor (nothing when kept in memory).
  void Flush();
  // Everything written so far, when kept in memory.
  std::string Text() const { return std::string(buffer_, used_); }

 private:
  static constexpr size_t kFlushSize = 128 * 1024;
  static constexpr size_t kDirectSize = 16 * 1024;
  void CheckBreak();
  // Puts text into the buffer, without the look for a user break.
  void Put(std::string_view text) {
    if (text.size() > capacity_ - used_) return WriteSlow(text);
    if (text.empty()) return;  // an empty view may have no data at all
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void WriteSlow(std::string_view text);
  void WriteDirect(std::string_view text);
  void WriteOut(const char* data, size_t size);
  int fd_;
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

// One progress figure: percentage rounded to a whole number (a half away from
// zero), then "%  " and a carriage return.
void WriteProgress(Console& console, double percentage);

// WriteProgress for a pass whose figures mostly repeat: a figure that rounds
// to the one before is not formatted again.
class ProgressFigure {
 public:
  void Write(Console& console, double percentage);

 private:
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
  void SetPrefix(std::string_view prefix);
  // The same as WriteProgress(console, done * 100.0 / total).
  void Write(Console& console, int done) const { WriteRange(console, done, done + 1); }
  // The figures of from .. to - 1, one after the other, as one console output.
  void WriteRange(Console& console, int from, int to) const {
    console.WriteLarge(std::string_view(text_.data() + offsets_[from], offsets_[to] - offsets_[from]));
  }

 private:
  std::string text_;
  std::vector<uint32_t> offsets_;  // where each prefix and figure begins
  size_t prefix_length_ = 0;
  std::string prefix_;  // the prefix the figures have now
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
