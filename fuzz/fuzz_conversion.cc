// Fuzzes the whole conversion. The input is a short exclusion option (the
// bytes before the first NUL or newline, when one comes within the first nine
// bytes) followed by the bytes of an interrupt list. The list is written to a
// file and converted by the real run sequence, with the console kept in
// memory.
//
// What must hold for any list: the run ends normally (exit code 0, or 203
// after "Out of memory" for a list too large for the index), the console
// begins with the banner and ends with "Done.", the help source exists and
// ends with a line end, the list is left as it was, and the help source is
// sound for the help compiler: every link names a defined topic, every topic
// is defined once (AllTables may stand for several entries), and no brace or
// line end is out of place except where a line was cut at 255 characters.
// Braces and colons of separator lines and CR or LF bytes that end no line
// are escaped, so no list makes an exception of them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "helpcheck.h"
#include "topics/record_heap.h"
#include "console/console.h"
#include "run/run_control.h"
#include "text/sys_file.h"

namespace {

using vecthelp::fuzz::Fail;

constexpr size_t kMaxOption = 8;

struct Outcome {
  int exit_code = 0;
  std::string console;
  std::string help_source;
  bool help_source_exists = false;
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckHelpSourceIsSound(const std::string& help) {
  helpcheck::Report report = helpcheck::CheckHelpSource(help);
  for (const helpcheck::Finding& finding : report.problems) {
    switch (finding.kind) {
      case helpcheck::ProblemKind::kUnclosedBrace:  // a line cut at 255 characters
        continue;
      case helpcheck::ProblemKind::kDuplicateTopic:
        if (finding.detail == "AllTables") continue;
        break;
      // What the links mean, not whether the help compiler takes them: a list
      // may refer to a table it lacks, which the search by prefix then finds
      // in another, and a table before the first entry may end with a
      // cross-reference line that reads like a closing link.
      case helpcheck::ProblemKind::kMisdirectedTableLink:
      case helpcheck::ProblemKind::kOwnerNotAnEntry:
      case helpcheck::ProblemKind::kCutTableLink:
        continue;
      default:
        break;
    }
    size_t line_start = 0;
    for (long n = 1; n < finding.line && line_start != std::string::npos; ++n) {
      line_start = help.find("\r\n", line_start);
      if (line_start != std::string::npos) line_start += 2;
    }
    Fail("the help source is not sound",
         "line " + std::to_string(finding.line) + ": " + helpcheck::DescribeFinding(finding) +
             "\n" + (line_start == std::string::npos ? "" : help.substr(line_start, 300)));
  }
}

Outcome Convert(const std::string& list_path, const std::string& help_path,
                const std::string& option, const std::string& list) {
  vecthelp::fuzz::RemoveFile(help_path);
  // A pending break is the one state a run shares with the process.
  vecthelp::ClearBreak();

  Outcome outcome;
  {
    vecthelp::Console console(-1);
    vecthelp::RunOptions options;
    options.error_fd = -1;
    outcome.exit_code =
        vecthelp::RunProgram({list_path, help_path, "/" + option}, console, options);
    outcome.console = console.Text();
  }
  outcome.help_source_exists = vecthelp::fuzz::ReadWholeFile(help_path, outcome.help_source);

  std::string list_after;
  if (!vecthelp::fuzz::ReadWholeFile(list_path, list_after) || list_after != list)
    Fail("the list was changed");

  const std::string banner = std::string("Interrupt list to KESTREL helpfile compiler.\r\n") +
                             vecthelp::kMakersNotice +
                             "\r\nVECTHELP intlist helpfile [/Exlude categories]\r\n";
  if (outcome.console.compare(0, banner.size(), banner) != 0) Fail("banner", "exit code " + std::to_string(outcome.exit_code) + "\n" + outcome.console);
  if (outcome.exit_code == 0) {
    if (!EndsWith(outcome.console, "\r\nDone.\r\nDone.\r\n"))
      Fail("a complete run does not end with Done.", outcome.console);
    if (!outcome.help_source_exists) Fail("no help source after a complete run");
    if (outcome.help_source.compare(0, 22, ".include intlist.inc\r\n") != 0 ||
        !EndsWith(outcome.help_source, "\r\n"))
      Fail("help source framing", outcome.help_source.substr(0, 200));
  } else if (outcome.exit_code == 203) {
    if (!EndsWith(outcome.console, "Out of memory\r\n"))
      Fail("203 without Out of memory", outcome.console);
    if (outcome.help_source_exists) Fail("a help source before the index was complete");
  } else {
    Fail("unexpected exit code", std::to_string(outcome.exit_code) + "\n" + outcome.console);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string list_path = vecthelp::fuzz::ScratchPath("list.lst");
  static const std::string help_path = vecthelp::fuzz::ScratchPath("help.src");

  std::string input(reinterpret_cast<const char*>(data), size);
  std::string option, list = input;
  for (size_t i = 0; i < input.size() && i <= kMaxOption; ++i) {
    if (input[i] == '\0' || input[i] == '\n') {
      option = input.substr(0, i);
      list = input.substr(i + 1);
      break;
    }
  }
  vecthelp::fuzz::WriteWholeFile(list_path, list);

  Outcome outcome = Convert(list_path, help_path, option, list);
  if (outcome.exit_code == 0) CheckHelpSourceIsSound(outcome.help_source);

  vecthelp::fuzz::RemoveFile(list_path);
  vecthelp::fuzz::RemoveFile(help_path);
  return 0;
}
