/*
 * Ends a run by throwing RunEnd, and words the message from the failure record kept with a
 * TextFile. CheckIoFailed joins the two: a pending break that interrupted a call is thrown as a
 * break, anything else as a run-time error carrying DescribeFailure's text.
 */
#include "console/run_end.h"

#include <cerrno>
#include <cstring>

#include "console/console.h"

namespace vecthelp {

void EndRun(int exit_code, std::string message) {
  throw RunEnd{exit_code, false, std::move(message)};
}

void RuntimeError(int code, std::string message) { throw RunEnd{code, true, std::move(message)}; }

void EndByBreak() { throw RunEnd{255, false, "interrupted", true}; }

std::string DescribeFailure(const TextFile& file) {
  const IoFailure& failure = IoFailureOf(file);
  const std::string& name = NameOf(file);
  const char* role = failure.input ? "list" : "help source";
  const char* verb = "use";
  switch (failure.step) {
    case IoStep::kOpen:
      // Only an input file gets the size message; EOVERFLOW on a help source falls to the general
      // "cannot open" text.
      if (failure.input && failure.reason == EOVERFLOW)
        return name + " is 2 GiB or more, too large for 32-bit offsets";
      verb = "open";
      break;
    case IoStep::kCreate: verb = "create"; break;
    case IoStep::kSameFile: return name + " is the interrupt list itself: nothing written";
    case IoStep::kStandardOutput:
      return name + " is where standard output goes: nothing written";
    case IoStep::kStandardError:
      return name + " is where standard error goes: nothing written";
    case IoStep::kNotHelpSource:
      return name + " exists and is not a help source: nothing written (name another file, or "
                    "remove it)";
    case IoStep::kLock:
      // EWOULDBLOCK means the lock is held elsewhere; other reasons give "cannot lock" with the
      // system's text.
      if (failure.reason == EWOULDBLOCK) return name + " is being written by another run";
      verb = "lock";
      break;
    case IoStep::kRead: verb = "read"; break;
    case IoStep::kWrite: verb = "write"; break;
    case IoStep::kClose: verb = "close"; break;
    // The verb stays "use" here, as in "cannot use list a.lst".
    case IoStep::kNone:
    case IoStep::kMisuse: break;
  }
  std::string text = std::string("cannot ") + verb + " " + role + " " + name;
  if (failure.reason) text += std::string(": ") + std::strerror(failure.reason);
  return text;
}

void CheckIoFailed(TextFile& file, int code) {
  // A call broken off by SIGINT: the break ends the run, as at the console.
  if ((code == EINTR || IoFailureOf(file).reason == EINTR) && BreakPending()) EndByBreak();
  RuntimeError(code, DescribeFailure(file));
}

}  // namespace vecthelp
