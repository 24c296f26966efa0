// Work in parts, each part on a thread of its own: reading a large list,
// ordering a large index. The parts run on threads that start with every
// signal blocked (a break goes to the run's own thread, which notices it at
// its next console output); the first part runs on the calling thread, and so
// do the parts no thread could be started for.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace vecthelp {

// Runs work(0) .. work(parts - 1) and returns when all have run; work must
// not throw.
template <typename Work>
void InParallel(size_t parts, const Work& work) {
  std::vector<std::thread> threads;
  size_t k = 1;
  if (parts > 1) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    threads.reserve(parts - 1);
    for (; k < parts; ++k) {
      try {
        threads.emplace_back(work, k);
      } catch (const std::system_error&) {
        break;  // the rest run here
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (parts > 0) work(0);
  for (size_t rest = k; rest < parts; ++rest) work(rest);
  for (std::thread& t : threads) t.join();
}

}  // namespace vecthelp
