/*
 * Checks the console text of progress figures, byte for byte. WriteProgress is held against
 * std::round, and ProgressFigure and ProgressSeries are then held against WriteProgress, so a
 * wrong figure there also shifts what the later tests expect. Consoles built on descriptor -1 are
 * read back through Text(), while the last test writes to a real file and compares its bytes.
 */
#include "run/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

std::string Figure(double percentage) {
  Console console(-1);
  WriteProgress(console, percentage);
  return console.Text();
}

TEST(WriteProgress, RoundsAHalfAwayFromZeroLikeTheLibrary) {
  // 0.49999999999999994 is the double just below one half: adding 0.5 and truncating would give 1,
  // while std::round gives 0.
  const double values[] = {0.0,   0.49999999999999994, 0.5,    1.5,   2.5,     12.345, 99.5,
                           99.4999, 100.0, -0.4,      -0.5,    -2.5,  -99.5,   1e14 + 0.5,
                           123456.5, 7.0 / 3, 200.0 / 3, 1e15};
  for (double v : values) {
    // The integer cast also drops the sign of a negative zero: -0.4 rounds to -0.0 and must print
    // as "0%".
    std::string want = std::to_string(static_cast<long long>(std::round(v))) + "%  \r";
    EXPECT_EQ(Figure(v), want) << v;
  }
}

TEST(WriteProgress, FiguresFarOutOfRangeStayDefined) {
  EXPECT_EQ(Figure(1e300), "1000000000000000%  \r");
  EXPECT_EQ(Figure(-1e300), "-1000000000000000%  \r");
  // NaN compares false with everything, so a clamp has to send it to a bound on purpose; the lower
  // one is expected.
  EXPECT_EQ(Figure(std::numeric_limits<double>::quiet_NaN()), "-1000000000000000%  \r");
}

TEST(ProgressFigure, GivesWhatWriteProgressGivesForEachPercentage) {
  // Runs of percentages that round alike, changes by one and by many, and a
  // return to an earlier figure.
  const double values[] = {0.0, 0.2, 0.49, 0.5, 0.51, 1.4, 1.5, 99.49, 99.5, 100.0, 100.0, 7.0, -0.5, -0.4};
  // One object serves all values, so whatever it carries from one figure to the next is exercised.
  ProgressFigure figure;
  Console repeated(-1), each(-1);
  for (double v : values) {
    figure.Write(repeated, v);
    WriteProgress(each, v);
  }
  EXPECT_EQ(repeated.Text(), each.Text());
}

TEST(ProgressSeries, GivesWhatWriteProgressGivesAfterEachPrefix) {
  // A total of 200 gives exact halves: done = 1 is 0.5, which prints as 1%.
  for (int total : {1, 3, 7, 200, 1001}) {
    ProgressSeries series(total, "Int 00 ");
    for (const char* prefix : {"Int 00 ", "Int 0A ", "Int F3 "}) {
      series.SetPrefix(prefix);
      Console one_by_one(-1), each(-1), whole(-1);
      for (int done = 0; done < total; ++done) {
        one_by_one.Write(prefix);
        WriteProgress(one_by_one, static_cast<double>(done) * 100 / total);
        series.Write(each, done);
      }
      // The end is exclusive, matching the loop above: the last figure is for total - 1.
      series.WriteRange(whole, 0, total);
      EXPECT_EQ(each.Text(), one_by_one.Text()) << total << " " << prefix;
      EXPECT_EQ(whole.Text(), one_by_one.Text()) << total << " " << prefix;
    }
  }
}

TEST(Console, LargeRunsReachTheDescriptorInOrderWithWhatWasGathered) {
  // Runs of figures large enough to go out straight from the series, between
  // texts that are gathered: the file gets every byte in the order written.
  TempDir dir;
  std::string path = dir.File("console");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string want;
  {
    Console console(fd);
    ProgressSeries series(40000, "Int 21 ");
    std::string all_figures;
    {
      Console memory(-1);
      series.WriteRange(memory, 0, 40000);
      all_figures = memory.Text();
    }
    console.WriteLine("Creating interrupts list");
    want += "Creating interrupts list\r\n";
    // The three ranges meet at 30000 and 30002, so together they must equal the single run held in
    // all_figures.
    series.WriteRange(console, 0, 30000);  // large: straight out
    series.WriteRange(console, 30000, 30002);  // small: gathered
    series.WriteRange(console, 30002, 40000);
    want += all_figures;
    console.WriteLine("");
    want += "\r\n";
    console.Flush();
  }
  ::close(fd);
  EXPECT_EQ(ReadFileBytes(path), want);
}

}  // namespace
}  // namespace vecthelp
