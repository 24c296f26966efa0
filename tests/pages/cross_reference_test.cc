#include "pages/cross_reference.h"

#include <gtest/gtest.h>

#include "index/index_pass.h"
#include "support/run_fixture.h"
#include "text/text_file.h"

namespace vecthelp {
namespace {

using testing::RunFixture;

TEST(LookupKey, EveryKindOfItem) {
  struct Case { const char* item; const char* key; } cases[] = {
      {"#0123", "  T0123"},
      {"#12", "  T12"},
      {"#0123 and more", "  T0123"},
      {"@F000h\xF7" "E000h", "  aF000E000"},
      {"MEM 0040h\xF7" "0010h", "  M00400010"},
      {"MEM 00400010", "  M00400010"},
      {"MEM 0040h", "  M0040h"},
      {"PORT 0060h-0064h", "  P00600064"},
      {"PORT 0060h", "  P0060"},
      {"PORT 0060h-xyz", "  P0060"},  // the range end must begin with a digit or A-F
      {"CMOS 10h", "  R10"},
      {"INT 2F/AX=1600h", "  I2FAX1600"},
      {"INT 21/AH=4Bh/AL=00h", "  I21AH4BAL00"},
      {"AH=4Ch", "  I21AH4C"},
      {"AL=0Dh", "  I21AL0D"},
      {"AX=4B00h \"EXEC\"", "  I21AX4B00"},
      {"INT 10", "  I10"},
      {" INT 2F", "  I21"},  // items are not trimmed: a bare register list
      {"", "  I21"},
      {"=12", "  I21"},      // an "=" at position 1 is never found
      {"X=1", "  I21X=1"},   // the two characters before position 2 are 1-2
      {"CX==3", "  I21CX=3"},
      {"ES=0040h", "  I21ES0040"},
      {"INT 21/AH=4Bh \"a=b\"", "  I21AH4B\"ab\""},  // every "=" counts
  };
  for (const Case& c : cases)
    EXPECT_EQ(LookupKey(c.item, "44I21AH4B").Str(), c.key) << testing::Visible(c.item);
}

TEST(LookupKey, TableNumbersOfFourAndFiveCharacters) {
  // Four characters after the "#", and five when the fifth is an ASCII letter or digit.
  struct Case { const char* item; const char* key; } cases[] = {
      {"#0123)", "  T0123"},
      {"#01234", "  T01234"},        // a fifth digit
      {"#C0002", "  TC0002"},        // a class letter and four digits
      {"#0123a", "  T0123a"},        // a fifth lower-case letter
      {"#0123 \"x\"", "  T0123"},   // a blank
      {"#0123", "  T0123"},          // the end of the item
      {"#F0018", "  TF0018"},
      {"#0123\xF7", "  T0123"},      // an escaped colon
      {"#012345", "  T01234"},       // never more than five
  };
  for (const Case& c : cases)
    EXPECT_EQ(LookupKey(c.item, "44I21AH4B").Str(), c.key) << testing::Visible(c.item);
}

TEST(LookupKey, BareRegisterListInATableTakesTheTableNumber) {
  EXPECT_EQ(LookupKey("AH=01h", "  T0123").Str(), "  I01AH01");
}

// Four entries and a table: 44I21AH4B (T0000), 44I21AH4C (T0001), 43R10
// (T0002) and the table 0123 (T0003).
const char kSmallList[] =
    "--------D-214B--\r\n"
    "INT 21 - EXEC\r\n"
    "--------D-214C--\r\n"
    "INT 21 - EXIT\r\n"
    "--------C-R10---\r\n"
    "CMOS 10h - floppy types\r\n"
    "(Table 0123)\r\n"
    "Values\r\n";

TEST(LinkReferences, LinksEveryItemThatResolves) {
  RunFixture f(kSmallList);
  f.BuildIndex();
  ASSERT_EQ(f.index.topics.ItemCount(), 4);
  struct Case { const char* list; const char* want; } cases[] = {
      {"AH=4Ch,INT 2F/AX=1600h,#0123,CMOS 10h",
       "{AH=4Ch:T0001},INT 2F/AX=1600h,{#0123:T0003},{CMOS 10h:T0002}"},
      {"", ""},
      {"#9999", "#9999"},
      {"AH=4Ch,", "{AH=4Ch:T0001},{:T0000}"},        // the empty last item: INT 21
      {"AH=4Ch, INT 2F", "{AH=4Ch:T0001},{ INT 2F:T0000}"},
      {"CMOS 10h: {x}", "{CMOS 10h\xF7 \xF3x\xF2:T0002}"},  // escaped, no tab expansion
      {"a\tb", "{a\tb:T0000}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinkReferences(f.index, c.list, "44I21AH4B"), c.want) << c.list;
  EXPECT_FALSE(f.index.topics.PrefixMode);
}

TEST(LinkReferences, ResultLongerThan255StaysWhole) {
  RunFixture f(kSmallList);
  f.BuildIndex();
  std::string list;
  while (list.size() < 240) list += "#0123,";
  list += "#0123";
  std::string linked = LinkReferences(f.index, list, "44I21AH4B");
  EXPECT_GT(linked.size(), 255u);
  std::string want;
  for (size_t i = 0; i < 41; ++i) want += std::string(i ? "," : "") + "{#0123:T0003}";
  EXPECT_EQ(linked, want);
}

TEST(FindTopic, PrefixSearchWhenTheExactOneFails) {
  RunFixture f("--------D-214B00\r\nload\r\n--------D-214C--\r\nexit\r\n");
  f.BuildIndex();
  ASSERT_EQ(f.Keys(), "44I21AX4B00@18 44I21AH4C@42");
  EXPECT_EQ(FindTopic(f.index, "  I21AH4C", "").Str(), "T0001");  // exact
  EXPECT_EQ(FindTopic(f.index, "  I21", "").Str(), "T0000");       // by prefix
  // The prefix search decides by byte order on a list in exact order: its path
  // passes 44I21AH4C by, although that record holds the probe.
  EXPECT_EQ(FindTopic(f.index, "  I21AH4CBL01", "").Str(), " ");
  EXPECT_EQ(FindTopic(f.index, "  I2F", "").Str(), " ");
  EXPECT_FALSE(f.index.topics.PrefixMode);
}

// 150 entries with one key, between one that sorts before them (topic 0) and
// one after (topic 151). Equal keys stand in the reverse of file order, so the
// entry written k-th in the file is topic 150 - k.
std::string SameKeyList() {
  std::string list;
  for (int k = 0; k < 150; ++k) list += "--------D-2150--\r\nentry " + std::to_string(k) + ".\r\n";
  return list + "--------D-2151--\r\nthe last one\r\n--------D-214F--\r\nfour F\r\n";
}

TEST(FindTopic, DescriptionScans) {
  RunFixture f(SameKeyList());
  f.BuildIndex();
  struct Case { const char* key; const char* description; const char* want; } cases[] = {
      {"  I21AH50", "entry 149.", "T0001"},  // the record found itself
      {"  I21AH50", "entry 100.", "T0032"},
      {"  I21AH50", "entry 49.", "T0065"},   // record n + 100: the last one read
      {"  I21AH50", "entry 48.", " "},       // n + 101: beyond the scan
      {"  I21AH50", "no such text", " "},
      {"  I21AH4F", "entry 149.", "T0001"},  // scans pass on to records of other keys
      {"  I21AH51", "entry", " "},           // the last record: read alone
      {"  I21AH51", "last", "T0097"},
      {"  I21AH52", "entry", " "},           // no record at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindTopic(f.index, c.key, c.description).Str(), c.want) << c.key << " " << c.description;
}

TEST(FindTopic, DescriptionScanLeavesThePassFileAlone) {
  RunFixture f(SameKeyList());
  f.BuildIndex();
  TextFile own;
  ASSERT_EQ(OpenRead(own, f.list_name), 0);
  String255 line;
  ReadLine(own, line);
  int32_t before = TextFilePos(own);
  EXPECT_EQ(FindTopic(f.index, "  I21AH50", "entry 60.").Str(), "T005A");
  EXPECT_EQ(TextFilePos(own), before);
  ReadLine(own, line);
  EXPECT_EQ(line.Str(), "entry 0.");
  Close(own);
}

TEST(LinkReferences, EscapedDescriptionNeverMatchesAPlainColon) {
  RunFixture f("--------D-2150--\r\nsay: hello\r\n");
  f.BuildIndex();
  EXPECT_EQ(LinkReferences(f.index, "AH=50h \"say:\"", "44I21AH4B"), "AH=50h \"say\xF7\"");
  EXPECT_EQ(LinkReferences(f.index, "AH=50h \"say\"", "44I21AH4B"), "{AH=50h \"say\":T0000}");
}

}  // namespace
}  // namespace vecthelp
