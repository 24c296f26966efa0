// helphtml HELPSOURCE OUTDIR: a help source as a static HTML site; see helphtml.h.
#include <iostream>
#include <string>
#include <vector>

#include "helphtml.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return helphtml::RunHelphtml(arguments, std::cout, std::cerr, /*free_at_end=*/false);
}
