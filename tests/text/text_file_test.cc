#include "text/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>
#include <filesystem>
#include <cstdio>

#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::AllocatedBytes;
using testing::AllocatesAhead;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Reads every line of a file, with the position after each.
struct Reading {
  std::vector<std::string> lines;
  std::vector<int32_t> positions;
};

Reading ReadAll(const std::string& path) {
  TextFile f;
  EXPECT_EQ(OpenRead(f, path), 0);
  Reading r;
  String255 line;
  while (!AtEnd(f)) {
    ReadLine(f, line);
    EXPECT_EQ(TakeIoCode(f), 0);
    r.lines.push_back(line.Str());
    r.positions.push_back(TextFilePos(f));
  }
  EXPECT_EQ(Close(f), 0);
  return r;
}

// A file's bytes and what reading it straight through must give.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<int32_t> positions;
};

class TextFileTest : public ::testing::Test {
 protected:
  void ExpectLines(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
      std::string path = dir.File("list");
      WriteFileBytes(path, c.bytes);
      Reading r = ReadAll(path);
      EXPECT_EQ(r.lines, c.lines) << c.name;
      EXPECT_EQ(r.positions, c.positions) << c.name;
    }
  }
  TempDir dir;
};

TEST_F(TextFileTest, LineEndsAndPositions) {
  ExpectLines({
      {"cr lf", "AB\r\nCD\r\n", {"AB", "CD"}, {4, 8}},
      {"cr alone", "AB\rCD", {"AB", "CD"}, {3, 5}},
      {"lf is a character", "A\rB\nCD\r\n", {"A", "B\nCD"}, {2, 8}},
      {"cr lf lf", "A\r\n\nB\r\n", {"A", "\nB"}, {3, 7}},
      {"no final line end", "AB\r\nCD", {"AB", "CD"}, {4, 6}},
      {"empty lines", "\r\n\r\n", {"", ""}, {2, 4}},
      {"ctrl-z is a character", "A\x1A" "B\r\nC\r\n", {"A\x1A" "B", "C"}, {5, 8}},
      {"nul bytes", std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}, {5}},
  });
}

TEST_F(TextFileTest, ListsWhoseFirstLineEndIsALfAreReadByLf) {
  ExpectLines({
      {"lf", "AB\nCD\n", {"AB", "CD"}, {3, 6}},
      {"cr is a character", "AB\nC\rD\n", {"AB", "C\rD"}, {3, 7}},
      {"cr lf keeps its cr", "A\nB\r\nC\n", {"A", "B\r", "C"}, {2, 5, 7}},
      {"lf lf is an empty line", "A\n\nB", {"A", "", "B"}, {2, 3, 4}},
      {"the first line end decides", "ab\ncd\r\n", {"ab", "cd\r"}, {3, 7}},
      {"no final line end", "AB\nCD", {"AB", "CD"}, {3, 5}},
      {"a lf after 255 characters", std::string(255, 'x') + "\nY\n",
       {std::string(255, 'x'), "", "Y"}, {255, 256, 258}},
  });
  EXPECT_EQ(LineEndOf("ab\ncd\r\n"), LineEnd::kLf);
  EXPECT_EQ(LineEndOf("ab\r\ncd\n"), LineEnd::kCr);
  EXPECT_EQ(LineEndOf("no line end"), LineEnd::kCr);
}

TEST_F(TextFileTest, LongLinesComeInPiecesOf255) {
  std::string path = dir.File("list");
  WriteFileBytes(path, std::string(300, 'x') + "\r\n" + std::string(255, 'y') + "\r\nz\r\n");
  Reading r = ReadAll(path);
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_EQ(r.lines[0], std::string(255, 'x'));
  EXPECT_EQ(r.lines[1], std::string(45, 'x'));
  EXPECT_EQ(r.lines[2], std::string(255, 'y'));
  EXPECT_EQ(r.lines[3], "");  // the empty remainder of a 255-character line
  EXPECT_EQ(r.lines[4], "z");
  EXPECT_EQ(r.positions[0], 255);
  EXPECT_EQ(r.positions[1], 302);
  EXPECT_EQ(r.positions[2], 557);
  EXPECT_EQ(r.positions[3], 559);
}

TEST_F(TextFileTest, LfAfterCrIsSkippedAcrossABlockBoundary) {
  // The CR is the last byte of the first 128-byte block, its LF the first of the next.
  std::string path = dir.File("list");
  WriteFileBytes(path, std::string(127, 'a') + "\r\nB\r\n");
  Reading r = ReadAll(path);
  EXPECT_EQ(r.lines, (std::vector<std::string>{std::string(127, 'a'), "B"}));
  EXPECT_EQ(r.positions, (std::vector<int32_t>{129, 132}));
}

TEST_F(TextFileTest, LinesOfEveryLengthAtEveryPlace) {
  // Random files of CR, LF, CR LF, plain and high bytes, with lines of 0 to
  // 300 characters, against the rule read byte by byte: a line is the bytes up
  // to the next line end, at most 255 of them; after a shorter line its line
  // end is skipped, and after a CR a LF right after it too. Half the files
  // begin with a CR line end, half with a LF.
  unsigned x = 3;
  auto next = [&x](unsigned n) { return ((x = x * 1103515245u + 12345u) >> 16) % n; };
  for (int round = 0; round < 120; ++round) {
    const bool lf = round % 2 == 1;
    const char end_byte = lf ? '\n' : '\r';
    std::string bytes = lf ? "first\n" : "first\r\n";
    while (bytes.size() < 3000) {
      unsigned length = next(8) == 0 ? next(301) : next(60);
      for (unsigned i = 0; i < length; ++i) {
        unsigned pick = next(20);
        bytes += pick == 0 ? '\n' : pick == 1 ? '\xE9' : pick == 2 ? '\0' : static_cast<char>('a' + pick);
      }
      unsigned end = next(4);
      bytes += end == 0 ? "\r" : end == 3 ? "\r\n\n" : "\r\n";
    }
    if (next(2)) bytes.pop_back();  // end without a line end now and then
    Reading want;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t stop = pos;
      while (stop < bytes.size() && stop - pos < 255 && bytes[stop] != end_byte) ++stop;
      want.lines.push_back(bytes.substr(pos, stop - pos));
      bool piece = stop - pos == 255;
      pos = stop;
      if (!piece && pos < bytes.size()) {
        ++pos;
        if (!lf && pos < bytes.size() && bytes[pos] == '\n') ++pos;
      }
      want.positions.push_back(static_cast<int32_t>(pos));
    }
    std::string path = dir.File("list");
    WriteFileBytes(path, bytes);
    Reading r = ReadAll(path);
    ASSERT_EQ(r.lines, want.lines) << "round " << round;
    ASSERT_EQ(r.positions, want.positions) << "round " << round;
    // A line looked up by its offset is the line read there, and past the
    // end there is none.
    TextFile f;
    Snapshot snapshot;
    ASSERT_EQ(OpenRead(f, path, snapshot), 0);
    for (size_t i = 0; i < want.lines.size(); ++i) {
      const int32_t start = i == 0 ? 0 : want.positions[i - 1];
      ASSERT_EQ(LineViewAt(snapshot, start), want.lines[i]) << "round " << round << " line " << i;
    }
    EXPECT_EQ(LineViewAt(snapshot, static_cast<int32_t>(bytes.size())), "");
    EXPECT_EQ(LineViewAt(snapshot, -1), "");
    // Read with the look for a byte: the same lines and positions, and the
    // byte found where the line holds it (the high byte, in the padded
    // snapshot's lines).
    TextFile g;
    ASSERT_EQ(OpenRead(g, snapshot), 0);
    for (size_t i = 0; i < want.lines.size(); ++i) {
      bool holds = false;
      ASSERT_EQ(ReadLineViewWith(g, '\xE9', holds), want.lines[i]) << "round " << round << " line " << i;
      ASSERT_EQ(TextFilePos(g), want.positions[i]);
      ASSERT_EQ(holds, want.lines[i].find('\xE9') != std::string::npos) << "round " << round << " line " << i;
    }
    bool holds = true;
    EXPECT_EQ(ReadLineViewWith(g, '\xE9', holds), "");
    EXPECT_FALSE(holds);
  }
}

TEST_F(TextFileTest, EmptyFile) {
  std::string path = dir.File("empty");
  WriteFileBytes(path, "");
  TextFile f;
  ASSERT_EQ(OpenRead(f, path), 0);
  EXPECT_EQ(TextFilePos(f), 0);
  EXPECT_EQ(TextFileSize(f), 0);
  EXPECT_TRUE(AtEnd(f));
  EXPECT_EQ(Close(f), 0);
}

TEST_F(TextFileTest, SeeksInsideAndOutsideTheBuffer) {
  std::string path = dir.File("list");
  WriteFileBytes(path, "AB\r\nCD\r\n");
  TextFile f;
  ASSERT_EQ(OpenRead(f, path), 0);
  EXPECT_EQ(TextFilePos(f), 0);
  String255 line;
  ReadLine(f, line);
  EXPECT_EQ(TextFilePos(f), 4);
  EXPECT_TRUE(TextSeek(f, 4));
  ReadLine(f, line);
  EXPECT_EQ(line.Str(), "CD");
  EXPECT_TRUE(TextSeek(f, 5));
  ReadLine(f, line);
  EXPECT_EQ(line.Str(), "D");
  EXPECT_TRUE(TextSeek(f, 0));  // the buffer's first byte
  ReadLine(f, line);
  EXPECT_EQ(line.Str(), "AB");
  EXPECT_EQ(TextFileSize(f), 8);
  EXPECT_EQ(TextFilePos(f), 4);  // the size query leaves the position alone
  EXPECT_TRUE(TextSeek(f, 100));  // beyond the end
  ReadLine(f, line);
  EXPECT_EQ(line.Str(), "");
  EXPECT_TRUE(AtEnd(f));
  EXPECT_EQ(Close(f), 0);
}

TEST_F(TextFileTest, SeekResultsAcrossBlocks) {
  // 300 numbered lines of 9 bytes; seeking to any line start, in any order,
  // inside the loaded block or far from it, reads that line.
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "L%06d\r\n", i);
    bytes += line;
  }
  std::string path = dir.File("list");
  WriteFileBytes(path, bytes);
  TextFile f;
  ASSERT_EQ(OpenRead(f, path), 0);
  String255 line;
  for (int i : {5, 6, 4, 299, 0, 14, 13, 200, 201, 150}) {
    ASSERT_TRUE(TextSeek(f, i * 9));
    ReadLine(f, line);
    char want[16];
    std::snprintf(want, sizeof want, "L%06d", i);
    EXPECT_EQ(line.Str(), want);
    EXPECT_EQ(TextFilePos(f), (i + 1) * 9);
  }
  EXPECT_EQ(Close(f), 0);
}

// The writes a regular file gets, as the system sees them: the bytes fill a
// 64 KiB block, and a full block goes out up to the last 64 KiB boundary of
// the file, the rest beginning the next block; Flush writes what there is.
// Gives the sizes of the writes after each step.
struct WriteModel {
  static constexpr size_t kBlock = 64 * 1024;
  size_t at = 0;       // where the next write lands
  size_t pending = 0;  // bytes in the block
  std::vector<size_t> writes;
  void Write(size_t n) {
    while (n > 0) {
      size_t take = std::min(n, kBlock - pending);
      pending += take;
      n -= take;
      if (pending == kBlock) Out(pending - (at + pending) % kBlock);
    }
  }
  void Flush() {
    if (pending) Out(pending);
  }
  void Out(size_t n) {
    writes.push_back(n);
    at += n;
    pending -= n;
  }
};

TEST_F(TextFileTest, ARegularFileEndsItsWritesOnBlockBoundariesOfTheFile) {
  // Texts of every size up to a few buffers, some filling the block exactly,
  // with flushes between (after which the block no longer begins on a
  // boundary), some put in place where the buffer gives room for them: after
  // every text, the writes made so far are those of the model, of the same
  // sizes.
  std::string path = dir.File("out");
  TextFile f;
  ASSERT_EQ(OpenCreate(f, path), 0);
  std::vector<size_t> seen;
  WatchWrites(f, [&seen](std::string_view bytes) { seen.push_back(bytes.size()); });
  WriteModel model;
  std::string all;
  unsigned x = 7;
  auto next = [&x](unsigned n) { return ((x = x * 1103515245u + 12345u) >> 16) % n; };
  for (int step = 0; step < 6000; ++step) {
    const unsigned pick = next(10);
    size_t n = pick == 0 ? 128 - model.pending % 128 : pick == 1 ? next(700) : next(90);
    if (pick == 2) n = WriteModel::kBlock - model.pending;  // fills the block exactly
    if (next(400) == 0) {
      ASSERT_EQ(Flush(f), 0);
      model.Flush();
    } else {
      const std::string text(n, static_cast<char>('a' + step % 26));
      unsigned char* room = next(3) == 0 ? OutputRoom(f, n) : nullptr;
      if (room) {
        std::memcpy(room, text.data(), n);
        CommitOutput(f, n);
      } else {
        Write(f, text);
      }
      all += text;
      model.Write(n);
    }
    ASSERT_EQ(seen, model.writes) << "step " << step;
    ASSERT_EQ(TextFilePos(f), static_cast<int32_t>(all.size()));
  }
  ASSERT_EQ(Close(f), 0);
  model.Flush();
  EXPECT_EQ(seen, model.writes);
  EXPECT_EQ(ReadFileBytes(path), all);
  EXPECT_EQ(OutputRoom(f, 1), nullptr);  // closed: no room
}

TEST_F(TextFileTest, ARegularFilePastItsFirstMiBHasItsBlocksAskedForAheadAndGivesBackTheRest) {
  const bool ahead = AllocatesAhead(dir.Path());
  std::string path = dir.File("out");
  TextFile f;
  ASSERT_EQ(OpenCreate(f, path), 0);
  const std::string line(98, 'x');
  std::string all;
  for (int i = 0; i < 36000; ++i) {
    WriteLine(f, line);
    all += line + "\r\n";
    if (i == 5000) {
      // Half a MiB written: nothing asked for yet.
      ASSERT_EQ(Flush(f), 0);
      EXPECT_LE(AllocatedBytes(path), all.size() + 65536);
    }
  }
  ASSERT_EQ(Flush(f), 0);
  // 3.6 MB written: the blocks of the bytes to come are there already.
  if (ahead) {
    EXPECT_GT(AllocatedBytes(path), all.size() + 512 * 1024);
  }
  ASSERT_EQ(Close(f), 0);
  // Closed: the blocks past its end went back.
  EXPECT_LE(AllocatedBytes(path), all.size() + 65536);
  EXPECT_EQ(ReadFileBytes(path), all);
}

TEST_F(TextFileTest, WritesThroughTheBufferWithCrLf) {
  std::string path = dir.File("out");
  TextFile f;
  ASSERT_EQ(OpenCreate(f, path), 0);
  WriteLine(f, "first");
  EXPECT_EQ(TextFilePos(f), 7);
  // A line end does not write the buffer out: nothing reached the file yet.
  EXPECT_EQ(ReadFileBytes(path), "");
  Write(f, std::string(300, 'x'));
  EXPECT_EQ(TakeIoCode(f), 0);
  // A pass ends with Flush: everything so far is in the file, which stays open.
  EXPECT_EQ(Flush(f), 0);
  EXPECT_EQ(ReadFileBytes(path), "first\r\n" + std::string(300, 'x'));
  EXPECT_EQ(TextFilePos(f), 307);
  WriteLine(f, "more");
  EXPECT_EQ(Close(f), 0);
  EXPECT_EQ(ReadFileBytes(path), "first\r\n" + std::string(300, 'x') + "more\r\n");
  ASSERT_EQ(OpenCreate(f, path), 0);  // empties it
  EXPECT_EQ(Close(f), 0);
  EXPECT_EQ(ReadFileBytes(path), "");
}

TEST_F(TextFileTest, Codes) {
  TextFile f;
  EXPECT_EQ(OpenRead(f, dir.File("missing")), 2);
  EXPECT_EQ(TakeIoCode(f), 2);
  EXPECT_EQ(TakeIoCode(f), 0);  // taken once
  EXPECT_EQ(OpenCreate(f, dir.File("no/such/dir")), 2);
  EXPECT_EQ(Close(f), 103);  // a failed open leaves the file closed
  String255 line;
  ReadLine(f, line);
  EXPECT_EQ(TakeIoCode(f), 104);
  AtEnd(f);
  EXPECT_EQ(TakeIoCode(f), 104);
  Write(f, "x");
  EXPECT_EQ(TakeIoCode(f), 105);
  EXPECT_EQ(TextFilePos(f), -1);
  EXPECT_EQ(TextFileSize(f), -1);
  EXPECT_FALSE(TextSeek(f, 0));

  std::string path = dir.File("out");
  ASSERT_EQ(OpenCreate(f, path), 0);
  ReadLine(f, line);
  EXPECT_EQ(TakeIoCode(f), 104);
  EXPECT_FALSE(TextSeek(f, 0));  // only for reading
  EXPECT_EQ(Close(f), 0);
  ASSERT_EQ(OpenRead(f, path), 0);
  Write(f, "x");
  EXPECT_EQ(TakeIoCode(f), 105);
  EXPECT_EQ(Close(f), 0);

  // A directory opens, and its first read fails with the system's code.
  ASSERT_EQ(OpenRead(f, dir.Path()), 0);
  EXPECT_TRUE(AtEnd(f));
  EXPECT_EQ(TakeIoCode(f), 21);
  EXPECT_EQ(Close(f), 0);
}

TEST_F(TextFileTest, ShortWriteGives101) {
  TextFile f;
  ASSERT_EQ(OpenCreate(f, "/dev/full"), 0);
  Write(f, std::string(127, 'x'));
  EXPECT_EQ(TakeIoCode(f), 0);  // still in the buffer
  Write(f, "yz");
  EXPECT_EQ(TakeIoCode(f), 101);
  Close(f);
  ASSERT_EQ(OpenCreate(f, "/dev/full"), 0);
  WriteLine(f, "short");
  EXPECT_EQ(Close(f), 101);  // written out at close
}

TEST_F(TextFileTest, LongPathsAreNotCut) {
  std::string deep = dir.Path();
  for (int i = 0; i < 6; ++i) {
    deep += "/directory-with-a-long-name-" + std::to_string(i);
    std::filesystem::create_directory(deep);
  }
  std::string path = deep + "/list.txt";
  ASSERT_GT(path.size(), 200u);
  WriteFileBytes(path, "x\r\n");
  EXPECT_EQ(ReadAll(path).lines, std::vector<std::string>{"x"});
}

TEST_F(TextFileTest, TwoReadersOfOneFileAreIndependent) {
  std::string path = dir.File("list");
  WriteFileBytes(path, "one\r\ntwo\r\nthree\r\n");
  TextFile a, b;
  ASSERT_EQ(OpenRead(a, path), 0);
  ASSERT_EQ(OpenRead(b, path), 0);
  String255 line;
  ReadLine(a, line);
  TextSeek(b, 10);
  ReadLine(b, line);
  EXPECT_EQ(line.Str(), "three");
  ReadLine(a, line);
  EXPECT_EQ(line.Str(), "two");
  EXPECT_EQ(TextFilePos(a), 10);
  Close(a);
  Close(b);
}

// A help source is locked for one run; a device keeps no file that two runs
// could interleave in, and is never locked.
TEST_F(TextFileTest, AFileIsLockedForOneRunADeviceForNone) {
  CreateChecks checks;
  for (const std::string& name : {dir.File("help.src"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    const bool device = name == "/dev/null";
    TextFile first, second;
    ASSERT_EQ(OpenCreate(first, name, &checks), 0);
    EXPECT_EQ(OpenCreate(second, name, &checks), device ? 0 : EWOULDBLOCK);
    TakeIoCode(second);
    Close(first);
  }
}

// The checks of a run's help source, on files that exist before it: what is
// refused is left as it was, what passes is emptied.
TEST_F(TextFileTest, CreateChecksRefuseWhatIsNoHelpSource) {
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"empty", "", false},
      {"a help source", ".include intlist.inc\r\n.topic i00\r\n", false},
      {"a comment first", ";44I21AH4C:18\r\n", false},
      {"empty lines, then a header", "\r\n\n\r\n.topic x\r\n", false},
      {"only line ends", "\r\n\r\n\n", false},
      {"an interrupt list", "Interrupt List, part 1 of 18\r\n", true},
      {"a separator line", "--------D-214C--\r\nfirst \r\n", true},
      {"a blank before the header", " .topic x\r\n", true},
      {"empty lines past the first block", std::string(3000, '\r') + std::string(3000, '\n') +
                                               "text\r\n", true},
      {"a header past the first block", std::string(5000, '\n') + ".topic x\r\n", false},
  };
  CreateChecks checks;
  checks.line_heads = ".;";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("help.src");
    WriteFileBytes(path, c.bytes);
    TextFile f;
    if (c.refused) {
      EXPECT_EQ(OpenCreate(f, path, &checks), EEXIST);
      EXPECT_EQ(IoFailureOf(f).step, IoStep::kNotHelpSource);
      EXPECT_EQ(ModeOf(f), TextFileMode::kClosed);
      EXPECT_TRUE(ReadFileBytes(path) == c.bytes) << "the file was changed";
    } else {
      ASSERT_EQ(OpenCreate(f, path, &checks), 0);
      EXPECT_EQ(Close(f), 0);
      EXPECT_EQ(ReadFileBytes(path), "");
    }
  }
  // Without the checks any file is emptied.
  WriteFileBytes(dir.File("notes"), "notes\r\n");
  TextFile f;
  ASSERT_EQ(OpenCreate(f, dir.File("notes")), 0);
  EXPECT_EQ(Close(f), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("notes")), "");
}

// A file that cannot be read cannot be told from a help source: it is
// emptied, as without the check.
TEST_F(TextFileTest, CreateChecksPassAFileThatCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  std::string path = dir.File("help.src");
  WriteFileBytes(path, "notes\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  CreateChecks checks;
  checks.line_heads = ".;";
  TextFile f;
  ASSERT_EQ(OpenCreate(f, path, &checks), 0);
  EXPECT_EQ(Close(f), 0);
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(ReadFileBytes(path), "");
}

// The list's snapshot holds its file open: a list removed after it was read
// gives its inode number to no file made later (a file system reuses a freed
// number at once), so no new help source is taken for the list. The list
// itself, under another name, still is.
TEST_F(TextFileTest, ARemovedListLooksLikeNoFileMadeAfterIt) {
  std::string list_path = dir.File("list.lst");
  WriteFileBytes(list_path, "--------D-214C--\r\nfirst \r\n");
  ASSERT_EQ(::link(list_path.c_str(), dir.File("other name").c_str()), 0);
  TextFile list;
  Snapshot snapshot;
  ASSERT_EQ(OpenRead(list, list_path, snapshot), 0);
  ASSERT_EQ(Close(list), 0);
  CreateChecks checks;
  checks.list = &snapshot;
  TextFile help;
  EXPECT_EQ(OpenCreate(help, dir.File("other name"), &checks), EEXIST);
  EXPECT_EQ(IoFailureOf(help).step, IoStep::kSameFile);
  ASSERT_EQ(::unlink(list_path.c_str()), 0);
  ASSERT_EQ(::unlink(dir.File("other name").c_str()), 0);
  for (int n = 0; n < 8; ++n) {
    std::string name = dir.File("help" + std::to_string(n) + ".src");
    ASSERT_EQ(OpenCreate(help, name, &checks), 0) << name << " taken for the removed list";
    EXPECT_EQ(Close(help), 0);
    ASSERT_EQ(::unlink(name.c_str()), 0);
  }
}

}  // namespace
}  // namespace vecthelp

namespace vecthelp {
namespace {

TEST(ListSnapshot, ZerosFollowTheBytesOfAFileAndOfAPipe) {
  // The passes scan list text sixteen bytes at a time past a line's end:
  // the snapshot of a file and that of a pipe (read into a room that doubled,
  // then given back) are followed by zeros, in the room of the read.
  TempDir dir;
  std::string bytes;
  for (int n = 0; bytes.size() < 300000; ++n) bytes += "line " + std::to_string(n) + "\r\n";
  WriteFileBytes(dir.File("list"), bytes);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::thread writer([&] { WriteFileBytes(dir.File("fifo"), bytes); });
  for (const char* name : {"list", "fifo"}) {
    SCOPED_TRACE(name);
    TextFile f;
    Snapshot snapshot;
    ASSERT_EQ(OpenRead(f, dir.File(name), snapshot), 0);
    ASSERT_EQ(std::string_view(snapshot.bytes), bytes);
    ASSERT_TRUE(snapshot.bytes.Padded());
    ASSERT_GE(snapshot.bytes.capacity(), bytes.size() + ListBytes::kZeroPadding);
    EXPECT_EQ(std::string(snapshot.bytes.data() + bytes.size(), ListBytes::kZeroPadding),
              std::string(ListBytes::kZeroPadding, '\0'));
    EXPECT_EQ(ReadableFrom(snapshot, snapshot.bytes.data() + 10), bytes.size() - 10 + ListBytes::kZeroPadding);
    EXPECT_EQ(ReadableFrom(snapshot, bytes.data()), 0u);  // not in the snapshot
  }
  writer.join();
}

}  // namespace
}  // namespace vecthelp
