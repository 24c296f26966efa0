// The console of a run: the banner, pass messages and progress figures. Text
// is gathered in a large buffer (a run writes millions of progress figures)
// and handed to the output descriptor when the buffer is full and when the run
// ends. A user break (SIGINT) is noticed at the next console output, which
// then shows "^C" and a line end and ends the run with exit code 255.
#pragma once

#include <string>
#include <string_view>

namespace vecthelp {

class Console {
 public:
  // fd < 0 keeps everything in memory (Text() gives it); otherwise the text
  // goes to fd.
  explicit Console(int fd = 1) : fd_(fd) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() { Flush(); }

  void Write(std::string_view text);
  // Write of text, then CR LF.
  void WriteLine(std::string_view text);
  // WriteLine that does not look for a user break: the last line of a run.
  void WriteFinalLine(std::string_view text);
  // Hands the gathered text to the descriptor (nothing when kept in memory).
  void Flush();
  // Everything written so far, when kept in memory.
  const std::string& Text() const { return buffer_; }

 private:
  void CheckBreak();
  int fd_;
  std::string buffer_;
};

// One progress figure: percentage rounded to a whole number (a half away from
// zero), then "%  " and a carriage return.
void WriteProgress(Console& console, double percentage);

// Makes SIGINT a user break that the next console output notices.
void InstallBreakHandler();
// Marks a user break as if SIGINT had come (tests).
void RaiseBreak();
// Forgets a user break not yet noticed.
void ClearBreak();

}  // namespace vecthelp
