// Run control: the banner, the command line, the order of the passes and the
// end of the run with its exit code.
//
// Command line: vecthelp LIST HELPSOURCE [/LETTERS ...]. The exclusion option
// starts at the first argument that begins with '/' and holds no other '/'
// (so paths with directories stay file names); that argument without its '/'
// and every later one, each after one blank, are the excluded categories.
#pragma once

#include <string>
#include <vector>

#include "run/console.h"
#include "run/run_state.h"
#include "text/string255.h"

namespace vecthelp {

struct CommandLine {
  std::vector<std::string> positional;  // the file names, in order
  String255 ExcludedCategories;
};

// Splits the arguments (without the program's name); empty ones are dropped.
CommandLine ReadExclusionOption(const std::vector<std::string>& arguments);

// Creates (or empties) the help source. Ends the run with exit code 5 when the
// help source already exists as the very file of the interrupt list.
void CreateHelpSource(RunState& run);

// Runs the whole conversion and gives the exit code: 0 for a complete run and
// for fewer than two file names, a file error's code, 203 for a full list or
// a shortage of memory, 5 when the help source is the list, 255 after a user
// break. Everything for the console goes to console, which is flushed.
int RunProgram(const std::vector<std::string>& arguments, Console& console);

// The second line of the banner.
extern const char kMakersNotice[];

}  // namespace vecthelp
