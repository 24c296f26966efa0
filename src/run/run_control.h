// Run control: the banner, the command line, the order of the passes and the
// end of the run with its exit code.
//
// Command line: vecthelp LIST HELPSOURCE [/LETTERS ...]. The exclusion option
// starts at the first argument that begins with '/' and holds no other '/'
// (so paths with directories stay file names); that argument without its '/'
// and every later one, each after one blank, are the excluded categories.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "topics/topic_index.h"
#include "console/console.h"
#include "text/string255.h"
#include "text/text_file.h"

namespace vecthelp {

struct CommandLine {
  std::vector<std::string> positional;  // the file names, in order
  String255 ExcludedCategories;
  std::string option;                   // the option's own argument ("/!"), empty: none
  std::vector<std::string> taken_as_letters;  // the arguments after it, which it took as letters
};

// Splits the arguments (without the program's name); empty ones are dropped.
CommandLine ReadExclusionOption(const std::vector<std::string>& arguments);

// What one build of the program, or a test, sets for a run.
struct RunOptions {
  const char* program_name = "vecthelp";  // begins the lines on standard error
  size_t heap_limit = 0;        // bytes of the record heap (0: the system's)
  size_t record_reserve = 0;    // the record allocation guard (0: none)
  int error_fd = 2;             // where the line that says what failed goes (-1: nowhere)
  // Helper threads of the topic text pass: -1 lets the run choose (one on
  // each core the process may use but its own, three at most, when the list
  // is 1 MiB or more, else none), 0 none, more: that many. With any, the
  // console to a file or a pipe gets its writer thread too.
  int helpers = -1;
};

// The helpers a run on a list of list_bytes takes for the knob helpers.
int HelpersFor(int helpers, size_t list_bytes);

// Creates (or empties) the help source and keeps it open in help, locked for
// this run. Ends the run with exit code 5, the file untouched, when the help
// source is the very file of the interrupt list, the file of standard output
// or standard error, or an existing file that is not a help source; and with
// the run-time error 11 when another run is writing it.
void CreateHelpSource(TextFile& help, const std::string& name, const Snapshot& list,
                      Console& console);

// Runs the whole conversion and gives the exit code: 0 for a complete run, for
// no argument at all and for -h, --help and --version among the file names
// (the usage text or the version instead of the banner); 2 for fewer than two
// file names; a file error's code, 203 for a full list or
// a shortage of memory, 5 when the help source is the list, 255 after a user
// break. Everything for the console goes to console, which is flushed; a run
// that ends with another code than 0 also writes one line to options.error_fd
// that names what failed. A help source written whole that holds more topic
// names than the help compiler numbers (with the include files') gets a
// warning line there, whatever the exit code.
int RunProgram(const std::vector<std::string>& arguments, Console& console,
               const RunOptions& options = {});

// The second line of the banner.
extern const char kMakersNotice[];
// The package's version (the project's version in CMake), as --version shows it.
extern const char kPackageVersion[];

// What --help and -h show, for the program named program.
std::string UsageText(const std::string& program);

}  // namespace vecthelp
