#include "index/index_pass.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "support/run_fixture.h"
#include "text/text_file.h"

namespace vecthelp {
namespace {

using testing::RunFixture;

TEST(BuildIndex, EmptyList) {
  RunFixture f("");
  f.BuildIndex();
  EXPECT_EQ(f.index.topics.ItemCount(), 0);
  EXPECT_EQ(f.Boundaries(), "0");
  EXPECT_EQ(f.console.Text(), "Creating index\r\n");
}

TEST(BuildIndex, SingleSeparatorLine) {
  RunFixture f("--------D-21----\r\n");
  f.BuildIndex();
  EXPECT_EQ(f.Keys(), "44I21@18");
  EXPECT_EQ(f.Boundaries(), "18");
  EXPECT_EQ(f.console.Text(), "Creating index\r\n100%  \r");
}

TEST(BuildIndex, EntriesTablesAndProgress) {
  // Offsets: 0 separator (18), 18 text (8), 26 table at column 1 (14),
  // 40 text (7), 47 separator (18), 65 text (13), 78 "x (Table ...)" (16).
  RunFixture f(
      "--------D-214C--\r\n"
      "text 1\r\n"
      "(Table 0001)\r\n"
      "row 1\r\n"
      "--------B-M0040-\r\n"
      "Format of X\r\n"
      "x (Table 0002)\r\n");
  f.BuildIndex();
  EXPECT_EQ(f.Keys(), "44I21AH4C@18 42M0040@65   T0001@26<44I21AH4C   T0002@65<42M0040");
  EXPECT_EQ(f.Boundaries(), "18,26,65,94");
  EXPECT_EQ(f.console.Text(),
            "Creating index\r\n19%  \r28%  \r43%  \r50%  \r69%  \r83%  \r100%  \r");
}

TEST(BuildIndex, TablesInTheFirstLinesAndBeforeTheFirstEntry) {
  struct Case { const char* name; const char* list; const char* keys; } cases[] = {
      {"column 1 of the first line", "(Table 0001)\r\n", "  T0001@0"},
      {"later in the first line", "see (Table 0001)\r\n", "  T0001@0"},
      {"later in the second line", "a\r\nsee (Table 0001)\r\n", "  T0001@0"},
      {"later in the third line", "a\r\nb\r\nsee (Table 0001)\r\n", "  T0001@3"},
      {"two in one line", "(Table 0001) (Table 0002)\r\n", "  T0001@0"},
      {"short number", "(Table 01\r\n", "  T01@0"},
      {"right after a separator", "--------D-21----\r\nx (Table 0007)\r\n",
       "44I21@18   T0007@0<44I21"},
  };
  for (const auto& c : cases) {
    RunFixture f(c.list);
    f.BuildIndex();
    EXPECT_EQ(f.Keys(), c.keys) << c.name;
  }
}

TEST(BuildIndex, TableNumbersOfFourAndFiveCharacters) {
  // Four characters, and five when the fifth is an ASCII letter or digit.
  struct Case { const char* what; const char* number; const char* key; } cases[] = {
      {"a ')' after four", "0123)", "  T0123"},
      {"a fifth digit", "01234)", "  T01234"},
      {"a class letter and four digits", "C0001)", "  TC0001"},
      {"a fifth lower-case letter", "0123a)", "  T0123a"},
      {"a blank after four", "0123 (cont)", "  T0123"},
      {"the end of the line after four", "0123", "  T0123"},
      {"the end of the line after five", "F0018", "  TF0018"},
      {"a comma after four", "0123,x", "  T0123"},
      {"a high byte after four", "0123\x82)", "  T0123"},
      {"never more than five", "012345)", "  T01234"},
  };
  for (const auto& c : cases) {
    for (const char* before : {"", "see "}) {  // at column 1 and later in the line
      RunFixture f(std::string("--------D-21----\r\n") + before + "(Table " + c.number + "\r\n");
      f.BuildIndex();
      EXPECT_EQ(f.Keys(), std::string("44I21@18 ") + c.key + "@" + (*before ? "0" : "18") + "<44I21")
          << c.what << " '" << before << "'";
    }
  }
}

TEST(BuildIndex, ExcludedSections) {
  const std::string list =
      "--------!---Admin---\r\n"  // 0..21: '!' section with '-' in column 11
      "(Table 0001)\r\n"          // 22: table before any entry
      "--------!-Notes-----\r\n"  // 36..57: '!' with a letter in column 11
      "--------D-21--------\r\n"  // 58..79
      "text\r\n";                 // 80..85
  struct Case { const char* excluded; const char* keys; const char* boundaries; } cases[] = {
      {"", "44I21@80 21INoAXtes@58   T0001@22", "22,58,80,86"},
      {"!", "44I21@80   T0001@22", "22,58,80,86"},
      {"D B", "44I21@80 21INoAXtes@58   T0001@22", "22,58,80,86"},
  };
  for (const auto& c : cases) {
    RunFixture f(list, c.excluded);
    f.BuildIndex();
    EXPECT_EQ(f.Keys(), c.keys) << c.excluded;
    EXPECT_EQ(f.Boundaries(), c.boundaries) << c.excluded;
  }
}

TEST(BuildIndex, TableKeepsItsOwnerAcrossAnExcludedSection) {
  RunFixture f("--------D-21----\r\n--------!---x---\r\n(Table 0003)\r\n", "!");
  f.BuildIndex();
  EXPECT_EQ(f.Keys(), "44I21@18   T0003@36<44I21");
}

TEST(BuildIndex, ShortDashLinesAndLongLines) {
  // Eight dashes ending before column 9 or 11 are neither sections nor entries;
  // a line of 300 characters is two lines for the tests and the positions.
  std::string list = "--------\r\n--------!\r\n" + std::string(256, 'x') + "(Table 0009)\r\n" +
                     std::string(255, 'z') + "(Table 000A)\r\n";
  RunFixture f(list, "!");
  f.BuildIndex();
  // The first "(Table" stands in column 2 of a second piece: its line before is
  // the first piece. The second stands in column 1 of a second piece.
  EXPECT_EQ(f.Keys(), "  T0009@21   T000A@546");
  EXPECT_EQ(f.Boundaries(), "21,546,560");
}

// What an index pass left: its records, boundaries and console, and how it
// ended (0: it did not).
struct IndexOutcome {
  std::string keys, boundaries, console;
  int skipped = 0, exit_code = 0;
  bool operator==(const IndexOutcome&) const = default;
};
[[maybe_unused]] void PrintTo(const IndexOutcome& o, std::ostream* out) {
  *out << "keys " << o.keys << " / boundaries " << o.boundaries << " / exit " << o.exit_code;
}

IndexOutcome IndexOf(const std::string& list, const char* excluded) {
  RunFixture f(list, excluded);
  IndexOutcome o;
  try {
    f.BuildIndex();
  } catch (const RunEnd& end) {
    o.exit_code = end.exit_code;
  }
  o.keys = f.Keys();
  o.boundaries = f.Boundaries();
  o.console = f.console.Text();
  o.skipped = f.index.skipped_records;
  return o;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The console of an index pass over list as the line reader reads it: the
// figure of every line, from the position after it (of the first lines only,
// when lines is given).
std::string FiguresAsReadLineReadsIt(const std::string& list, int lines = -1) {
  Snapshot snapshot;
  snapshot.bytes.Assign(list);
  snapshot.line_end = LineEndOf(list);
  TextFile file;
  OpenRead(file, snapshot);
  Console console(-1);
  console.WriteLine("Creating index");
  String255 line;
  while (!AtEnd(file) && lines-- != 0) {
    ReadLine(file, line);
    WriteProgress(console, static_cast<double>(TextFilePos(file)) * 100 / list.size());
  }
  return console.Text();
}

TEST(BuildIndex, ScansTheLinesAsTheLineReaderReadsThem) {
  // The pass scans the list in place: its lines, their pieces past 255
  // characters and their line ends must be those of ReadLine, which the
  // figures of every line show (each from the position after its line).
  const std::string entry =
      "--------D-214C--\r\ntext 1\r\n(Table 0001)\r\nrow 1\r\n--------B-M0040-\r\n"
      "Format of X\r\nx (Table 0002)\r\n--------!---Admin---\r\n(Table 0003)\r\n";
  const std::string long_lines = "--------D-21----\r\n" + std::string(256, 'x') +
                                 "(Table 0009)\r\n" + std::string(255, 'z') + "(Table 000A)\r\n" +
                                 std::string(255, 'y') + "--------D-2A----\r\n" +
                                 std::string(510, 'w') + "\r\r\n";
  std::string lf = entry, cr_only = entry;
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
  for (size_t at; (at = cr_only.find("\r\n")) != std::string::npos;) cr_only.replace(at, 2, "\r");
  struct Case { const char* what; std::string list; } cases[] = {
      {"CR LF", Repeated(entry, 40)},
      {"long lines", Repeated(long_lines, 12)},
      {"LF, with a CR inside a line", Repeated(lf + "a\rb (Table 0004)\n", 30)},
      {"CR alone", Repeated(cr_only, 30)},
      {"no last line end", Repeated(entry, 9) + "--------D-2F----"},
      {"one line", "--------D-21----"},
      {"a list of thousands of lines", Repeated(entry + long_lines, 300)},
  };
  for (const auto& c : cases) {
    for (const char* excluded : {"", "!"}) {
      const IndexOutcome o = IndexOf(c.list, excluded);
      EXPECT_NE(o.keys, "") << c.what;
      EXPECT_EQ(o.exit_code, 0) << c.what;
      EXPECT_BYTES(o.console, FiguresAsReadLineReadsIt(c.list)) << c.what << ", excluded '" << excluded << "'";
    }
  }
}

TEST(BuildIndex, AFullListEndsAfterTheFigureOfTheLineThatFoundItFull) {
  // More entries than the index holds: "Out of memory" after the figure of
  // the line that found the index full (its boundaries fill first).
  const std::string list = Repeated("--------D-21----\r\n", MaxListItems + 5);
  const IndexOutcome o = IndexOf(list, "");
  EXPECT_EQ(o.exit_code, kHeapOverflow);
  EXPECT_BYTES(o.console, FiguresAsReadLineReadsIt(list, kBoundaryCapacity + 1) + "Out of memory\r\n");
}

TEST(BuildIndex, MissingListEndsTheRunWithTheSystemCode) {
  RunFixture f("");
  f.list_name = f.dir.File("missing.txt");
  int code = 0;
  try {
    f.BuildIndex();
  } catch (const RunEnd& end) {
    code = end.exit_code;
    EXPECT_TRUE(end.runtime_error);
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(f.console.Text(), "");
}

TEST(BuildIndex, TellsWhenTheListIsReadBeforeItsLinesAreIndexed) {
  // The run starts the console's writer there: the list's bytes are known,
  // nothing of the pass is on the console yet. A list that cannot be read
  // never gets that far.
  const std::string list = "--------D-21----\r\ntext\r\n";
  RunFixture f(list);
  int calls = 0;
  size_t bytes = 0;
  std::string console;
  vecthelp::BuildIndex(f.list_name, f.excluded, f.console, f.index, [&] {
    ++calls;
    bytes = f.index.list.bytes.size();
    console = f.console.Text();
    EXPECT_EQ(f.index.topics.ItemCount(), 0);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bytes, list.size());
  EXPECT_EQ(console, "");
  EXPECT_EQ(f.Keys(), "44I21@18");
  RunFixture missing("");
  missing.list_name = missing.dir.File("missing.txt");
  calls = 0;
  EXPECT_THROW(vecthelp::BuildIndex(missing.list_name, missing.excluded, missing.console, missing.index,
                                    [&] { ++calls; }),
               RunEnd);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vecthelp
