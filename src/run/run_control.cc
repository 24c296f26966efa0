#include "run/run_control.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "help/help_source.h"
#include "help/topic_names.h"
#include "index/index_pass.h"
#include "lists/index_pages.h"
#include "pages/topic_text.h"
#include "console/helper_thread.h"
#include "console/run_end.h"

namespace vecthelp {

const char kMakersNotice[] = "Written for the VECTHELP project, 2026.";
const char kPackageVersion[] = VECTHELP_VERSION;

CommandLine ReadExclusionOption(const std::vector<std::string>& arguments) {
  CommandLine result;
  std::vector<std::string> given;
  for (const std::string& a : arguments)
    if (!a.empty()) given.push_back(a);
  size_t option = given.size();
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& a = given[i];
    if (a[0] == '/' && a.find('/', 1) == std::string::npos) {
      option = i;
      break;
    }
  }
  for (size_t i = 0; i < option; ++i) result.positional.push_back(given[i]);
  if (option < given.size()) {
    result.option = given[option];
    result.taken_as_letters.assign(given.begin() + static_cast<std::ptrdiff_t>(option) + 1,
                                   given.end());
    String255 excluded(std::string_view(given[option]).substr(1));
    for (size_t i = option + 1; i < given.size(); ++i) {
      excluded += " ";
      excluded += std::string_view(given[i]);
    }
    result.ExcludedCategories = excluded;
  }
  return result;
}

void CreateHelpSource(TextFile& help, const std::string& name, const Snapshot& list,
                      Console& console) {
  CreateChecks checks;
  checks.list = &list;
  checks.not_standard_streams = true;
  checks.line_heads = kHelpSourceLineHeads;
  if (OpenCreate(help, name, &checks, BreakPending) != 0) {
    // Each of these files would be destroyed, or mixed with the console.
    const char* refused = nullptr;
    switch (IoFailureOf(help).step) {
      case IoStep::kSameFile:
        refused = "The help source is the interrupt list itself: nothing written.";
        break;
      case IoStep::kStandardOutput:
      case IoStep::kStandardError:
        refused = "The help source is the console: nothing written.";
        break;
      case IoStep::kNotHelpSource:
        refused = "The help source exists and is not a help source: nothing written.";
        break;
      default:
        break;
    }
    if (refused) {
      TakeIoCode(help);
      console.WriteLine(refused);
      EndRun(5, DescribeFailure(help));
    }
  }
  CheckIo(help);
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " LIST HELPSOURCE [/LETTERS]\n"
         "Converts the interrupt list LIST into HELPSOURCE, the source of a help file\n"
         "for the KESTREL help compiler.\n"
         "\n"
         "  LIST        the interrupt list to read: a file, a pipe or a FIFO, with\n"
         "              CR LF or LF line ends\n"
         "  HELPSOURCE  the help source to write: created, or emptied when it is one\n"
         "              already (a file that is no help source is left alone)\n"
         "  /LETTERS    categories to leave out; the option goes last, and every\n"
         "              argument after it is taken as letters too (/D V). A category\n"
         "              letter gets no category page (letters are case-sensitive);\n"
         "              ! leaves the ! sections of the list out of the index\n"
         "  -h, --help  show this text\n"
         "  --version   show the program's name and version\n"
         "\n"
         "The manual: man " + program + " (in the source tree: man -l doc/vecthelp.1).\n";
}

namespace {

// The line on standard error for a command line of fewer than two file names.
std::string MissingNames(const CommandLine& command, const std::string& program) {
  std::string text = command.positional.empty() ? "no list and no help source named"
                                                : "no help source named";
  if (!command.taken_as_letters.empty()) {
    std::string taken;
    for (const std::string& a : command.taken_as_letters) taken += (taken.empty() ? "" : " ") + a;
    text += "; the option " + command.option + " took \"" + taken +
            "\" as letters: the option goes last";
  }
  return text + " (" + program + " LIST HELPSOURCE [/LETTERS])";
}

void WriteRuntimeError(Console& console, int code) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at 0000:0000.", code);
  console.WriteFinalLine(line);
}

void WriteError(const RunOptions& options, const std::string& message) {
  if (options.error_fd < 0 || message.empty()) return;
  std::string line = std::string(options.program_name) + ": " + message + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(options.error_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// The warning for a help source of more topic names than the help compiler
// numbers, with those of the include files; empty when it has no more.
std::string TopicNameWarning(const std::string& name, int64_t written) {
  const int64_t names = written + kIncludeFileTopicNames;
  if (names <= kHelpCompilerTopicNames) return "";
  return "warning: " + name + " holds " + std::to_string(names) +
         " topic names with those of intlist.inc and categor.inc, more than the " +
         std::to_string(kHelpCompilerTopicNames) + " the help compiler numbers";
}

// held_lock: a descriptor of the help source that keeps its lock until the
// run has ended, console and all (-1: none). warning: set to a line for
// standard error about a help source that was written whole.
void RunSequence(const std::vector<std::string>& arguments, Console& console,
                 const RunOptions& options, int& held_lock, std::string& warning) {
  CommandLine command = ReadExclusionOption(arguments);
  // Asked for what a Unix user asks any program for: that alone, no banner.
  for (const std::string& name : command.positional) {
    if (name == "-h" || name == "--help") {
      console.Write(UsageText(options.program_name));
      EndRun(0);
    }
    if (name == "--version") {
      console.Write(std::string(options.program_name) + " " + kPackageVersion + "\n");
      EndRun(0);
    }
  }
  console.WriteLine("Interrupt list to KESTREL helpfile compiler.");
  console.WriteLine(kMakersNotice);
  console.WriteLine("VECTHELP intlist helpfile [/Exlude categories]");
  if (command.positional.size() < 2) {
    // No argument at all asks for the banner; anything else is a command
    // line that names too little.
    if (command.positional.empty() && command.option.empty()) EndRun(0);
    EndRun(2, MissingNames(command, options.program_name));
  }
  const std::string& input_name = command.positional[0];
  const std::string& output_name = command.positional[1];
  const String255& excluded = command.ExcludedCategories;
  RecordHeap heap(options.heap_limit, options.record_reserve);
  TopicIndex index(heap);
  // The passes write tens of megabytes of figures: with a core to spare, a
  // writer thread writes them while the passes go on, from the index pass on
  // (started there, the two-core run takes 0.95x the time of one whose
  // writer starts after it).
  int helpers = 0;
  BuildIndex(input_name, excluded, console, index, [&] {
    helpers = HelpersFor(options.helpers, index.list.bytes.size());
    if (helpers > 0) console.StartWriter();
  });
  console.WriteLine("Done. " + std::to_string(index.topics.ItemCount()) + " topics founded.");
  if (index.skipped_records)
    console.WriteLine(std::to_string(index.skipped_records) +
                      " topics skipped for lack of memory.");
  // One descriptor for the whole run: every pass writes through it.
  TextFile help;
  CreateHelpSource(help, output_name, index.list, console);
  // Checked: the list's descriptor kept its identity its own until now.
  ReleaseIdentity(index.list);
  // The console may still be writing when the help source is closed: a
  // second run on the same help source gets 11 until this one has ended.
  held_lock = HoldLock(help);
  // The names of its ".topic" lines, counted as the bytes go to the file.
  TopicNameCount names;
  WatchWrites(help, [&names](std::string_view bytes) { CountTopicNames(names, bytes); });
  WriteInterruptIndex(index, help, console);
  WriteCategoryIndex(index, excluded, help, console);
  for (char c : {'T', 'M', 'a', 'P', 'R'}) WriteClassList(index, c, help, console);
  WriteEntryTopics(index, help, console, helpers);
  Close(help);
  CheckIo(help);
  FinishTopicNames(names);
  warning = TopicNameWarning(output_name, names.names);
  console.WriteLine("Done.");
  // The run goes on until its console is written.
  console.Drain();
  // The records go with their heap, at once.
  index.topics.DropItems();
  // Records refused by the allocation guard are missing from the help source.
  if (index.skipped_records)
    EndRun(kHeapOverflow,
           std::to_string(index.skipped_records) + " topics skipped for lack of memory");
}

}  // namespace

int HelpersFor(int helpers, size_t list_bytes) {
  if (helpers >= 0) return helpers;
  // A small list is done before a thread would pay for itself; on one core
  // a helper only takes turns with the pass.
  constexpr size_t kListForHelper = 1 << 20;
  if (list_bytes < kListForHelper) return 0;
  // Each helper holds its batches, the block it makes them in and a heap of
  // its own, some 0.3 MiB: with more than three the run gains nothing
  // measurable, and with many more its memory would pass the list's size and
  // 8 MiB.
  constexpr int kMostHelpers = 3;
  return std::min(UsableCores() - 1, kMostHelpers);
}

int RunProgram(const std::vector<std::string>& arguments, Console& console,
               const RunOptions& options) {
  int exit_code = 0;
  std::string message;
  int held_lock = -1;
  std::string warning;
  try {
    RunSequence(arguments, console, options, held_lock, warning);
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
    message = end.message;
    if (end.user_break) {
      console.StopWaiting();  // a reader that stopped reading must not hold the end
      console.WriteFinalLine("^C");
    }
    if (end.runtime_error) WriteRuntimeError(console, end.exit_code);
  } catch (const std::bad_alloc&) {
    // Memory the passes need beyond the records (buffers, tables) ran out.
    exit_code = kHeapOverflow;
    message = "out of memory";
    WriteRuntimeError(console, exit_code);
  }
  console.Flush();
  if (held_lock >= 0) ::close(held_lock);
  WriteError(options, warning);
  if (exit_code != 0) WriteError(options, message);
  return exit_code;
}

}  // namespace vecthelp
