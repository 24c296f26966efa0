/*
 * Gathers console text in one buffer and hands it to the descriptor in large pieces. The SIGINT
 * handler only sets a flag. Write and WriteLine look at that flag before adding their text, and a
 * break ends the run with code 255.
 */
#include "run/console.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>

#include "run/run_end.h"

namespace vecthelp {

namespace {

constexpr size_t kFlushSize = 256 * 1024;
volatile std::sig_atomic_t g_break = 0;

void OnBreak(int) { g_break = 1; }

}  // namespace

void InstallBreakHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnBreak;
  action.sa_flags = SA_RESTART;  // file calls in progress go on; the console notices
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void RaiseBreak() { g_break = 1; }

void ClearBreak() { g_break = 0; }

void Console::CheckBreak() {
  if (!g_break) return;
  // Cleared first, so that later output does not notice the same break again.
  g_break = 0;
  buffer_.append("^C\r\n");
  EndRun(255);
}

void Console::Write(std::string_view text) {
  CheckBreak();
  buffer_.append(text);
  if (fd_ >= 0 && buffer_.size() >= kFlushSize) Flush();
}

void Console::WriteLine(std::string_view text) {
  CheckBreak();
  buffer_.append(text);
  buffer_.append("\r\n");
  if (fd_ >= 0 && buffer_.size() >= kFlushSize) Flush();
}

// Leaves a pending break alone, so the closing line is still added.
void Console::WriteFinalLine(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
}

void Console::Flush() {
  if (fd_ < 0) return;
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n <= 0) break;  // a console that takes nothing more loses the rest
    done += n;
  }
  // Also drops what a failed write left over, so it is not tried again.
  buffer_.clear();
}

void WriteProgress(Console& console, double percentage) {
  // Whole numbers formatted by hand: a run writes millions of these.
  long long value = static_cast<long long>(std::round(percentage));
  char text[32];
  char* end = text + sizeof text;
  // Filled from the back, as the lowest digit comes first: 42.5 rounds to 43 and gives "43%", two
  // spaces and a carriage return.
  char* p = end;
  *--p = '\r';
  *--p = ' ';
  *--p = ' ';
  *--p = '%';
  bool negative = value < 0;
  // Negated as unsigned, because the lowest long long has no positive counterpart.
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
  // The body runs at least once, so zero still gets its digit.
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--p = '-';
  console.Write(std::string_view(p, end - p));
}

}  // namespace vecthelp
