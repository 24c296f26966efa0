// Helper threads: the one way the converter starts a thread, and how many
// cores it may use. A helper runs with every signal blocked, so that a break
// always reaches the main thread, which ends the run.
#pragma once

#include <functional>
#include <thread>

namespace vecthelp {

// The cores this process may run on (its CPU affinity mask, as taskset sets
// it); at least 1.
int UsableCores();

// Starts work on a new thread, with every signal blocked on it. False, with
// thread left empty, when no thread can be had: the caller then does the
// work itself.
bool StartHelper(std::thread& thread, std::function<void()> work);

}  // namespace vecthelp
