// helpcheck [-I DIR]... [--all-reached] HELPSOURCE: checks a help source
// written by vecthelp with its include files; see helpcheck.h.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "helpcheck.h"

int main(int argc, char** argv) {
  // Output that goes away (helpcheck FILE | head) ends no check: the write
  // fails and is dropped, and the exit status is the check's.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return helpcheck::RunHelpcheck(arguments, std::cout, std::cerr);
}
