#include "console/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "support/terminal_screen.h"
#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::AllocatedBytes;
using testing::AllocatesAhead;
using testing::ReadFileBytes;
using testing::ScreenOf;
using testing::TempDir;
using testing::TerminalScreen;
using testing::Visible;

std::string Figure(double percentage) {
  Console console(-1);
  WriteProgress(console, percentage);
  return console.Text();
}

TEST(Console, InMemoryKeepsItsTextOverFlushes) {
  // A run ends with a flush; a console in memory is read after it.
  Console console(-1);
  console.WriteLine("Creating index");
  ProgressSeries series(3);
  series.WriteRange(console, 0, 3);
  console.Flush();
  console.WriteLine("");
  console.Flush();
  EXPECT_EQ(console.Text(), "Creating index\r\n0%  \r33%  \r67%  \r\r\n");
}

TEST(WriteProgress, RoundsAHalfAwayFromZeroLikeTheLibrary) {
  const double values[] = {0.0,   0.49999999999999994, 0.5,    1.5,   2.5,     12.345, 99.5,
                           99.4999, 100.0, -0.4,      -0.5,    -2.5,  -99.5,   1e14 + 0.5,
                           123456.5, 7.0 / 3, 200.0 / 3, 1e15};
  for (double v : values) {
    std::string want = std::to_string(static_cast<long long>(std::round(v))) + "%  \r";
    EXPECT_EQ(Figure(v), want) << v;
  }
}

TEST(WriteProgress, FiguresFarOutOfRangeStayDefined) {
  EXPECT_EQ(Figure(1e300), "1000000000000000%  \r");
  EXPECT_EQ(Figure(-1e300), "-1000000000000000%  \r");
  EXPECT_EQ(Figure(std::numeric_limits<double>::quiet_NaN()), "-1000000000000000%  \r");
}

TEST(ProgressFigure, GivesWhatWriteProgressGivesForEachPercentage) {
  // Runs of percentages that round alike, changes by one and by many, and a
  // return to an earlier figure.
  const double values[] = {0.0, 0.2, 0.49, 0.5, 0.51, 1.4, 1.5, 99.49, 99.5, 100.0, 100.0, 7.0, -0.5, -0.4};
  ProgressFigure figure;
  Console repeated(-1), each(-1);
  for (double v : values) {
    figure.Write(repeated, v);
    WriteProgress(each, v);
  }
  EXPECT_EQ(repeated.Text(), each.Text());
}

TEST(ProgressSeries, GivesWhatWriteProgressGivesAfterEachPrefix) {
  for (int total : {1, 3, 7, 200, 1001, 16380}) {
    ProgressSeries series(total, "Int 00 ");
    for (const char* prefix : {"Int 00 ", "Int 0A ", "Int F3 "}) {
      Console one_by_one(-1), each(-1), whole(-1);
      series.SetPrefix(each, prefix);
      for (int done = 0; done < total; ++done) {
        one_by_one.Write(prefix);
        WriteProgress(one_by_one, static_cast<double>(done) * 100 / total);
        series.Write(each, done);
      }
      series.WriteRange(whole, 0, total);
      EXPECT_EQ(each.Text(), one_by_one.Text()) << total << " " << prefix;
      EXPECT_EQ(whole.Text(), one_by_one.Text()) << total << " " << prefix;
    }
    // A series without a prefix.
    const ProgressSeries bare(total);
    Console one_by_one(-1), whole(-1);
    for (int done = 0; done < total; ++done) WriteProgress(one_by_one, static_cast<double>(done) * 100 / total);
    bare.WriteRange(whole, 0, total);
    EXPECT_EQ(whole.Text(), one_by_one.Text()) << total;
  }
}

// A new file for a console to write to, in a folder of its own; closed when
// it goes.
struct ConsoleFile {
  TempDir dir;
  std::string path = dir.File("console");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ConsoleFile() = default;
  ConsoleFile(const ConsoleFile&) = delete;
  ConsoleFile& operator=(const ConsoleFile&) = delete;
  ~ConsoleFile() {
    if (fd >= 0) ::close(fd);
  }
};

TEST(Console, AFileConsoleAsksAheadForTheBlocksOfTheBytesItExpectsAndNoMore) {
  // Eight pages of a series, expected before the first: once written the
  // file holds no block past its end; halfway, where its file system
  // allocates ahead, it holds the blocks of bytes still to come. A console
  // that expected more than came (a break) holds at most a step past its end.
  const bool ahead = [] {
    TempDir probe;
    return AllocatesAhead(probe.Path());
  }();
  ProgressSeries series(40000, "Int 00 ");
  auto prefix = [](int page) { return std::string("Int 0") + static_cast<char>('0' + page) + " "; };
  std::string want = "Creating interrupts list\r\n";
  {
    Console memory(-1);
    ProgressSeries same(40000, "Int 00 ");
    for (int page = 0; page < 8; ++page) {
      same.SetPrefix(memory, prefix(page));
      same.WriteRange(memory, 0, 40000);
    }
    want += memory.Text() + "\r\n";
  }
  for (bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "writer" : "no writer");
    ConsoleFile out;
    ASSERT_GE(out.fd, 0);
    {
      Console console(out.fd);
      if (writer) {
        ASSERT_TRUE(console.StartWriter());
      }
      console.WriteLine("Creating interrupts list");
      console.ExpectBytes(8 * series.Bytes());
      for (int page = 0; page < 8; ++page) {
        series.SetPrefix(console, prefix(page));
        series.WriteRange(console, 0, 40000);
        if (page == 3) {
          console.Drain();
          const uint64_t written = static_cast<uint64_t>(::lseek(out.fd, 0, SEEK_END));
          if (ahead) {
            EXPECT_GT(AllocatedBytes(out.path), written + 512 * 1024);
          }
        }
      }
      console.WriteLine("");
      console.Drain();
      EXPECT_LE(AllocatedBytes(out.path), want.size() + 4096);
      // Expected, then not written: a step at most past the end.
      console.ExpectBytes(uint64_t{1} << 30);
      series.WriteRange(console, 0, 40000);
      console.Drain();
      const uint64_t size = static_cast<uint64_t>(::lseek(out.fd, 0, SEEK_END));
      EXPECT_LE(AllocatedBytes(out.path), size + kReserveStep + 4096);
    }
    EXPECT_EQ(ReadFileBytes(out.path).substr(0, want.size()), want);
  }
}

TEST(Console, LargeRunsReachTheDescriptorInOrderWithWhatWasGathered) {
  // Runs of figures larger than the whole buffer, which go out straight from
  // the series, between texts that are gathered: the file gets every byte in
  // the order written, with a writer thread or without.
  for (bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "writer" : "no writer");
    ConsoleFile out;
    ASSERT_GE(out.fd, 0);
    std::string want;
    {
      Console console(out.fd);
      if (writer) {
        ASSERT_TRUE(console.StartWriter());
      }
      ProgressSeries series(40000, "Int 21 ");
      std::string all_figures;
      {
        Console memory(-1);
        series.WriteRange(memory, 0, 40000);
        all_figures = memory.Text();
      }
      console.WriteLine("Creating interrupts list");
      want += "Creating interrupts list\r\n";
      series.WriteRange(console, 0, 30000);  // large: straight out
      series.WriteRange(console, 30000, 30002);  // small: gathered
      series.WriteRange(console, 30002, 40000);
      want += all_figures;
      console.WriteLine("");
      want += "\r\n";
      console.Flush();
    }
    EXPECT_EQ(ReadFileBytes(out.path), want);
  }
}

// Lines, figure runs and ranges of series whose prefix changes page by page
// (a new series may be the one made before), as the index passes write them;
// by_hand: each figure formatted on its own after its prefix instead.
void WritePasses(Console& console, bool by_hand) {
  constexpr int kTotal = 5000;
  ProgressFigure figure;
  for (int pass = 0; pass < 3; ++pass) {
    ProgressSeries pages(kTotal, "Int 00 "), plain(kTotal);
    std::string prefix = "Int 00 ";
    auto range = [&](const ProgressSeries& series, const std::string& before, int from, int to) {
      if (!by_hand) return series.WriteRange(console, from, to);
      for (int done = from; done < to; ++done) {
        console.Write(before);
        WriteProgress(console, static_cast<double>(done) * 100 / kTotal);
      }
    };
    console.WriteLine("Creating pass " + std::to_string(pass));
    if (!by_hand) figure.WriteRun(console, 17 + pass, 3000);
    for (int i = 0; by_hand && i < 3000; ++i) WriteProgress(console, 17 + pass);
    // Short runs, as the index pass writes before each record, of figures of
    // every length that take turns, two of one length among them, some runs
    // longer than the copies made of a figure.
    for (int run = 0; run < 120; ++run) {
      static constexpr int kValues[] = {42, 57, 5, 100};
      const int value = kValues[run % 4];
      const int count = run * 7 % 50;
      if (!by_hand) figure.WriteRun(console, value, count);
      for (int i = 0; by_hand && i < count; ++i) WriteProgress(console, value);
    }
    for (int page = 0; page < 40; ++page) {
      const char* hex = "0123456789ABCDEF";
      prefix = std::string("Int ") + hex[(page * 7) / 16 % 16] + hex[(page * 7) % 16] + " ";
      pages.SetPrefix(console, prefix);
      range(pages, prefix, 0, 1000 + page);
      if (!by_hand) pages.Write(console, 1000 + page);  // joins the range before it
      else range(pages, prefix, 1000 + page, 1001 + page);
      range(pages, prefix, 1001 + page, kTotal);
      console.Write("\r\n");
      range(plain, "", page, page + 2);
    }
  }
}

TEST(Console, FiguresHeldOfASeriesThatGoesAreWrittenAsTheyWere) {
  // A pass that ends by a failure leaves its series before the console has
  // written the figures it holds of it: the console keeps them, and the
  // memory the series had, given to another text, changes nothing. A writer
  // has its own copy of the series, prefix and all.
  for (bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "writer" : "no writer");
    ConsoleFile out;
    ASSERT_GE(out.fd, 0);
    std::string want;
    {
      Console file(out.fd);
      if (writer) {
        ASSERT_TRUE(file.StartWriter());
      }
      file.WriteLine("Creating index");
      {
        ProgressSeries series(2000, "Int 21 ");
        series.SetPrefix(file, "Int 3F ");
        series.WriteRange(file, 0, 1500);
        Console memory(-1);
        ProgressSeries same(2000, "Int 3F ");
        same.WriteRange(memory, 0, 1500);
        want = "Creating index\r\n" + memory.Text();
      }
      const std::string other(30000, 'X');  // likely where the series' text was
      file.WriteFinalLine("^C");
      want += "^C\r\n";
      EXPECT_EQ(other.size(), 30000u);
    }
    EXPECT_EQ(ReadFileBytes(out.path), want);
  }
}

TEST(Console, AFileConsoleHasWrittenEverythingOnceFlushReturns) {
  // The same figures formatted one by one after each page's prefix.
  Console memory(-1);
  WritePasses(memory, true);
  for (bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "writer" : "no writer");
    ConsoleFile out;
    ASSERT_GE(out.fd, 0);
    Console file(out.fd);
    if (writer) {
      ASSERT_TRUE(file.StartWriter());
    }
    WritePasses(file, false);
    file.Flush();
    struct stat st;
    ASSERT_EQ(::fstat(out.fd, &st), 0);  // the size at once: a reader could catch up with a writer
    EXPECT_EQ(static_cast<size_t>(st.st_size), memory.Text().size());
    EXPECT_BYTES(ReadFileBytes(out.path), memory.Text());
  }
}

TEST(Console, AFileConsoleWritesUpToTheFilesBoundariesUntilFlush) {
  // A file that holds some bytes already, written at its end (appending, or
  // from where its descriptor stands): before Flush every write has ended on
  // a boundary of the file, not of the console's text; Flush writes
  // the rest, and nothing is lost or doubled, with a writer thread or without.
  Console memory(-1);
  WritePasses(memory, true);
  const std::string before(1000, 'B');
  for (bool append : {false, true}) {
    for (bool writer : {false, true}) {
      SCOPED_TRACE(std::string(append ? "append" : "at its end") + (writer ? ", writer" : ""));
      ConsoleFile out;
      ASSERT_GE(out.fd, 0);
      ASSERT_EQ(::write(out.fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
      int fd = out.fd;
      if (append) fd = ::open(out.path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      {
        Console file(fd);
        if (writer) {
          ASSERT_TRUE(file.StartWriter());
        }
        WritePasses(file, false);
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        if (!writer) {
          EXPECT_GT(st.st_size, 1000);
          EXPECT_EQ(st.st_size % Console::kWriteAlignment, 0u);
        }
        file.Flush();
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(static_cast<size_t>(st.st_size), before.size() + memory.Text().size());
      }
      EXPECT_BYTES(ReadFileBytes(out.path), before + memory.Text());
      if (append) ::close(fd);
    }
  }
}

TEST(Console, OnlyAFileOrAPipeHasAWriter) {
  Console memory(-1);
  EXPECT_FALSE(memory.StartWriter());
  const int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  {
    Console terminal(fd, true);
    EXPECT_FALSE(terminal.StartWriter());
  }
  ::close(fd);
}

// One step of a console sequence, as the passes make them.
struct Step {
  enum Kind { kLine, kFinalLine, kFigure, kProgress, kPrefix, kRange, kBreak } kind;
  std::string text;  // the line or the prefix
  double percentage = 0;
  int from = 0, to = 0;
};
Step Line(std::string text) { return {Step::kLine, std::move(text), 0, 0, 0}; }
Step FinalLine(std::string text) { return {Step::kFinalLine, std::move(text), 0, 0, 0}; }
// A figure of the index pass (ProgressFigure), and one of WriteProgress.
Step IndexFigure(double percentage) { return {Step::kFigure, "", percentage, 0, 0}; }
Step Progress(double percentage) { return {Step::kProgress, "", percentage, 0, 0}; }
// SetPrefix and WriteRange of the case's series.
Step Prefix(std::string prefix) { return {Step::kPrefix, std::move(prefix), 0, 0, 0}; }
Step Range(int from, int to) { return {Step::kRange, "", 0, from, to}; }
// A user break, noticed by the next output.
Step Break() { return {Step::kBreak, "", 0, 0, 0}; }

struct ConsoleCase {
  const char* name;
  std::vector<Step> steps;
  std::string terminal;  // what reaches a terminal
  int series_total = 300;
  std::string series_prefix = "Int 00 ";
  int exit_code = -1;  // of a run the steps end; -1: none
};

void PrintTo(const ConsoleCase& c, std::ostream* out) { *out << c.name; }

// The figures first .. last of prefix, each once.
std::string Rising(const std::string& prefix, int first, int last) {
  std::string out;
  for (int n = first; n <= last; ++n) out += prefix + std::to_string(n) + "%  \r";
  return out;
}

// Runs the steps on console; gives the exit code of a run they end, or -1.
int Apply(const ConsoleCase& c, Console& console) {
  ProgressSeries series(c.series_total, c.series_prefix);
  ProgressFigure figure;
  int exit_code = -1;
  try {
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::kLine: console.WriteLine(step.text); break;
        case Step::kFinalLine: console.WriteFinalLine(step.text); break;
        case Step::kFigure: figure.Write(console, step.percentage); break;
        case Step::kProgress: WriteProgress(console, step.percentage); break;
        case Step::kPrefix: series.SetPrefix(console, step.text); break;
        case Step::kRange: series.WriteRange(console, step.from, step.to); break;
        case Step::kBreak: RaiseBreak(); break;
      }
    }
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
    if (end.user_break) console.WriteFinalLine("^C");  // as the run's end writes it
  }
  ClearBreak();
  return exit_code;
}

std::vector<ConsoleCase> ConsoleCases() {
  return {
      {"RepeatedFiguresAreLeftOut",
       {Line("Creating index"), IndexFigure(0.2), IndexFigure(0.4), IndexFigure(0.3), IndexFigure(1.0), IndexFigure(1.2),
        IndexFigure(1.49)},
       "Creating index\r\n0%  \r1%  \r"},
      {"AFigureThatComesBackIsWrittenAgain",
       {IndexFigure(5), IndexFigure(6), IndexFigure(5), IndexFigure(5)},
       "5%  \r6%  \r5%  \r"},
      {"TheCountLineCoversTheLastFigure",
       {IndexFigure(100), IndexFigure(100), IndexFigure(5), IndexFigure(5), Line("Done. 3 topics founded.")},
       "100%  \r5%  \rDone. 3 topics founded.\r\n"},
      {"ARangeWritesWhereTheFigureChanges",
       {Range(0, 150), Range(150, 300)},
       Rising("Int 00 ", 0, 100)},
      {"PrefixesChangingPageByPage",
       {Range(0, 10), Range(10, 11), Range(11, 300), Prefix("Int 01 "), Range(0, 300),
        Prefix("Int 02 "), Range(0, 1)},
       Rising("Int 00 ", 0, 100) + Rising("Int 01 ", 0, 100) + "Int 02 0%  \r"},
      {"AFigureAfterALineEndIsWritten",
       {Progress(0), Line(""), Line("Done."), Line("Creating ports list"), Progress(0), Progress(0),
        Line(""), Line("Done."), Line("Done.")},
       "0%  \r\r\nDone.\r\nCreating ports list\r\n0%  \r\r\nDone.\r\nDone.\r\n"},
      {"FiguresOfDifferentWritersCompareByTheirText",
       {Progress(50), Range(1, 2), IndexFigure(50), Progress(50.4), Range(0, 1)},
       "50%  \r0%  \r",
       2,
       ""},
      {"ARuntimeErrorLineStandsWhereTheCursorIs",
       {Line("Creating interrupts list"), IndexFigure(40), IndexFigure(40),
        FinalLine("Runtime error 101 at 0000:0000.")},
       "Creating interrupts list\r\n40%  \rRuntime error 101 at 0000:0000.\r\n"},
      {"ABreakShowsCaretCWhereTheCursorIs",
       {Line("Creating interrupts list"), Range(0, 120), Break(), Range(120, 130), Range(130, 300)},
       "Creating interrupts list\r\n" + Rising("Int 00 ", 0, 40) + "^C\r\n",
       300,
       "Int 00 ",
       255},
  };
}

class ConsoleSequence : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleSequence, ATerminalGetsOnlyChangesAndShowsTheSameScreens) {
  const ConsoleCase& c = GetParam();
  Console file(-1), terminal(-1, true);
  EXPECT_EQ(Apply(c, file), c.exit_code);
  EXPECT_EQ(Apply(c, terminal), c.exit_code);
  EXPECT_BYTES(terminal.Text(), c.terminal);
  // The terminal passes through the same screens as with every byte, and
  // ends showing the same, with the cursor in the same place.
  TerminalScreen all = ScreenOf(file.Text()), changes = ScreenOf(terminal.Text());
  EXPECT_EQ(changes.Text(), all.Text());
  EXPECT_TRUE(changes.Changes() == all.Changes()) << Visible(file.Text());
  EXPECT_EQ(changes.Row(), all.Row());
  EXPECT_EQ(changes.Column(), all.Column());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleSequence, ::testing::ValuesIn(ConsoleCases()),
                         [](const ::testing::TestParamInfo<ConsoleCase>& test) {
                           return std::string(test.param.name);
                         });

TEST(ConsoleSequence, AFileGetsEveryFigure) {
  Console file(-1);
  ConsoleCase c{"", {IndexFigure(0.2), IndexFigure(0.4), Range(0, 3)}, "", 300};
  Apply(c, file);
  EXPECT_BYTES(file.Text(), "0%  \r0%  \rInt 00 0%  \rInt 00 0%  \rInt 00 1%  \r");
}

// The clock of the terminal console tests, moved by hand.
int64_t g_test_now = 0;
int64_t TestClock() { return g_test_now; }

// What has reached the read end of a non-blocking pipe.
std::string Drain(int fd) {
  std::string out;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2];
};

TEST(TerminalConsole, WritesOutByTimeNotByFigure) {
  constexpr int64_t ms = 1000 * 1000;
  g_test_now = 0;
  Pipe pipe;
  Console console(pipe.fds[1], true, TestClock);
  const ProgressSeries series(300, "Int 00 ");
  // What the console wrote out.
  auto written = [&] { return Drain(pipe.fds[0]); };
  console.WriteLine("Creating interrupts list");
  series.WriteRange(console, 0, 150);
  g_test_now = 39 * ms;
  series.WriteRange(console, 150, 200);
  EXPECT_EQ(written(), "") << "written before its time";
  // 40 ms after the console began, the next change takes out everything up
  // to itself (figure 200 is the first 67).
  g_test_now = 40 * ms;
  series.WriteRange(console, 200, 210);
  EXPECT_BYTES(written(), "Creating interrupts list\r\n" + Rising("Int 00 ", 0, 67));
  // Figures 68 to 70 are gathered; figures that repeat the last are left out,
  // and once 40 ms have passed one of the next 256 of them takes it out.
  g_test_now = 79 * ms;
  for (int i = 0; i < 1000; ++i) series.Write(console, 209);
  EXPECT_EQ(written(), "");
  g_test_now = 80 * ms;
  std::string out;
  int left_out = 0;
  while (out.empty() && left_out < 1000) {
    series.Write(console, 209);
    ++left_out;
    out = written();
  }
  EXPECT_BYTES(out, Rising("Int 00 ", 68, 70));
  EXPECT_LE(left_out, Console::kSkipsPerClockCheck);
  // A flush takes out what is gathered whatever the clock says.
  console.WriteLine("");
  console.Flush();
  EXPECT_BYTES(written(), "\r\n");
}

void OnAlarm(int) {}

TEST(Console, AWriteInterruptedByASignalGoesOn) {
  // A reader that waits before it reads keeps the pipe full, so the console
  // blocks in write; a timer's signal (without SA_RESTART) interrupts it
  // again and again. Every byte must still arrive, in order.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  struct sigaction action {}, before {};
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
  sigset_t alarm, mask;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::pthread_sigmask(SIG_BLOCK, &alarm, &mask);  // the reader starts with it blocked
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
  });
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  struct itimerval every_2ms = {{0, 2000}, {0, 2000}}, off = {};
  ::setitimer(ITIMER_REAL, &every_2ms, nullptr);
  std::string sent;
  {
    Console console(fds[1]);
    ProgressSeries series(40000, "Int 21 ");
    for (int page = 0; page < 3; ++page) {
      Console memory(-1);
      series.WriteRange(memory, 0, 40000);
      sent += memory.Text() + "\r\n";
      series.WriteRange(console, 0, 40000);
      console.WriteLine("");
    }
  }
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  ::sigaction(SIGALRM, &before, nullptr);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace vecthelp
