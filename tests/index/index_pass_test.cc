#include "index/index_pass.h"

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "support/run_fixture.h"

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

}  // namespace
}  // namespace vecthelp
