// Fault tests of the built programs: file errors, a help source that is the
// list itself, the console or a file that is no help source, full lists, a small heap, a user break, and memcheck runs.
// Each case runs the real binary in a temporary directory and checks the
// console bytes, the exit code and the files left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "helpcheck.h"
#include "topics/record_heap.h"
#include "topics/topic_list.h"
#include "run/run_control.h"
#include "console/run_end.h"
#include "support/test_support.h"

// valgrind does not run programs built with a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VECTHELP_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VECTHELP_UNDER_SANITIZER 1
#endif
#endif

namespace vecthelp {
namespace {

using testing::Banner;
using testing::FileExists;
using testing::ProgramResult;
using testing::ReadFileBytes;
using testing::RunBinary;
using testing::RunSettings;
using testing::TempDir;
using testing::Visible;
using testing::WriteFileBytes;

std::string RuntimeErrorLine(int code) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at 0000:0000.\r\n", code);
  return line;
}

// The progress figures of the index pass, one per line, for a list whose
// lines all end in CR LF: the offset after the line times 100 over the size,
// a half rounded away from zero.
std::vector<std::string> IndexFigures(const std::string& list) {
  std::vector<std::string> figures;
  for (size_t at = list.find("\r\n"); at != std::string::npos; at = list.find("\r\n", at + 2)) {
    double percent = static_cast<double>(at + 2) * 100 / static_cast<double>(list.size());
    figures.push_back(std::to_string(static_cast<long long>(std::round(percent))) + "%  \r");
  }
  return figures;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += part;
  return out;
}

std::string Hex4(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// One entry (key 44I21AH4C) of one text line: 18 + 8 bytes.
const char kSmallList[] = "--------D-214C--\r\nfirst \r\n";

// Tables two to a start: "(Table n)" in column 1 begins at its own line and
// "x (Table n+1)" on the next line begins at the line before, the same
// position. So records tables hold (records + 1) / 2 positions; their keys
// rise in file order.
std::string TablesSharingStarts(int records) {
  std::string list;
  for (int n = 0; n < records; ++n)
    list += (n % 2 == 0 ? "(Table " : "x (Table ") + Hex4(n) + ")\r\n";
  return list;
}

// Tables each at a start of its own: one line "(Table n)" per record.
std::string TablesOfTheirOwn(int records) {
  std::string list;
  for (int n = 0; n < records; ++n) list += "(Table " + Hex4(n) + ")\r\n";
  return list;
}

// Entries whose keys hold key_extra register characters each, with one text line.
std::string Entries(int count, int key_extra) {
  std::string separator = "--------D-21----" + std::string(key_extra, 'R');
  std::string list;
  for (int n = 0; n < count; ++n)
    list += separator + "\r\nINT 21 - entry " + std::to_string(n) + "\r\n";
  return list;
}

// The heap of the test programs (src/CMakeLists.txt); the definition reaches
// this file empty while the build does not hand the value on.
constexpr long kTestHeapBytes = (VECTHELP_TEST_HEAP_BYTES + 0) > 0 ? (VECTHELP_TEST_HEAP_BYTES + 0)
                                                                   : 262144;

// Entries with keys of 205 characters: each record takes more than 240 bytes,
// so these need three times the test programs' heap.
const int kEntriesBeyondTheTestHeap = static_cast<int>(kTestHeapBytes / 80);
const int kLongKeyExtra = 200;

// What a case left: the console is head, then the first k of the figures for
// some k, then tail.
void ExpectFiguresBetween(const std::string& console, const std::string& head,
                          const std::vector<std::string>& figures, const std::string& tail) {
  ASSERT_GE(console.size(), head.size() + tail.size()) << Visible(console);
  EXPECT_BYTES(console.substr(0, head.size()), head);
  EXPECT_BYTES(console.substr(console.size() - tail.size()), tail);
  std::string middle = console.substr(head.size(), console.size() - head.size() - tail.size());
  size_t k = 0, at = 0;
  while (k < figures.size() && middle.compare(at, figures[k].size(), figures[k]) == 0)
    at += figures[k++].size();
  EXPECT_EQ(at, middle.size()) << "not progress figures: " << Visible(middle.substr(at, 80));
}

struct Prepared {
  std::vector<std::string> arguments;
  std::string list_path;  // the list, which must be left unchanged ("" for none)
  std::string list_bytes;
  std::shared_ptr<void> held;  // what the case holds while the program runs (a lock, a writer)
};

struct FaultCase {
  const char* name;
  std::vector<const char*> programs;
  std::function<Prepared(const TempDir&)> prepare;
  int exit_code;
  // Checks the console and the files after the run.
  std::function<void(const TempDir&, const Prepared&, const std::string& console)> check;
  bool needs_non_root = false;
  // What the program writes to standard error after its name and ": ", as a
  // regular expression; nullptr: nothing at all.
  const char* error_line = nullptr;
  // How the program is run, beyond its arguments and directory.
  std::function<void(RunSettings&)> settings;
  // When not 0: SIGINT is sent this many milliseconds after the start, and
  // again every 200 ms while the program runs.
  int break_after_ms = 0;
};

Prepared WithList(const TempDir& dir, const std::string& bytes,
                  std::vector<std::string> arguments) {
  WriteFileBytes(dir.File("list.lst"), bytes);
  return {std::move(arguments), dir.File("list.lst"), bytes, nullptr};
}

// A descriptor that the case holds open while the program runs.
std::shared_ptr<void> HeldDescriptor(int fd) {
  return std::shared_ptr<void>(new int(fd), [](void* p) {
    int* held = static_cast<int*>(p);
    if (*held >= 0) ::close(*held);
    delete held;
  });
}

// The sample list and the help source it gives (the golden run).
std::string SampleList() {
  return ReadFileBytes(std::string(VECTHELP_SOURCE_DIR) + "/samples/sample.lst");
}
std::string SampleHelpSource() {
  return ReadFileBytes(std::string(VECTHELP_TEST_DATA) + "/golden/sample/help.expected");
}

// A run whose console goes nowhere: the help source is complete and the run
// ends as if the console had taken everything.
FaultCase LostConsoleCase(const char* name, bool close_descriptor) {
  return {name,
          {VECTHELP_BIN, VECTPM_BIN},
          [](const TempDir& dir) { return WithList(dir, SampleList(), {"list.lst", "help.src"}); },
          0,
          [](const TempDir& dir, const Prepared&, const std::string& console) {
            EXPECT_EQ(console, "");
            EXPECT_TRUE(ReadFileBytes(dir.File("help.src")) == SampleHelpSource())
                << "the help source is not complete";
          },
          false,
          nullptr,
          [close_descriptor](RunSettings& settings) {
            if (close_descriptor)
              settings.before_exec = [] { ::close(1); };
            else
              settings.console_closed = true;
          }};
}


// The console up to the topic count line of a list.
std::string ConsoleThroughCount(const std::string& list, int topics) {
  return Banner() + "Creating index\r\n" + Joined(IndexFigures(list)) + "Done. " +
         std::to_string(topics) + " topics founded.\r\n";
}

void ExpectOneMessageLine(const std::string& console, const std::string& head) {
  ASSERT_GT(console.size(), head.size()) << Visible(console);
  EXPECT_BYTES(console.substr(0, head.size()), head);
  std::string message = console.substr(head.size());
  ASSERT_GE(message.size(), 3u);
  EXPECT_EQ(message.substr(message.size() - 2), "\r\n");
  EXPECT_EQ(message.find_first_of("\r\n"), message.size() - 2) << Visible(message);
}

// A link to the list under the name help.src, made by make_link.
FaultCase SameFileCase(const char* name,
                       std::function<void(const std::string&, const std::string&)> make_link) {
  return {name,
          {VECTHELP_BIN, VECTPM_BIN},
          [make_link](const TempDir& dir) {
            Prepared p = WithList(dir, kSmallList, {"list.lst", "help.src"});
            if (make_link)
              make_link(dir.File("list.lst"), dir.File("help.src"));
            else
              p.arguments[1] = "list.lst";
            return p;
          },
          5,
          [](const TempDir&, const Prepared&, const std::string& console) {
            ExpectOneMessageLine(console, ConsoleThroughCount(kSmallList, 1));
          },
          false,
          "(help\\.src|list\\.lst) is the interrupt list itself: nothing written",
          nullptr};
}

// A run that waits in an open or a read (a FIFO without the other side) and
// gets SIGINT: it ends with "^C" after head, exit code 255, and no help
// source file of its own.
FaultCase BreakWhileWaitingCase(const char* name, std::function<Prepared(const TempDir&)> prepare,
                                const std::string& head) {
  return {name,
          {VECTHELP_BIN, VECTPM_BIN},
          std::move(prepare),
          255,
          [head](const TempDir& dir, const Prepared&, const std::string& console) {
            EXPECT_BYTES(console, head + "^C\r\n");
            EXPECT_FALSE(FileExists(dir.File("help.src")));
          },
          false,
          "interrupted",
          nullptr,
          300};
}

// A run whose help source is refused at the same-file check's place: the
// console through the topic count, then line, and the help source as it was.
FaultCase RefusedHelpSourceCase(const char* name, const char* help_bytes,
                                std::vector<std::string> arguments, const char* console_line,
                                const char* error_line) {
  return {name,
          {VECTHELP_BIN, VECTPM_BIN},
          [help_bytes, arguments](const TempDir& dir) {
            if (help_bytes) WriteFileBytes(dir.File("help.src"), help_bytes);
            return WithList(dir, kSmallList, arguments);
          },
          5,
          [help_bytes, console_line](const TempDir& dir, const Prepared&,
                                     const std::string& console) {
            EXPECT_BYTES(console,
                         ConsoleThroughCount(kSmallList, 1) + console_line + "\r\n");
            if (help_bytes) {
              EXPECT_BYTES(ReadFileBytes(dir.File("help.src")), help_bytes);
            }
          },
          false,
          error_line,
          nullptr};
}

// A run whose standard stream fd goes to the file name in the run's folder,
// which is also named as the help source: that file ends up holding what the
// stream got, and nothing of a help source.
std::function<void(RunSettings&)> StreamToFile(int fd, const char* name) {
  return [fd, name](RunSettings& settings) {
    settings.before_exec = [fd, name] {
      int file = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(file, fd);
      ::close(file);
    };
  };
}

// A list whose separator lines and text hold bytes that would act as mark-up
// or end lines in the help source: the run is complete, its help source has
// no problem for helpcheck and only CR LF line ends, and holds each of lines.
FaultCase EscapedBytesCase(const char* name, std::string list, std::vector<std::string> lines) {
  return {name,
          {VECTHELP_BIN, VECTPM_BIN},
          [list](const TempDir& dir) { return WithList(dir, list, {"list.lst", "help.src"}); },
          0,
          [lines](const TempDir& dir, const Prepared&, const std::string& console) {
            EXPECT_NE(console.find("\r\nDone.\r\nDone.\r\n"), std::string::npos);
            std::string help = ReadFileBytes(dir.File("help.src"));
            for (size_t at = 0; at < help.size(); ++at) {
              if (help[at] == '\r') {
                ASSERT_EQ(help.substr(at, 2), "\r\n") << "at " << at;
              }
              if (help[at] == '\n') {
                ASSERT_EQ(help[at - 1], '\r') << "at " << at;
              }
            }
            for (const helpcheck::Finding& finding : helpcheck::CheckHelpSource(help).problems)
              ADD_FAILURE() << finding.line << ": " << helpcheck::DescribeFinding(finding);
            for (const std::string& line : lines)
              EXPECT_NE(help.find("\r\n" + line + "\r\n"), std::string::npos) << Visible(line);
          },
          false,
          nullptr,
          nullptr};
}

const std::vector<FaultCase>& FaultCases() {
  static const std::vector<FaultCase> cases = {
      {"OneFileName",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) { return WithList(dir, kSmallList, {"list.lst"}); },
       2,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, Banner());
         EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                 std::filesystem::directory_iterator()),
                   1);
       },
       false,
       "no help source named \\(vect(help|pm) LIST HELPSOURCE \\[/LETTERS\\]\\)",
       nullptr},
      {"OptionTookTheSecondFileName",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) { return WithList(dir, kSmallList, {"list.lst", "/!", "help.src"}); },
       2,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, Banner());
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "no help source named; the option /! took \"help\\.src\" as letters: the option goes "
       "last \\(vect(help|pm) LIST HELPSOURCE \\[/LETTERS\\]\\)",
       nullptr},
      {"MissingListLeavesAnOldHelpSourceAlone",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         WriteFileBytes(dir.File("help.src"), "old help\r\n");
         return Prepared{{"missing.lst", "help.src"}, "", "", nullptr};
       },
       2,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, Banner() + RuntimeErrorLine(2));
         EXPECT_BYTES(ReadFileBytes(dir.File("help.src")), "old help\r\n");
       },
       false,
       "cannot open list missing\\.lst: No such file or directory",
       nullptr},
      {"HelpSourceInAMissingDirectory",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         return WithList(dir, kSmallList, {"list.lst", "no/such/help.src"});
       },
       2,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         // 18 + 8 bytes: the figures are 69 and 100.
         EXPECT_BYTES(console, Banner() +
                                   "Creating index\r\n69%  \r100%  \rDone. 1 topics founded.\r\n" +
                                   RuntimeErrorLine(2));
         EXPECT_FALSE(FileExists(dir.File("no")));
       },
       false,
       "cannot create help source no/such/help\\.src: No such file or directory",
       nullptr},
      {"HelpSourceIsADirectory",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         std::filesystem::create_directory(dir.File("help.d"));
         return WithList(dir, kSmallList, {"list.lst", "help.d"});
       },
       21,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, Banner() +
                                   "Creating index\r\n69%  \r100%  \rDone. 1 topics founded.\r\n" +
                                   RuntimeErrorLine(21));
         EXPECT_TRUE(std::filesystem::is_empty(dir.File("help.d")));
       },
       false,
       "cannot create help source help\\.d: Is a directory",
       nullptr},
      {"WriteErrorOnAFullDevice",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         return WithList(dir, "", {"list.lst", "/dev/full"});
       },
       101,
       [](const TempDir&, const Prepared&, const std::string& console) {
         // The interrupt pages of an empty list fill the first buffer at once.
         EXPECT_BYTES(console, Banner() +
                                   "Creating index\r\nDone. 0 topics founded.\r\n"
                                   "Creating interrupts list\r\n" +
                                   RuntimeErrorLine(101));
       },
       false,
       "cannot write help source /dev/full: No space left on device",
       nullptr},
      {"UnreadableList",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         Prepared p = WithList(dir, kSmallList, {"list.lst", "help.src"});
         ::chmod(p.list_path.c_str(), 0);
         p.list_path.clear();  // not readable for the comparison either
         return p;
       },
       13,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, Banner() + RuntimeErrorLine(13));
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       /*needs_non_root=*/true,
       "cannot open list list\\.lst: Permission denied",
       nullptr},
      {"DirectoryAsTheList",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         std::filesystem::create_directory(dir.File("list.d"));
         return Prepared{{"list.d", "help.src"}, "", "", nullptr};
       },
       21,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         // The directory opens; its first read fails.
         EXPECT_BYTES(console, Banner() + "Creating index\r\n" + RuntimeErrorLine(21));
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "cannot read list list\\.d: Is a directory",
       nullptr},
      SameFileCase("HelpSourceIsTheList", nullptr),
      SameFileCase("HelpSourceIsASymbolicLinkToTheList",
                   [](const std::string& list, const std::string& link) {
                     std::filesystem::create_symlink(list, link);
                   }),
      SameFileCase("HelpSourceIsAHardLinkToTheList",
                   [](const std::string& list, const std::string& link) {
                     std::filesystem::create_hard_link(list, link);
                   }),
      RefusedHelpSourceCase("HelpSourceThatIsNoHelpSource", "my notes\r\n",
                            {"list.lst", "help.src"},
                            "The help source exists and is not a help source: nothing written.",
                            "help\\.src exists and is not a help source: nothing written "
                            "\\(name another file, or remove it\\)"),
      RefusedHelpSourceCase("HelpSourceIsStandardOutput", nullptr, {"list.lst", "/dev/stdout"},
                            "The help source is the console: nothing written.",
                            "/dev/stdout is where standard output goes: nothing written"),
      {"SwappedArgumentsLeaveTheListAlone",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         // The help source of an earlier run named first, the list second.
         WriteFileBytes(dir.File("old.src"), SampleHelpSource());
         return WithList(dir, SampleList(), {"old.src", "list.lst"});
       },
       5,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         std::string head = Banner() + "Creating index\r\n";
         std::string tail =
             " topics founded.\r\n"
             "The help source exists and is not a help source: nothing written.\r\n";
         ASSERT_GT(console.size(), head.size() + tail.size());
         EXPECT_BYTES(console.substr(0, head.size()), head);
         EXPECT_BYTES(console.substr(console.size() - tail.size()), tail);
         EXPECT_TRUE(ReadFileBytes(dir.File("old.src")) == SampleHelpSource())
             << "the help source read as the list was changed";
       },
       false,
       "list\\.lst exists and is not a help source: nothing written \\(name another file, or "
       "remove it\\)",
       nullptr},
      {"HelpSourceIsTheFileOfStandardOutput",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) { return WithList(dir, kSmallList, {"list.lst", "console.txt"}); },
       5,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_EQ(console, "");
         EXPECT_BYTES(ReadFileBytes(dir.File("console.txt")),
                      ConsoleThroughCount(kSmallList, 1) +
                          "The help source is the console: nothing written.\r\n");
       },
       false,
       "console\\.txt is where standard output goes: nothing written",
       StreamToFile(1, "console.txt")},
      {"HelpSourceIsTheFileOfStandardError",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) { return WithList(dir, kSmallList, {"list.lst", "errors.txt"}); },
       5,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, ConsoleThroughCount(kSmallList, 1) +
                                   "The help source is the console: nothing written.\r\n");
         EXPECT_TRUE(std::regex_match(
             ReadFileBytes(dir.File("errors.txt")),
             std::regex("vect(help|pm): errors\\.txt is where standard error goes: nothing "
                        "written\n")))
             << Visible(ReadFileBytes(dir.File("errors.txt")));
       },
       false,
       nullptr,
       StreamToFile(2, "errors.txt")},
      {"NullDeviceAsTheHelpSourceAndTheConsole",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) { return WithList(dir, kSmallList, {"list.lst", "/dev/null"}); },
       0,
       [](const TempDir&, const Prepared&, const std::string& console) { EXPECT_EQ(console, ""); },
       false,
       nullptr,
       [](RunSettings& settings) {
         settings.before_exec = [] {
           int null = ::open("/dev/null", O_WRONLY);
           ::dup2(null, 1);
           ::close(null);
         };
       }},
      EscapedBytesCase("SeparatorBracesAndColonsInTitles",
                       "--------D-21{}:}----\r\nINT 21 - {x}: y\r\n"
                       "--------B-M0040:017-------\r\nMEM 0040h:0017h\r\n"
                       "(Table 0001)\r\ntext\r\n",
                       {"{INT 21h  AX=\xF3\xF2\xF7\xF2:Color_2}",
                        " {INT 21h  AX=\xF3\xF2\xF7\xF2:T0000} - \xF3x\xF2\xF7 y",
                        "{MEM 0040h\xF7\xF7" "017h:Color_2}",
                        " See: {MEM 0040h\xF7\xF7" "017h:T0001}"}),
      // The first line end of a list decides its rule (the first line here).
      EscapedBytesCase("LoneLfInACrLfList",
                       "Interrupt List\r\n--------D-2130--AL\nx\r\nINT 21 - a\nlone\tLF\r\n",
                       {";44I21AH30AL x:38", "{INT 21h  AH=30 AL= x:Color_2}",
                        " INT 21 - a lone LF"}),
      EscapedBytesCase("CrInALfList",
                       "Interrupt List\n--------D-2130--AL\rx\nINT 21 - a\rCR\nCR LF line\r\n",
                       {";44I21AH30AL x:36", "{INT 21h  AH=30 AL= x:Color_2}", " INT 21 - a CR",
                        " CR LF line "}),
      {"TopicListFull",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         return WithList(dir, TablesSharingStarts(MaxListItems + 1), {"list.lst", "help.src"});
       },
       203,
       [](const TempDir& dir, const Prepared& p, const std::string& console) {
         // The record after the 16380th ends the run on its own line, the last.
         EXPECT_BYTES(console, Banner() + "Creating index\r\n" +
                                   Joined(IndexFigures(p.list_bytes)) + "Out of memory\r\n");
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "list\\.lst holds more than 16380 topics, the most one help source can index",
       nullptr},
      {"BoundaryListFullByAStart",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         return WithList(dir, TablesOfTheirOwn(kBoundaryCapacity + 1), {"list.lst", "help.src"});
       },
       203,
       [](const TempDir& dir, const Prepared& p, const std::string& console) {
         EXPECT_BYTES(console, Banner() + "Creating index\r\n" +
                                   Joined(IndexFigures(p.list_bytes)) + "Out of memory\r\n");
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "list\\.lst holds more than 16300 topic boundaries, the most one help source can index",
       nullptr},
      {"BoundaryListFullByTheEndOfTheList",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         // 16300 starts fill it; the offset after the last line is one more.
         return WithList(dir, TablesOfTheirOwn(kBoundaryCapacity), {"list.lst", "help.src"});
       },
       203,
       [](const TempDir& dir, const Prepared& p, const std::string& console) {
         EXPECT_BYTES(console, Banner() + "Creating index\r\n" +
                                   Joined(IndexFigures(p.list_bytes)) + "Out of memory\r\n");
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "list\\.lst holds more than 16300 topic boundaries, the most one help source can index",
       nullptr},
      {"RealModeGuardSkipsRecordsOnASmallHeap",
       {VECTHELP_TESTHEAP_BIN},
       [](const TempDir& dir) {
         // Long keys: the heap runs short of records while the item array
         // still has room to grow.
         return WithList(dir, Entries(kEntriesBeyondTheTestHeap, kLongKeyExtra),
                         {"list.lst", "help.src"});
       },
       203,
       [](const TempDir& dir, const Prepared& p, const std::string& console) {
         std::string head =
             Banner() + "Creating index\r\n" + Joined(IndexFigures(p.list_bytes)) + "Done. ";
         ASSERT_EQ(console.compare(0, head.size(), head), 0) << Visible(console.substr(0, 400));
         int stored = 0, skipped = 0;
         ASSERT_EQ(std::sscanf(console.c_str() + head.size(),
                               "%d topics founded.\r\n%d topics skipped", &stored, &skipped),
                   2)
             << Visible(console.substr(head.size(), 120));
         std::string count_lines = std::to_string(stored) + " topics founded.\r\n" +
                                   std::to_string(skipped) +
                                   " topics skipped for lack of memory.\r\n";
         EXPECT_EQ(console.compare(head.size(), count_lines.size(), count_lines), 0);
         EXPECT_GT(stored, 0);
         EXPECT_GT(skipped, 0);
         EXPECT_EQ(stored + skipped, kEntriesBeyondTheTestHeap);
         // The rest of the run is complete: every pass, then the two Done lines.
         size_t at = head.size() + count_lines.size();
         EXPECT_EQ(console.compare(at, 26, "Creating interrupts list\r\n"), 0);
         for (const char* message :
              {"Creating categories", "Creating tables list", "Creating memory map",
               "Creating calls list", "Creating ports list", "Creating CMOS list",
               "Creating crossreferences"}) {
           at = console.find(std::string("\r\nDone.\r\n") + message + "\r\n", at);
           ASSERT_NE(at, std::string::npos) << message;
         }
         EXPECT_EQ(console.substr(console.size() - 16), "\r\nDone.\r\nDone.\r\n");
         std::string help = ReadFileBytes(dir.File("help.src"));
         EXPECT_NE(help.find("\r\n.topic T" + Hex4(stored - 1) + "\r\n"), std::string::npos);
         EXPECT_EQ(help.find("\r\n.topic T" + Hex4(stored) + "\r\n"), std::string::npos);
         EXPECT_EQ(help.substr(help.size() - 2), "\r\n");
       },
       false,
       "[0-9]+ topics skipped for lack of memory",
       nullptr},
      {"HeapOverflowWithoutTheGuard",
       {VECTPM_TESTHEAP_BIN},
       [](const TempDir& dir) {
         return WithList(dir, Entries(kEntriesBeyondTheTestHeap, kLongKeyExtra),
                         {"list.lst", "help.src"});
       },
       203,
       [](const TempDir& dir, const Prepared& p, const std::string& console) {
         ExpectFiguresBetween(console, Banner() + "Creating index\r\n", IndexFigures(p.list_bytes),
                              RuntimeErrorLine(203));
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "out of memory",
       nullptr},
      {"ItemArrayThatCannotGrowWithShortKeys",
       {VECTHELP_TESTHEAP_BIN, VECTPM_TESTHEAP_BIN},
       [](const TempDir& dir) {
         // Short records: the array runs out before a record is refused, in
         // both programs.
         return WithList(dir, Entries(kEntriesBeyondTheTestHeap, 0), {"list.lst", "help.src"});
       },
       203,
       [](const TempDir& dir, const Prepared& p, const std::string& console) {
         ExpectFiguresBetween(console, Banner() + "Creating index\r\n", IndexFigures(p.list_bytes),
                              RuntimeErrorLine(203));
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "out of memory",
       nullptr},
      LostConsoleCase("ConsoleIntoAClosedPipe", false),
      LostConsoleCase("ClosedStandardOutput", true),
      {"FileSizeLimit",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) { return WithList(dir, SampleList(), {"list.lst", "help.src"}); },
       101,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console.substr(console.size() - 33), RuntimeErrorLine(101));
         EXPECT_EQ(ReadFileBytes(dir.File("help.src")), SampleHelpSource().substr(0, 4096));
       },
       false,
       "cannot write help source help\\.src: File too large",
       [](RunSettings& settings) {
         settings.before_exec = [] {
           struct rlimit limit = {4096, 4096};
           ::setrlimit(RLIMIT_FSIZE, &limit);
         };
       }},
      BreakWhileWaitingCase("BreakWhileTheListWaitsForAWriter",
                            [](const TempDir& dir) {
                              ::mkfifo(dir.File("list.fifo").c_str(), 0600);
                              return Prepared{{"list.fifo", "help.src"}, "", "", nullptr};
                            },
                            Banner()),
      BreakWhileWaitingCase("BreakWhileTheListWaitsForItsBytes",
                            [](const TempDir& dir) {
                              ::mkfifo(dir.File("list.fifo").c_str(), 0600);
                              // A writer that wrote a line and then nothing
                              // more: the read waits.
                              int writer = ::open(dir.File("list.fifo").c_str(), O_RDWR);
                              Prepared p{{"list.fifo", "help.src"}, "", "", nullptr};
                              p.held = HeldDescriptor(writer);
                              (void)!::write(writer, kSmallList, sizeof kSmallList - 1);
                              return p;
                            },
                            Banner()),
      BreakWhileWaitingCase("BreakWhileTheHelpSourceWaitsForAReader",
                            [](const TempDir& dir) {
                              ::mkfifo(dir.File("help.fifo").c_str(), 0600);
                              return WithList(dir, kSmallList, {"list.lst", "help.fifo"});
                            },
                            ConsoleThroughCount(kSmallList, 1)),
      {"SparseListOf2GiB",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         WriteFileBytes(dir.File("list.lst"), "");
         std::filesystem::resize_file(dir.File("list.lst"), 2147483648ULL);
         return Prepared{{"list.lst", "help.src"}, "", "", nullptr};  // too large to compare
       },
       75,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, Banner() + RuntimeErrorLine(75));
         EXPECT_FALSE(FileExists(dir.File("help.src")));
       },
       false,
       "list\\.lst is 2 GiB or more, too large for 32-bit offsets",
       nullptr},
      {"HelpSourceThatAnotherRunWrites",
       {VECTHELP_BIN, VECTPM_BIN},
       [](const TempDir& dir) {
         Prepared p = WithList(dir, kSmallList, {"list.lst", "help.src"});
         // What the other run has written so far: a help source's start.
         WriteFileBytes(dir.File("help.src"), ".include intlist.inc\r\n");
         int other = ::open(dir.File("help.src").c_str(), O_WRONLY);
         ::flock(other, LOCK_EX);
         p.held = HeldDescriptor(other);
         return p;
       },
       11,
       [](const TempDir& dir, const Prepared&, const std::string& console) {
         EXPECT_BYTES(console, ConsoleThroughCount(kSmallList, 1) + RuntimeErrorLine(11));
         EXPECT_BYTES(ReadFileBytes(dir.File("help.src")), ".include intlist.inc\r\n");
       },
       false,
       "help\\.src is being written by another run",
       nullptr},
  };
  return cases;
}

struct FaultRun {
  const FaultCase* fault;
  const char* program;
};

std::vector<FaultRun> FaultRuns() {
  std::vector<FaultRun> runs;
  for (const FaultCase& c : FaultCases())
    for (const char* program : c.programs) runs.push_back({&c, program});
  return runs;
}

void PrintTo(const FaultRun& run, std::ostream* out) {
  *out << run.fault->name << " with " << run.program;
}

class Fault : public ::testing::TestWithParam<FaultRun> {};

// The name a program gives itself on standard error.
std::string ProgramName(const std::string& program) {
  std::string name = std::filesystem::path(program).filename().string();
  return name.substr(0, name.find('_'));  // a test build is named after its program
}

TEST_P(Fault, ConsoleExitCodeAndFilesLeft) {
  const FaultCase& c = *GetParam().fault;
  if (c.needs_non_root && ::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempDir dir;
  Prepared prepared = c.prepare(dir);
  RunSettings settings;
  settings.cwd = dir.Path();
  if (c.settings) c.settings(settings);
  // The breaks come from a thread of their own while the program waits.
  std::atomic<bool> ended{false};
  std::atomic<int> pid{0};
  std::thread breaker;
  if (c.break_after_ms) {
    settings.started = [&pid](int started) { pid = started; };
    breaker = std::thread([&] {
      // In steps of 10 ms, so that the test ends soon after the program.
      for (int waited = 10; !ended && waited < 20000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bool due = waited >= c.break_after_ms && (waited - c.break_after_ms) % 200 == 0;
        if (due && !ended && pid) ::kill(pid, SIGINT);
      }
    });
  }
  ProgramResult r = RunBinary(GetParam().program, prepared.arguments, settings);
  ended = true;
  if (breaker.joinable()) breaker.join();
  EXPECT_EQ(r.exit_code, c.exit_code);
  c.check(dir, prepared, r.console);
  if (c.error_line) {
    std::regex line(ProgramName(GetParam().program) + ": " + c.error_line + "\n");
    EXPECT_TRUE(std::regex_match(r.errors, line)) << "standard error: " << Visible(r.errors);
  } else {
    EXPECT_EQ(r.errors, "");
  }
  if (!prepared.list_path.empty()) {
    EXPECT_TRUE(ReadFileBytes(prepared.list_path) == prepared.list_bytes) << "the list was changed";
  }
}

std::string FaultRunName(const ::testing::TestParamInfo<FaultRun>& info) {
  std::string program = std::filesystem::path(info.param.program).filename().string();
  return std::string(info.param.fault->name) + "_" + program;
}

INSTANTIATE_TEST_SUITE_P(Programs, Fault, ::testing::ValuesIn(FaultRuns()), FaultRunName);

// count entries of interrupt 21h, each with a line of text: a help source and
// a console of some hundred kilobytes, more than a pipe holds.
std::string SeparatedEntries(int count) {
  std::string list;
  for (int n = 0; n < count; ++n)
    list += "--------D-21" + Hex4(n).substr(2) + "--\r\nINT 21 - entry " + std::to_string(n) + "\r\n";
  return list;
}

// Runs program with one SIGINT, sent once the program has had delay_ms to
// fill what waits for a reader who stopped reading. A program that the one
// break does not end within some seconds is killed: hung tells.
ProgramResult RunWithOneBreak(const std::string& program, const std::vector<std::string>& arguments,
                              RunSettings settings, int delay_ms, bool& hung) {
  std::atomic<int> pid{0};
  std::atomic<bool> ended{false};
  hung = false;
  settings.started = [&pid](int started) { pid = started; };
  std::thread breaker([&] {
    int waited = 0;
    for (; !ended && waited < delay_ms; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended && pid) ::kill(pid, SIGINT);
    // A run that one break ends is gone long before this.
    for (int more = 0; !ended && more < 5000; more += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended && pid) {
      hung = true;
      ::kill(pid, SIGKILL);
    }
  });
  ProgramResult r = RunBinary(program, arguments, settings);
  ended = true;
  breaker.join();
  return r;
}

TEST(BreakKey, OneBreakEndsAHelpSourceWriteThatWaitsForItsReader) {
  // The help source is a FIFO whose reader takes a few bytes and then stops
  // reading: the run waits in a write until the break ends it.
  const std::string list = SeparatedEntries(3000);
  for (const char* program : {VECTHELP_BIN, VECTPM_BIN}) {
    SCOPED_TRACE(program);
    TempDir dir;
    WriteFileBytes(dir.File("list.lst"), list);
    ASSERT_EQ(::mkfifo(dir.File("help.fifo").c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::string taken;
    std::thread reader([&] {
      int fd = ::open(dir.File("help.fifo").c_str(), O_RDONLY);
      char bytes[100];
      if (fd >= 0 && ::read(fd, bytes, sizeof bytes) > 0) taken.assign(bytes, 20);
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fd >= 0) ::close(fd);
    });
    RunSettings settings;
    settings.cwd = dir.Path();
    bool hung = false;
    ProgramResult r = RunWithOneBreak(program, {"list.lst", "help.fifo"}, settings, 400, hung);
    done = true;
    reader.join();
    EXPECT_FALSE(hung) << "one break did not end the run";
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(taken, ".include intlist.inc");
    ASSERT_GE(r.console.size(), 4u);
    EXPECT_BYTES(r.console.substr(r.console.size() - 4), "^C\r\n");
    EXPECT_EQ(r.errors, ProgramName(program) + ": interrupted\n");
  }
}

TEST(BreakKey, OneBreakEndsAConsoleWriteThatWaitsForItsReader) {
  // The console is a pipe that nobody reads: the run waits in a console
  // write, once the pipe is full, until the break ends it. A list of a
  // megabyte and more has its console written by a writer thread where the
  // run has two cores: the passes go on, and the run then waits for the
  // writer until the break ends it.
  std::string large;
  for (int n = 0; n < 3000; ++n)
    large += "--------D-21" + Hex4(n).substr(2) + "--\r\nINT 21 - entry " + std::to_string(n) +
             "\r\n" + std::string(400, 'x') + "\r\n";
  for (const std::string& list : {SeparatedEntries(3000), large}) {
  for (const char* program : {VECTHELP_BIN, VECTPM_BIN}) {
    SCOPED_TRACE(std::string(program) + (list.size() > (1 << 20) ? ", large list" : ""));
    TempDir dir;
    WriteFileBytes(dir.File("list.lst"), list);
    int unread[2];
    ASSERT_EQ(::pipe(unread), 0);
    RunSettings settings;
    settings.cwd = dir.Path();
    settings.before_exec = [&unread] {
      ::dup2(unread[1], 1);
      ::close(unread[0]);
      ::close(unread[1]);
    };
    bool hung = false;
    ProgramResult r = RunWithOneBreak(program, {"list.lst", "help.src"}, settings, 400, hung);
    ::close(unread[1]);
    // What reached the pipe: the console up to the wait, then nothing more
    // than the pipe took without waiting.
    ::fcntl(unread[0], F_SETFL, O_NONBLOCK);
    std::string console;
    char buffer[65536];
    for (ssize_t n; (n = ::read(unread[0], buffer, sizeof buffer)) > 0;) console.append(buffer, n);
    ::close(unread[0]);
    EXPECT_FALSE(hung) << "one break did not end the run";
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(console.substr(0, Banner().size()), Banner());
    EXPECT_EQ(r.errors, ProgramName(program) + ": interrupted\n");
    EXPECT_TRUE(ReadFileBytes(dir.File("list.lst")) == list) << "the list was changed";
  }
  }
}

// Runs program in cwd and reads its console; once marker has shown count
// times, sends SIGINT and reads on to the end. The program blocks on the full
// pipe while the test has stopped reading, so the break always comes while it
// still has console output to write.
ProgramResult RunAndBreak(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& cwd, const std::string& marker, int count) {
  bool signalled = false;
  ProgramResult result = RunBinary(program, arguments, cwd, [&](const std::string& console, int pid) {
    if (signalled) return;
    int seen = 0;
    for (size_t at = console.find(marker); at != std::string::npos; at = console.find(marker, at + 1))
      ++seen;
    if (seen >= count) {
      ::kill(pid, SIGINT);
      signalled = true;
    }
  });
  EXPECT_TRUE(signalled) << "the run ended before the break";
  return result;
}

TEST(BreakKey, SigintDuringTheInterruptPagesEndsTheRunWith255) {
  std::string list;
  for (int n = 0; n < 15000; ++n)
    list += "--------D-" + Hex4(n) + "--\r\nINT " + Hex4(n).substr(0, 2) + " - entry\r\n";
  for (const char* program : {VECTHELP_BIN, VECTPM_BIN}) {
    SCOPED_TRACE(program);
    TempDir dir;
    WriteFileBytes(dir.File("list.lst"), list);
    // The second "Creating" is the interrupt pass, which writes millions of figures.
    ProgramResult r = RunAndBreak(program, {"list.lst", "help.src"}, dir.Path(), "Creating", 2);
    EXPECT_EQ(r.exit_code, 255);
    std::string head = ConsoleThroughCount(list, 15000) + "Creating interrupts list\r\n";
    EXPECT_BYTES(r.console.substr(0, head.size()), head);
    ASSERT_GE(r.console.size(), 4u);
    EXPECT_BYTES(r.console.substr(r.console.size() - 4), "^C\r\n");
    EXPECT_EQ(r.console.find("^C"), r.console.size() - 4);
    EXPECT_TRUE(ReadFileBytes(dir.File("list.lst")) == list) << "the list was changed";
    EXPECT_TRUE(FileExists(dir.File("help.src")));
  }
}

// A second run on a help source that a first run is writing ends before it
// touches the file; the first run goes on and writes it whole.
TEST(TwoRuns, TheSecondOnTheSameHelpSourceEndsWith11AndTheFirstIsComplete) {
  std::string list;
  for (int n = 0; n < 3000; ++n)
    list += "--------D-" + Hex4(n) + "--\r\nINT " + Hex4(n).substr(0, 2) + " - entry\r\n";
  TempDir dir;
  WriteFileBytes(dir.File("list.lst"), list);
  ProgramResult second;
  bool started_second = false;
  // While the test reads nothing the first run waits on its console, in the
  // interrupt pass, with the help source open.
  ProgramResult first = RunBinary(
      VECTHELP_BIN, {"list.lst", "help.src"}, dir.Path(), [&](const std::string& console, int) {
        if (started_second || console.find("Creating interrupts list") == std::string::npos) return;
        started_second = true;
        second = RunBinary(VECTPM_BIN, {"list.lst", "help.src"}, dir.Path());
      });
  ASSERT_TRUE(started_second);
  EXPECT_EQ(second.exit_code, 11);
  EXPECT_BYTES(second.console, ConsoleThroughCount(list, 3000) + RuntimeErrorLine(11));
  EXPECT_EQ(second.errors, "vectpm: help.src is being written by another run\n");
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.errors, "");
  // The first run's help source is the one a run alone writes.
  TempDir alone;
  WriteFileBytes(alone.File("list.lst"), list);
  ASSERT_EQ(RunBinary(VECTHELP_BIN, {"list.lst", "help.src"}, alone.Path()).exit_code, 0);
  EXPECT_TRUE(ReadFileBytes(dir.File("help.src")) == ReadFileBytes(alone.File("help.src")));
}

// A list whose size the system reports as 0 although it has lines (a file
// of /proc): the index pass divides by that size, and its figures must still
// be whole numbers from 0 to 100, not the result of an undefined conversion.
TEST(UnknownSize, ProgressFiguresOfAListThatReportsNoSize) {
  const char* list = "/proc/version";
  struct stat info;
  if (::stat(list, &info) != 0 || info.st_size != 0)
    GTEST_SKIP() << list << " is not a sizeless file here";
  for (const char* program : {VECTHELP_BIN, VECTPM_BIN}) {
    SCOPED_TRACE(program);
    TempDir dir;
    ProgramResult r = RunBinary(program, {list, "help.src"}, dir.Path());
    EXPECT_EQ(r.exit_code, 0);
    std::string head = Banner() + "Creating index\r\n";
    ASSERT_EQ(r.console.compare(0, head.size(), head), 0) << Visible(r.console.substr(0, 300));
    size_t end = r.console.find("Done. ", head.size());
    ASSERT_NE(end, std::string::npos);
    std::string figures = r.console.substr(head.size(), end - head.size());
    ASSERT_FALSE(figures.empty());
    for (size_t at = 0; at < figures.size();) {
      size_t stop = figures.find("%  \r", at);
      ASSERT_NE(stop, std::string::npos) << Visible(figures);
      std::string number = figures.substr(at, stop - at);
      ASSERT_TRUE(!number.empty() && number.size() <= 3 &&
                  number.find_first_not_of("0123456789") == std::string::npos &&
                  std::stoi(number) <= 100)
          << "figure " << Visible(number);
      at = stop + 4;
    }
  }
}

// A record whose list cannot take it when the heap runs out ends the run with
// 203; the record must not stay allocated behind the lists' backs.
TEST(HeapOverflow, ARecordThatNeverReachedTheListIsGivenBack) {
  struct Case {
    const char* name;
    size_t room;  // heap left after ten records (the first item array is full)
  } cases[] = {
      {"the item array cannot grow", sizeof(TopicRecord) + 9 + 40},
      {"the key cannot be held", sizeof(TopicRecord) + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = 0;
    // The two empty lists' first item arrays, ten records, and the room.
    RecordHeap heap(sizeof(ListItem) * (10 + kBoundaryCapacity) + 10 * (sizeof(TopicRecord) + 9) +
                    c.room);
    {
      TopicList topics(heap);
      BoundaryList boundaries(heap);
      try {
        for (int i = 0; i < 11; ++i)
          AddTopic(topics, boundaries, String255("44I21AH4C"), String255(), 100 * i);
      } catch (const RunEnd& end) {
        code = end.exit_code;
      }
      EXPECT_EQ(topics.ItemCount(), 10);
    }
    EXPECT_EQ(code, kHeapOverflow);
    EXPECT_EQ(heap.InUse(), 0u);
  }
}

// Memcheck runs: valgrind reports no invalid access and no leak, and the
// program's exit code passes through.
std::string FindValgrind() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t colon = dirs.find(':', at);
    std::string candidate =
        dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at) + "/valgrind";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return "";
}

// A medium list that reaches every pass: entries of each class, tables with
// their owners, references with and without descriptions, tabs, braces and
// colons, a CMOS entry through tables, and a line longer than 255 characters.
std::string MediumList(int entries) {
  std::string list = "--------!---Section--------------\r\nnotes\r\n";
  for (int n = 0; n < entries; ++n) {
    std::string code = Hex4(n * 7);
    switch (n % 5) {
      case 0:
        list += "--------D-" + code + "----------------\r\nINT " + code.substr(0, 2) +
                " - {x}: y\tz\r\n";
        break;
      case 1:
        list += "--------B-M0040" + code + "-----------\r\nMEM 0040h:" + code + "h - flags\r\n";
        break;
      case 2:
        list += "--------X-@F000" + code + "-----------\r\nCALL F000h:" + code + "h - call\r\n";
        break;
      case 3:
        list += "--------K-P" + code + "-------------\r\nPORT " + code + "h - port\r\n";
        break;
      case 4:
        list +=
            "--------C-R" + code.substr(2) + "---------------\r\nCMOS " + code.substr(2) + "h\r\n";
        break;
    }
    list += "SeeAlso: AH=" + code.substr(2) + "h,INT 21/AH=4Ch \"entry\",#" + code +
            ",CMOS 10h,MEM 0040h:0017h\r\n";
    if (n % 10 == 0) list += "x (Table " + code + ")\r\nrow see #" + Hex4(n * 7 + 70) + "\r\n";
    if (n % 97 == 0) list += std::string(300, 'L') + "\r\n";
  }
  return list;
}

struct MemcheckCase {
  const char* name;
  const char* program;
  int entries;
  int key_extra;  // > 0: entries with long keys instead of the medium list
  int exit_code;
};

void PrintTo(const MemcheckCase& c, std::ostream* out) { *out << c.name << " with " << c.program; }

class Memcheck : public ::testing::TestWithParam<MemcheckCase> {};

TEST_P(Memcheck, NoLeakAndNoInvalidAccess) {
#ifdef VECTHELP_UNDER_SANITIZER
  GTEST_SKIP() << "valgrind does not run programs built with a sanitizer";
#endif
  std::string valgrind = FindValgrind();
  if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";
  const MemcheckCase& c = GetParam();
  TempDir dir;
  std::string list = c.key_extra ? Entries(c.entries, c.key_extra) : MediumList(c.entries);
  WriteFileBytes(dir.File("list.lst"), list);
  ProgramResult r = RunBinary(
      valgrind,
      {"--error-exitcode=99", "--leak-check=full", "--show-leak-kinds=definite,indirect,possible",
       "--errors-for-leak-kinds=definite,indirect,possible",
       "--log-file=" + dir.File("memcheck.log"), c.program, "list.lst", "help.src"},
      dir.Path());
  std::string log = ReadFileBytes(dir.File("memcheck.log"));
  EXPECT_EQ(r.exit_code, c.exit_code) << log;
  EXPECT_NE(log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << log;
  // The run under valgrind did the same work as one without it.
  ProgramResult plain = RunBinary(c.program, {"list.lst", "plain.src"}, dir.Path());
  EXPECT_EQ(plain.exit_code, c.exit_code);
  ASSERT_EQ(FileExists(dir.File("help.src")), FileExists(dir.File("plain.src")));
  if (FileExists(dir.File("plain.src"))) {
    EXPECT_TRUE(ReadFileBytes(dir.File("help.src")) == ReadFileBytes(dir.File("plain.src")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Memcheck,
    ::testing::Values(MemcheckCase{"MediumList", VECTHELP_BIN, 1000, 0, 0},
                      MemcheckCase{"MediumListProtectedMode", VECTPM_BIN, 1000, 0, 0},
                      MemcheckCase{"GuardSkipsRecords", VECTHELP_TESTHEAP_BIN,
                                   kEntriesBeyondTheTestHeap, kLongKeyExtra, 203},
                      MemcheckCase{"HeapOverflow", VECTPM_TESTHEAP_BIN, kEntriesBeyondTheTestHeap,
                                   kLongKeyExtra, 203}),
    [](const ::testing::TestParamInfo<MemcheckCase>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace vecthelp
