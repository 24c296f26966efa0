// The entry of vecthelp and vectpm. The two programs differ only in the record
// allocation guard: the real-mode build (VECTHELP_REAL_MODE) refuses a record
// that would leave less than 4096 bytes of its heap free. Test builds give the
// heap a fixed size (VECTHELP_TEST_HEAP, in bytes) to make that observable.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "index/record_heap.h"
#include "run/console.h"
#include "run/run_control.h"

namespace {

// Standard descriptors the caller left closed are opened on /dev/null, in
// order, so each takes its own number: otherwise the first file the run opens
// would become standard output, and console text could be written into it.
void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
}

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
#ifdef VECTHELP_REAL_MODE
  vecthelp::SetRecordReserve(vecthelp::kRealModeReserve);
#endif
#ifdef VECTHELP_TEST_HEAP
  vecthelp::SetHeapLimit(VECTHELP_TEST_HEAP);
#endif
  vecthelp::InstallBreakHandler();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // On a terminal the console leaves out the figures the screen shows
  // already; a file or a pipe gets every byte.
  vecthelp::Console console(1, ::isatty(1) == 1);
  return vecthelp::RunProgram(arguments, console);
}
