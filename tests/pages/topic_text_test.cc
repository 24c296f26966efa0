#include "pages/topic_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "index/index_pass.h"
#include "console/run_end.h"
#include "support/run_fixture.h"

namespace vecthelp {
namespace {

using testing::RunFixture;

// Indexes the list and runs the topic text pass alone.
struct TextPass : RunFixture {
  explicit TextPass(const std::string& list) : RunFixture(list) {
    BuildIndex();
    start_of_pass = console.Text().size();
    WriteEntryTopics();
  }
  std::string Console() const { return console.Text().substr(start_of_pass); }
  size_t start_of_pass = 0;
};

TEST(WriteEntryTopics, EmptySeparatedAndLastEntries) {
  TextPass pass(
      "--------D-2104--\r\n"
      "four\r\n"
      "--------D-2101--\r\n"   // directly followed by the next separator
      "--------D-2102--\r\n"
      "text\r\n"
      "--------D-2103--\r\n");  // the last line of the list
  EXPECT_BYTES(pass.HelpBytes(),
               ".topic T0000\r\n;44I21AH01:42\r\n{INT 21h  AH=01:Color_2}\r\n"
               ".topic T0001\r\n;44I21AH02:60\r\n{INT 21h  AH=02:Color_2}\r\n text\r\n"
               ".topic T0002\r\n;44I21AH03:84\r\n{INT 21h  AH=03:Color_2}\r\n"
               ".topic T0003\r\n;44I21AH04:18\r\n{INT 21h  AH=04:Color_2}\r\n four\r\n");
  EXPECT_BYTES(pass.Console(), "Creating crossreferences\r\n0%  \r25%  \r50%  \r75%  \r\r\nDone.\r\n");
}

TEST(WriteEntryTopics, EmptyTopicList) {
  TextPass pass("");
  EXPECT_EQ(pass.HelpBytes(), "");
  EXPECT_BYTES(pass.Console(), "Creating crossreferences\r\n\r\nDone.\r\n");
}

std::string Numbered(int count, bool with_see_also = false) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
    if (with_see_also && i == 100) text += "SeeAlso: #9999\r\n";
  }
  return text;
}

std::string Copied(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += " line " + std::to_string(i) + "\r\n";
  return out;
}

// A list of every kind of topic, many times over: interrupt entries with
// references by number and by description, tables with owners, memory, port
// and CMOS entries, long texts that need more pages, and an entry at the end.
std::string ManyKinds(int rounds) {
  std::string list;
  char code[16];
  for (int r = 0; r < rounds; ++r) {
    std::snprintf(code, sizeof code, "%02X%02X", r % 256, (r * 7) % 256);
    const std::string number(code, 2), ah(code + 2, 2), four(code);
    list += "--------D-" + four + "--\r\nINT " + number + " - entry " + std::to_string(r) +
            "\r\n\tAH = " + ah + " {x}: see #" + four + "\r\nSeeAlso: AH=" + ah +
            "h,INT 00/AH=00h,INT 21/AH=00h\"long\",#0001,MEM 0040h:" + four + "h,PORT 0060h\r\n";
    list += "\r\n(Table " + four + ")\r\nValues:\r\n 00h\tnone\r\n";
    if (r % 5 == 0) list += "--------B-M0040" + four + "--\r\nMEM 0040h:" + four + "h - memory\r\n";
    if (r % 7 == 0) list += "--------p-P0060006F--\r\nPORT 0060-006F - port\r\n";
    if (r % 11 == 0) {
      list += "--------C-R" + ah + "--\r\nCMOS " + ah + "h - location\r\n";
      list += "----------" + four + "--\r\nstill CMOS text\r\n";
    }
    if (r % 97 == 0) list += "--------D-2100--\r\nINT 21 - long\r\n" + Numbered(400, true);
  }
  list += "--------D-2199--\r\n";  // the last line: an entry without text
  return list;
}

// The line of the help source after the line " marker" (without its CR
// LF): "" when there is none.
std::string LineAfterMarker(const std::string& help) {
  const std::string marker = "\r\n marker\r\n";
  const size_t begin = help.find(marker);
  if (begin == std::string::npos) return "";
  const size_t from = begin + marker.size();
  return help.substr(from, help.find("\r\n", from) - from);
}

TEST(WriteEntryTopics, TableReferencesOfALineLinkedAsAnyReference) {
  // Lines whose "#" references are all tables of the index are linked where
  // they stand; each must read as the way of every reference links it. That
  // way is taken by the same line with " #x" after it (no table): its link
  // is then the same line with " #x" (cut at 255 characters). A line of six
  // dashes is left out, and " end" follows " marker".
  const std::string tables =
      "--------D-2100--\r\nINT 21 - entry\r\n(Table 0001)\r\nrow\r\n(Table 0002)\r\nrow\r\n"
      "(Table 00012)\r\nrow\r\n";
  const std::string long_text(236, 'w');
  // linked: the line as it is written (after its blank), "" where it is left
  // out, "?" where the way of every reference alone tells.
  struct Case { const char* what; std::string line; std::string linked; } cases[] = {
      {"one", "\tsee #0001 here", "        see {#0001:T0002} here"},
      {"two with an escape", "see #0002:#0001", "see {#0002:T0004}\xF7{#0001:T0002}"},
      {"next to each other", "xx#0001#0002", "xx{#0001:T0002}{#0002:T0004}"},
      {"five digits", "in #00012.", "in {#00012:T0003}."},
      {"at the end", "row #0002", "row {#0002:T0004}"},
      {"in columns 1 and 2", "#0001 #0002", "#0001 {#0002:T0004}"},
      {"a letter after four digits", "see #0001a", "?"},
      {"a table the index has not", "see #0003", "?"},
      {"fewer than four digits", "see #001", "?"},
      {"cut at 255 characters", long_text + " #0001 #0002",
       (long_text + " {#0001:T0002} {#0002:T0004}").substr(0, 254)},
      {"cut inside a link", std::string(244, 'v') + " #0001", std::string(244, 'v') + " {#0001:T0"},
      {"six dashes", "------ #0001", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextPass fast(tables + "--------D-2101--\r\nINT 21 - last\r\nmarker\r\n" + c.line + "\r\nend\r\n");
    TextPass general(tables + "--------D-2101--\r\nINT 21 - last\r\nmarker\r\n" + c.line + " #x\r\nend\r\n");
    const std::string linked = LineAfterMarker(fast.HelpBytes());
    const bool dropped = c.linked.empty();
    if (dropped) {
      EXPECT_BYTES(linked, " end");
    } else if (c.linked != "?") {
      EXPECT_BYTES(linked, " " + c.linked);
    }
    const std::string general_linked = LineAfterMarker(general.HelpBytes());
    EXPECT_BYTES(general_linked, dropped ? linked : (linked + " #x").substr(0, 255));
    // Nothing else differs.
    EXPECT_EQ(fast.HelpBytes().size() - linked.size(), general.HelpBytes().size() - general_linked.size());
  }
}

TEST(WriteEntryTopics, ManyKindsOfTopicsWithPagesAndLinks) {
  RunFixture f(ManyKinds(500));
  f.BuildIndex();
  f.WriteEntryTopics();
  ASSERT_GT(f.index.topics.ItemCount(), 1000);
  std::string help = f.HelpBytes();
  EXPECT_NE(help.find("_1\r\n"), std::string::npos) << "no continuation page";
  for (const char* link : {"{INT 21/AH=00h\"long\":T", "{MEM 0040h\xF7" "0000h:T", "{PORT 0060h:T", "{#0000:T"})
    EXPECT_NE(help.find(link), std::string::npos) << "no link " << link;
}

TEST(WriteEntryTopics, AHelperMakesTheSameHelpSourceAndConsole) {
  // Batches of topics made on helper threads: the same bytes in the same
  // order, for lists of one batch, a few and many, with pages, links and
  // tables, with one helper and with more helpers than some lists have
  // batches.
  for (int rounds : {1, 30, 500}) {
    RunFixture alone(ManyKinds(rounds));
    alone.BuildIndex();
    alone.WriteEntryTopics(0);
    for (int helpers : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << rounds << " rounds, " << helpers << " helpers");
      RunFixture helped(ManyKinds(rounds));
      helped.BuildIndex();
      helped.WriteEntryTopics(helpers);
      EXPECT_EQ(alone.HelpBytes(), helped.HelpBytes());
      EXPECT_EQ(alone.console.Text(), helped.console.Text());
    }
  }
}

TEST(WriteEntryTopics, ADescriptionPastColumn255IsNotFound) {
  // A first line is read as any line: 255 characters, so a description that
  // stands after them is not in it.
  const std::string first_line = "INT 21 - " + std::string(260, '.') + " MAGIC";
  const std::string list = "--------D-214C--\r\n" + first_line +
                           "\r\n--------D-214B--\r\nEXEC\r\n"
                           "SeeAlso: AH=4Ch\"MAGIC\",AH=4Ch\"INT 21\"\r\n";
  RunFixture f(list);
  f.BuildIndex();
  f.WriteEntryTopics();
  EXPECT_NE(f.HelpBytes().find(" See: AH=4Ch\"MAGIC\",{AH=4Ch\"INT 21\":T0001}\r\n"),
            std::string::npos)
      << testing::Visible(f.HelpBytes());
}

TEST(WriteEntryTopics, ABreakEndsThePassWhereItIs) {
  // Topics whose references all have descriptions that no first line holds:
  // each search reads 101 first lines, so the pass takes long enough for a
  // break to come while it runs.
  std::string list;
  std::string see_also = "SeeAlso: ";
  for (int i = 0; i < 20; ++i)
    see_also += std::string("AH=") + "0123456789ABCDEF"[i % 16] + "0h\"nowhere\",";
  see_also += "#0001\r\n";
  for (int n = 0; n < 4000; ++n) {
    list += "--------D-21" + std::string(1, "0123456789ABCDEF"[n % 16]) + "0--\r\nINT 21 - " +
            std::to_string(n) + "\r\n";
    for (int i = 0; i < 40; ++i) list += see_also;
  }
  for (int helpers : {0, 1, 3}) {
    SCOPED_TRACE(helpers);
    RunFixture f(list);
    f.BuildIndex();
    ClearBreak();
    std::thread breaker([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      RaiseBreak();
    });
    bool broke = false;
    try {
      f.WriteEntryTopics(helpers);
    } catch (const RunEnd& end) {
      broke = end.user_break && end.exit_code == 255;
    }
    breaker.join();
    ClearBreak();
    EXPECT_TRUE(broke) << "the pass ended without the break";
    // The break ended the pass where it was: no line end and no "Done."
    // after it.
    const std::string console = f.console.Text();
    EXPECT_EQ(console.find("Done."), std::string::npos);
    EXPECT_LT(f.HelpBytes().size(), 4000u * 40 * 200) << "the pass went on to its end";
  }
}

TEST(WriteEntryTopics, AWriteThatFailsEndsThePass) {
  // The help source takes nothing: the first block written out fails, and
  // the pass ends the run with 101, with helpers or without.
  for (int helpers : {0, 1, 3}) {
    SCOPED_TRACE(helpers);
    RunFixture f(ManyKinds(300));
    f.BuildIndex();
    f.help_name = "/dev/full";
    try {
      f.WriteEntryTopics(helpers);
      ADD_FAILURE() << "the pass did not end the run";
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.exit_code, 101);
      EXPECT_TRUE(end.runtime_error);
      EXPECT_EQ(end.message, "cannot write help source /dev/full: No space left on device");
    }
    EXPECT_EQ(f.console.Text().find("Done."), std::string::npos);
  }
}

TEST(WriteEntryTopics, PagingOfLongTexts) {
  const std::string head = ".topic T0000\r\n;44I21:18\r\n{INT 21h :Color_2}\r\n";
  const std::string next = ".topic T0001\r\n;44I22:";
  struct Case { int lines; bool see_also; bool breaks; } cases[] = {
      {250, false, false}, {251, false, true}, {251, true, true}, {252, false, true},
  };
  for (const auto& c : cases) {
    TextPass pass("--------D-21----\r\n" + Numbered(c.lines, c.see_also) + "--------D-22----\r\nx\r\n");
    std::string help = pass.HelpBytes();
    std::string want = head + Copied(1, 100);
    if (c.see_also) want += " See: #9999\r\n";  // not counted
    want += Copied(101, c.lines < 251 ? c.lines : 251);
    if (c.breaks) want += "{Next...:T0000_1}\r\n.topic T0000_1\r\n{Previous...:T0000}\r\n";
    want += Copied(252, c.lines);
    ASSERT_EQ(help.substr(0, want.size()), want) << c.lines;
    EXPECT_EQ(help.compare(want.size(), next.size(), next), 0) << c.lines;
  }
}

TEST(WriteEntryTopics, CmosEntryRunsThroughTables) {
  TextPass pass(
      "--------C-R10-------\r\n"
      "CMOS 10h - FLOPPY TYPES\r\n"
      "(Table 0001)\r\n"
      "Bits 7-4 type\r\n"
      "--------C-R11-------\r\n"
      "CMOS 11h - RESERVED\r\n");
  EXPECT_BYTES(pass.HelpBytes(),
               ".topic T0000\r\n;43R10:22\r\n{CMOS 10h:Color_2}\r\n"
               " CMOS 10h - FLOPPY TYPES\r\n (Table 0001)\r\n Bits 7-4 type\r\n"
               ".topic T0001\r\n;43R11:98\r\n{CMOS 11h:Color_2}\r\n CMOS 11h - RESERVED\r\n"
               ".topic T0002\r\n;T0001:47\r\n (Table 0001)\r\n Bits 7-4 type\r\n"
               " See: {CMOS 10h:T0000}\r\n");
}

TEST(WriteEntryTopics, TablesWithAndWithoutATitledOwner) {
  TextPass pass(
      "(Table 0008)\r\n"
      "--------S-S-------\r\n"
      "Table of tables\r\n"
      "(Table 0009)\r\n"
      "x\r\n");
  EXPECT_BYTES(pass.HelpBytes(),
               ".topic AllTables, T0000\r\n;53S:34\r\n Table of tables\r\n"
               ".topic T0001\r\n;T0008:0\r\n (Table 0008)\r\n"
               ".topic T0002\r\n;T0009:51\r\n (Table 0009)\r\n x\r\n {Owner:T0000}\r\n");
}

TEST(WriteEntryTopics, TablesOfEntriesThatShareAKeyLinkToTheirOwnEntry) {
  // Three entries whose keys compare equal (other programs' uses of one
  // function number), the first and the last with a table each. Equal keys
  // stand in the reverse order of the file: T0000 is the last entry, T0002
  // the first.
  TextPass pass(
      "--------D-214B--\r\n"
      "INT 21 - DOS EXEC\r\n"
      "(Table 0001)\r\n"
      "--------V-214B--\r\n"
      "INT 21 - other program\r\n"
      "--------T-214B--\r\n"
      "INT 21 - third program\r\n"
      "(Table 0002)\r\n");
  std::string help = pass.HelpBytes();
  EXPECT_NE(help.find(".topic T0000\r\n;54I21AH4B:111\r\n"), std::string::npos);
  EXPECT_NE(help.find(".topic T0002\r\n;44I21AH4B:18\r\n"), std::string::npos);
  EXPECT_NE(help.find(";T0001:37\r\n (Table 0001)\r\n See: {INT 21h  AH=4B:T0002}\r\n"),
            std::string::npos)
      << testing::Visible(help);
  EXPECT_NE(help.find(";T0002:135\r\n (Table 0002)\r\n See: {INT 21h  AH=4B:T0000}\r\n"),
            std::string::npos)
      << testing::Visible(help);
}

TEST(WriteEntryTopics, CrossReferencesAndTableReferences) {
  TextPass pass(
      "--------D-214B--\r\n"
      "INT 21 - EXEC - see #0001 and #0002, #12\r\n"
      "SeeAlso: AH=4Ch,INT 2F/AX=1600h,#0001,MEM 0040h:0017h,PORT 0060h,PORT 0060h-0064h,"
      "@F000h:E000h,CMOS 10h,AX=4B00h \"EXEC\",AH=4Ch \"EXIT\",AH=4Bh \"KEYBOARD\",INT 99\r\n"
      "#0001 at start, x#0002 {braces}\tand tab\r\n"  // tabs expand before links go in
      "  SeeAlso: #0001\r\n"
      "(Table 0001)\r\n"
      "Values\r\n"
      "--------D-214C--\r\n"
      "INT 21 - EXIT\r\n"
      "x (Table 0002)\r\n"
      "--------B-M00400017-\r\n"
      "MEM 0040h:0017h - FLAGS\r\n"
      "--------K-P0060-----\r\n"
      "PORT 0060h - KEYBOARD\r\n"
      "------ a line of dashes inside the text\r\n"
      "--------K-P00600064-\r\n"
      "PORT 0060h-0064h - RANGE\r\n"
      "--------X-@F000E000-\r\n"
      "CALL F000h:E000h - ENTRY\r\n"
      "--------C-R10-------\r\n"
      "CMOS 10h - FLOPPY\r\n");
  const std::string c = "\xF7";
  EXPECT_BYTES(
      pass.HelpBytes(),
      ".topic T0000\r\n;44I21AH4B:18\r\n{INT 21h  AH=4B:Color_2}\r\n"
      " INT 21 - EXEC - see {#0001:T0006} and {#0002:T0007}, #12\r\n"
      " See: {AH=4Ch:T0001},INT 2F/AX=1600h,{#0001:T0006},{MEM 0040h" + c + "0017h:T0002},"
      "{PORT 0060h:T0003},{PORT 0060h-0064h:T0004},{@F000h" + c + "E000h:T0008},{CMOS 10h:T0005},"
      "AX=4B00h \"EXEC\",{AH=4Ch \"EXIT\":T0001},{AH=4Bh \"KEYBOARD\":T0003},INT 99\r\n"
      " #0001 at start, x{#0002:T0007} \xF3" "braces\xF2 and tab\r\n"
      "   SeeAlso" + c + " {#0001:T0006}\r\n"
      ".topic T0001\r\n;44I21AH4C:319\r\n{INT 21h  AH=4C:Color_2}\r\n"
      " INT 21 - EXIT\r\n x (Table 0002)\r\n"
      ".topic T0002\r\n;42M00400017:372\r\n{MEM 0040h" + c + "0017h:Color_2}\r\n"
      " MEM 0040h" + c + "0017h - FLAGS\r\n"
      ".topic T0003\r\n;4BP0060:419\r\n{PORT 0060h:Color_2}\r\n PORT 0060h - KEYBOARD\r\n"
      ".topic T0004\r\n;4BP00600064:505\r\n{PORT 0060h - 0064h:Color_2}\r\n"
      " PORT 0060h-0064h - RANGE\r\n"
      ".topic T0005\r\n;43R10:601\r\n{CMOS 10h:Color_2}\r\n CMOS 10h - FLOPPY\r\n"
      ".topic T0006\r\n;T0001:279\r\n (Table 0001)\r\n Values\r\n"
      " See: {INT 21h  AH=4B:T0000}\r\n"
      ".topic T0007\r\n;T0002:319\r\n INT 21 - EXIT\r\n x (Table 0002)\r\n"
      " See: {INT 21h  AH=4C:T0001}\r\n"
      ".topic T0008\r\n;58aF000E000:553\r\n{CALL F000h" + c + "E000h:Color_2}\r\n"
      " CALL F000h" + c + "E000h - ENTRY\r\n");
}

TEST(WriteEntryTopics, TableReferencesOfFourAndFiveCharacters) {
  // Tables of both forms after two entries: 0123 is T0002, 01234 T0003, C0001
  // T0004, F0018 T0005.
  const std::string tables =
      "(Table 0123)\r\n(Table 01234)\r\nsee (Table C0001)\r\n(Table F0018)\r\n";
  struct Case { const char* what; const char* line; const char* linked; } cases[] = {
      {"a ')' after four", "x #0123) y", " x {#0123:T0002}) y"},
      {"a fifth digit", "x #01234) y", " x {#01234:T0003}) y"},
      {"a class letter and four digits", "x #C0001) y", " x {#C0001:T0004}) y"},
      {"a blank after four", "x #0123 y", " x {#0123:T0002} y"},
      {"the end of the line after four", "x #0123", " x {#0123:T0002}"},
      {"the end of the line after five", "x #F0018", " x {#F0018:T0005}"},
      {"a comma after four", "x #0123,#01234", " x {#0123:T0002},{#01234:T0003}"},
      {"a high byte after four", "x #0123\x82", " x {#0123:T0002}\x82"},
      {"five right before four", "x #01234#0123", " x {#01234:T0003}{#0123:T0002}"},
      // The window of "#12" stops where the link just made begins.
      {"short before five", "x #12#C0001", " x #12{#C0001:T0004}"},
  };
  for (const auto& c : cases) {
    TextPass pass(std::string("--------D-21----\r\n") + c.line + "\r\n--------D-22----\r\n" +
                  tables);
    std::string head = ".topic T0000\r\n;44I21:18\r\n{INT 21h :Color_2}\r\n";
    std::string want = head + c.linked + "\r\n.topic T0001\r\n";
    EXPECT_BYTES(pass.HelpBytes().substr(0, want.size()), want) << c.what;
  }
}

TEST(WriteEntryTopics, ATableReferenceCloseBeforeALinkLeavesThatLinkWhole) {
  // "#1 (" stands right before "#0002": its five characters would take the
  // brace of the link just made for "#0002" and escape it.
  TextPass pass(
      "--------D-21----\r\n"
      "slot #1 (#0002) and #0002#0002\r\n"
      "x (Table 0002)\r\n");
  EXPECT_BYTES(pass.HelpBytes(),
               ".topic T0000\r\n;44I21:18\r\n{INT 21h :Color_2}\r\n"
               " slot #1 ({#0002:T0001}) and {#0002:T0001}{#0002:T0001}\r\n x (Table 0002)\r\n"
               ".topic T0001\r\n;T0002:18\r\n"
               " slot #1 ({#0002:T0001}) and {#0002:T0001}{#0002:T0001}\r\n x (Table 0002)\r\n"
               " See: {INT 21h :T0000}\r\n");
}

}  // namespace
}  // namespace vecthelp
