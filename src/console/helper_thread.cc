/*
 * Counts usable cores from the CPU affinity mask, and starts a thread by blocking signals in the
 * caller around its creation, then restoring the caller's mask.
 */
#include "console/helper_thread.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <new>
#include <system_error>

namespace vecthelp {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int cores = CPU_COUNT(&set);
  return cores > 0 ? cores : 1;
}

bool StartHelper(std::thread& thread, std::function<void()> work) {
  // The new thread takes the signal mask of the one that starts it.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    // Caught here, not passed on, so that the caller's signal mask is restored on failure too.
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace vecthelp
