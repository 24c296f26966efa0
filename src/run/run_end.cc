/*
 * Ends a run by throwing, so local objects are destroyed during unwinding.
 */
#include "run/run_end.h"

namespace vecthelp {

void EndRun(int exit_code) { throw RunEnd{exit_code, false}; }

void RuntimeError(int code) { throw RunEnd{code, true}; }


}  // namespace vecthelp
