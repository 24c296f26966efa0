// helphtml HELPSOURCE OUTDIR: a help source as a static HTML site; see helphtml.h.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "helphtml.h"

int main(int argc, char** argv) {
  // Output that goes away (helphtml ... | head) does not end the run: a write
  // to it fails, and what it would have said is dropped.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return helphtml::RunHelphtml(arguments, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // Not even the arguments fit: the line is written as it stands.
    ssize_t ignored = ::write(2, helphtml::kOutOfMemoryLine,
                              std::char_traits<char>::length(helphtml::kOutOfMemoryLine));
    (void)ignored;
    return helphtml::kExitOutOfMemory;
  }
}
