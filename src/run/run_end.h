// How a run ends before its last step. CheckIo and the heap layer are the only
// places that end a run on a failure; they unwind to RunProgram, which writes
// the run-time error line, flushes the console and the files, and turns the
// end into the exit code.
#pragma once

#include "text/text_file.h"

namespace vecthelp {

struct RunEnd {
  int exit_code;
  bool runtime_error;  // write "Runtime error NNN at 0000:0000." first
};

// Ends the run with exit_code and no message of its own.
[[noreturn]] void EndRun(int exit_code);
// Ends the run with the run-time error line; code is also the exit code.
[[noreturn]] void RuntimeError(int code);
// Takes the code the last operation on file left and ends the run when it is
// not 0.
inline void CheckIo(TextFile& file) {
  if (int code = TakeIoCode(file)) RuntimeError(code);
}

// The run-time error code for a heap overflow.
constexpr int kHeapOverflow = 203;

}  // namespace vecthelp
