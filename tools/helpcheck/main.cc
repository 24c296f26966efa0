// helpcheck [-I DIR]... [--all-reached] HELPSOURCE: checks a help source
// written by vecthelp with its include files; see helpcheck.h.
#include <iostream>
#include <string>
#include <vector>

#include "helpcheck.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return helpcheck::RunHelpcheck(arguments, std::cout, std::cerr);
}
