// How a run ends before its last step. A failure anywhere (CheckIo, the heap,
// a full list, a help source that is the list) and a break noticed by the
// console end the run through EndRun, RuntimeError or EndByBreak; they unwind to RunProgram,
// which writes the run-time error line, writes out the console and the help
// source as far as they got, names what failed on standard error and turns the
// end into the exit code.
#pragma once

#include <string>

#include "text/text_file.h"

namespace vecthelp {

struct RunEnd {
  int exit_code;
  bool runtime_error;       // write "Runtime error NNN at 0000:0000." first
  std::string message;      // what failed, for standard error; empty: nothing failed
  bool user_break = false;  // write "^C" and a line end first
};

// Ends the run with exit_code and no line of its own on the console; message
// says on standard error why (none when empty).
[[noreturn]] void EndRun(int exit_code, std::string message = {});
// Ends the run with the run-time error line; code is also the exit code.
[[noreturn]] void RuntimeError(int code, std::string message);
// Ends the run as a user break does: "^C", exit code 255.
[[noreturn]] void EndByBreak();

// The message for the failure that file's last operation left, naming the
// file ("list" when it was read, "help source" when written) and the system's
// reason: "cannot open list nosuch.lst: No such file or directory".
std::string DescribeFailure(const TextFile& file);
// Ends the run on the code the last operation on file left (a break, when the
// system broke a call off for one), when it is not 0.
void CheckIoFailed(TextFile& file, int code);
inline void CheckIo(TextFile& file) {
  if (int code = TakeIoCode(file)) CheckIoFailed(file, code);
}

// The run-time error code for a heap overflow.
constexpr int kHeapOverflow = 203;

}  // namespace vecthelp
