// The entry of vecthelp and vectpm. The two programs differ only in the record
// allocation guard: the real-mode build (VECTHELP_REAL_MODE) refuses a record
// that would leave less than 4096 bytes of its heap free. Test builds give the
// heap a fixed size (VECTHELP_TEST_HEAP, in bytes) to make that observable.
#include <fcntl.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "topics/record_heap.h"
#include "console/console.h"
#include "run/run_control.h"

namespace {

// Standard descriptors the caller left closed are opened on /dev/null, in
// order, so each takes its own number: otherwise the first file the run opens
// would become standard output, and console text could be written into it.
void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
}

// The run's blocks of memory, the big ones too (the order's arrays, the part
// table, the figure series, the texts of the pages), come from the heap, and
// what is given back stays there for the next block: a block of its own from
// the system would be new pages each time, which the system clears when they
// are first touched. A sixth fewer page faults in a run of 16,000 topics, and
// it fits in less memory (the heap reuses what a block of its own gives
// back only to the system).
void KeepFreedMemory() {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  KeepFreedMemory();
  vecthelp::RunOptions options;
#ifdef VECTHELP_REAL_MODE
  options.program_name = "vecthelp";
  options.record_reserve = vecthelp::kRealModeReserve;
#else
  options.program_name = "vectpm";
#endif
#ifdef VECTHELP_TEST_HEAP
  options.heap_limit = VECTHELP_TEST_HEAP;
#endif
  // The help source is the product, the console only for the person watching:
  // a console that went away (a closed pipe) must not end the run, and a
  // write past a file size limit fails with its code (101) instead of killing.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  vecthelp::InstallBreakHandler();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // On a terminal the console leaves out the figures the screen shows
  // already; a file or a pipe gets every byte.
  vecthelp::Console console(1, ::isatty(1) == 1);
  return vecthelp::RunProgram(arguments, console, options);
}
