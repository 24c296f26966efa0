#include "run/run_control.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "index/index_pass.h"
#include "lists/index_pages.h"
#include "pages/topic_text.h"
#include "run/run_end.h"
#include "text/sys_file.h"

namespace vecthelp {

const char kMakersNotice[] = "Written for the VECTHELP project, 2026.";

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
    String255 excluded(std::string_view(given[option]).substr(1));
    for (size_t i = option + 1; i < given.size(); ++i) {
      excluded += " ";
      excluded += std::string_view(given[i]);
    }
    result.ExcludedCategories = excluded;
  }
  return result;
}

void CreateHelpSource(RunState& run) {
  struct stat list_info, help_info;
  if (::stat(run.OutputName.c_str(), &help_info) == 0 &&
      ::stat(run.InputName.c_str(), &list_info) == 0 && help_info.st_dev == list_info.st_dev &&
      help_info.st_ino == list_info.st_ino) {
    // Emptying the help source would destroy the user's list.
    run.console.WriteLine("The help source is the interrupt list itself: nothing written.");
    EndRun(5);
  }
  TextFile help;
  OpenCreate(help, run.OutputName);
  CheckIo(help);
  Close(help);
  CheckIo(help);
}

namespace {

void WriteRuntimeError(Console& console, int code) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at 0000:0000.", code);
  console.WriteFinalLine(line);
}

void RunSequence(const std::vector<std::string>& arguments, RunState& run) {
  Console& console = run.console;
  console.WriteLine("Interrupt list to KESTREL helpfile compiler.");
  console.WriteLine(kMakersNotice);
  console.WriteLine("VECTHELP intlist helpfile [/Exlude categories]");
  CommandLine command = ReadExclusionOption(arguments);
  run.ExcludedCategories = command.ExcludedCategories;
  if (command.positional.size() < 2) EndRun(0);
  run.InputName = command.positional[0];
  run.OutputName = command.positional[1];
  run.Topics = std::make_unique<TopicList>();
  run.Boundaries = std::make_unique<BoundaryList>();
  run.Topics->AllowDuplicates = true;
  BuildIndex(run);
  console.WriteLine("Done. " + std::to_string(run.Topics->ItemCount()) + " topics founded.");
  if (run.skipped_records)
    console.WriteLine(std::to_string(run.skipped_records) +
                      " topics skipped for lack of memory.");
  CreateHelpSource(run);
  WriteInterruptIndex(run);
  WriteCategoryIndex(run);
  for (char c : {'T', 'M', 'a', 'P', 'R'}) WriteClassList(run, c);
  WriteEntryTopics(run);
  run.Boundaries->Dispose();
  run.Topics->Dispose();
  console.WriteLine("Done.");
  // Records refused by the allocation guard are missing from the help source.
  if (run.skipped_records) EndRun(kHeapOverflow);
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, Console& console) {
  RunState run(console);
  int exit_code = 0;
  try {
    RunSequence(arguments, run);
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
    if (end.runtime_error) WriteRuntimeError(console, end.exit_code);
  } catch (const std::bad_alloc&) {
    // Memory the passes need beyond the records (buffers, tables) ran out.
    exit_code = kHeapOverflow;
    WriteRuntimeError(console, exit_code);
  }
  FlushAllSysFiles();
  console.Flush();
  return exit_code;
}

}  // namespace vecthelp
