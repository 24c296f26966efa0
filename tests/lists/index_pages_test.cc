#include "lists/index_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "index/index_pass.h"
#include "support/run_fixture.h"

namespace vecthelp {
namespace {

using testing::RunFixture;

std::string Hex2(int n) {
  char s[3];
  std::snprintf(s, sizeof s, "%02X", n);
  return s;
}

// The interrupt pages with the given lines on them (everything else empty).
std::string InterruptPages(const std::map<int, std::string>& lines) {
  std::string out = ".include intlist.inc\r\n";
  for (int n = 0; n < 256; ++n) {
    out += ".topic i" + Hex2(n) + "\r\n\r\n";
    auto it = lines.find(n);
    if (it != lines.end()) out += it->second;
  }
  return out;
}

struct Indexed : RunFixture {
  explicit Indexed(const std::string& list, const std::string& letters = "")
      : RunFixture(list, letters) {
    BuildIndex();
    start_of_pass = console.Text().size();
  }
  std::string Console() const { return console.Text().substr(start_of_pass); }
  size_t start_of_pass = 0;
};

TEST(WriteInterruptIndex, LinesConsoleAndSelection) {
  Indexed f(
      "--------D-214C--\r\n"
      "INT 21 - EXIT: {code}\tx\r\n"
      "--------D-10----\r\n"
      "\r\n"                       // an empty first line is left off
      "--------D-2f----\r\n"       // lower-case digits match no page
      "INT 2F - lower\r\n"
      "--------D-2F----\r\n"
      "short\r\n"                  // shorter than 8: nothing after the blank
      "--------B-M00400017-\r\n"
      "MEM 0040h:0017h\r\n");
  f.WriteInterruptIndex();
  // Order: 44I10 (T0000), 44I21AH4C (T0001), 44I2F (T0002), 44I2f (T0003), M (T0004).
  EXPECT_BYTES(f.HelpBytes(), InterruptPages({
                             {0x21, " {INT 21h  AH=4C:T0001} - EXIT\xF7 \xF3" "code\xF2   x\r\n"},
                             {0x2F, " {INT 2Fh:T0002} \r\n"},
                         }));
  std::string console = "Creating interrupts list\r\n";
  for (int n = 0; n < 256; ++n)
    for (const char* figure : {"0", "20", "40", "60", "80"})
      console += "Int " + Hex2(n) + " " + figure + "%  \r";
  EXPECT_BYTES(f.Console(), console + "\r\nDone.\r\n");
}

TEST(WriteInterruptIndex, ContinuationPages) {
  struct Case { int entries; int pages; } cases[] = {{250, 0}, {251, 1}, {503, 2}};
  for (const auto& c : cases) {
    std::string list;
    for (int k = 0; k < c.entries; ++k) list += "--------D-21----\r\nINT 21 - entry " + std::to_string(k) + "\r\n";
    list += "--------D-22----\r\nINT 22 - other\r\n";  // a further record after the last line of 21
    Indexed f(list);
    f.WriteInterruptIndex();
    std::string page21;
    for (int t = 0; t < c.entries; ++t) {
      if (t > 0 && t % 251 == 0) {
        int page = t / 251;
        page21 += "{Next...:i21_" + std::to_string(page) + "}\r\n.topic i21_" + std::to_string(page) +
                  "\r\n{Previous...:i21" + (page > 1 ? "_" + std::to_string(page - 1) : "") + "}\r\n";
      }
      char target[16];
      std::snprintf(target, sizeof target, "T%04X", t);
      page21 += " {INT 21h:" + std::string(target) + "} - entry " + std::to_string(c.entries - 1 - t) + "\r\n";
    }
    if (c.entries == 251)  // the 251st line came before the last record: page 1 is empty
      page21 += "{Next...:i21_1}\r\n.topic i21_1\r\n{Previous...:i21}\r\n";
    char other[16];
    std::snprintf(other, sizeof other, "T%04X", c.entries);
    EXPECT_BYTES(f.HelpBytes(), InterruptPages({{0x21, page21},
                                           {0x22, " {INT 22h:" + std::string(other) + "} - other\r\n"}}))
        << c.entries;
  }
}

// Category pages with the given lines (pages of excluded letters missing).
std::string CategoryPages(const std::map<std::string, std::string>& lines,
                          const std::string& excluded = "") {
  std::string out = ".include categor.inc\r\n";
  for (const char* l = CategoryLetters; *l; ++l) {
    if (excluded.find(*l) != std::string::npos) continue;
    std::string name = std::string("ct_") + *l + (*l < 'a' ? std::string(1, *l) : "");
    out += ".topic " + name + "\r\n\r\n";
    auto it = lines.find(name);
    if (it != lines.end()) out += it->second;
  }
  return out;
}

TEST(WriteCategoryIndex, PagesLinesAndExclusion) {
  const std::string list =
      "--------a-21----\r\n"
      "INT 21 - category a\r\n"
      "--------A-M00400017-\r\n"
      "   MEM 0040h:0017h {x}\r\n"    // non-interrupt: the whole escaped line, blanks kept
      "--------L-22----\r\n"          // L has no page
      "INT 22 - category L\r\n"
      "--------A-23----\r\n"
      "\r\n";                         // empty first line: left off
  struct Case { const char* excluded; } cases[] = {{""}, {"a"}, {"aA"}, {"! a b"}};
  for (const auto& c : cases) {
    Indexed f(list, c.excluded);
    f.WriteCategoryIndex();
    // Order: 61I21 (T0000), 4CI22 (T0001), 41I23 (T0002), 41M00400017 (T0003).
    EXPECT_BYTES(f.HelpBytes(), CategoryPages({{"ct_AA", " {   MEM 0040h\xF7" "0017h \xF3x\xF2:T0003}\r\n"},
                                          {"ct_a", " {INT 21h:T0000} - category a\r\n"}},
                                         c.excluded))
        << c.excluded;
  }
}

TEST(WriteCategoryIndex, ConsoleShowsTheLetterOfEachPage) {
  Indexed f("--------D-21----\r\nx\r\n--------D-22----\r\ny\r\n", "AaBbCcDdEeFfGgHhIiJjKklMmNnOPpQRrSsTtUuVvWXx");
  f.WriteCategoryIndex();
  EXPECT_BYTES(f.HelpBytes(), ".include categor.inc\r\n.topic ct_y\r\n\r\n");
  EXPECT_BYTES(f.Console(), "Creating categories\r\ny 0%  \ry 50%  \r\r\nDone.\r\n");
}

TEST(WriteCategoryIndex, LongLinkTextIsCut) {
  Indexed f("--------B-M00400017-\r\n" + std::string(250, 'w') + "\r\n");
  f.WriteCategoryIndex();
  std::string want_line = " {" + std::string(250, 'w') + ":T0";  // 255 characters, no closing brace
  EXPECT_BYTES(f.HelpBytes(), CategoryPages({{"ct_BB", want_line + "\r\n"}}));
}

std::string ClassLists(std::map<char, std::string> lines) {
  std::string out;
  const std::pair<char, const char*> lists[] = {
      {'T', "Tables"}, {'M', "MemMap"}, {'a', "Calls"}, {'P', "ports"}, {'R', "CMOS"}};
  for (const auto& [letter, name] : lists)
    out += ".topic " + std::string(name) + ", cl_" + letter + "\r\n\r\n" + lines[letter];
  return out;
}

TEST(WriteClassList, LinkTextRules) {
  Indexed f(
      "--------D-21----\r\n"
      "(Table 0001)\r\n"              // a table at its own line: the next one is used
      "Values for x:  \r\n"           // trailing blanks, then the escaped colon, go
      "Format of y::\r\n"             // of two colons only the last goes
      "y (Table 0002)\r\n"
      "--------D-22----\r\n"
      "\r\n"
      "z (Table 0003)\r\n"            // empty line before: the table line is used
      "(Table 0004)\r\n"
      "(Table 0005)\r\n"              // a second "(" line is used as it stands, and
                                      // this table takes the separator after it
      "--------D-23----\r\n"
      "(Table 0006)\r\n"
      "\r\n"                          // both lines empty: left off
      "--------K-P0060-\r\n"
      " \t \r\n"                      // blanks and tabs only: empty link text
      "--------B-M00400017-\r\n"
      "\tMEM 0040h:0017h - a:b:\r\n"
      "--------X-@F000E000-\r\n"
      "\r\n"                          // empty first line of a non-table: left off
      "--------C-R10---\r\n"
      "CMOS 10h - x\r\n");
  for (char c : {'T', 'M', 'a', 'P', 'R'}) f.WriteClassList(c);
  // Order: I21 I22 I23 (T0000-T0002), M (T0003), P (T0004), R (T0005),
  // tables 0001-0006 (T0006-T000B), a (T000C).
  EXPECT_BYTES(f.HelpBytes(), ClassLists({{'T', " {Values for x:T0006}\r\n"
                                           " {Format of y\xF7:T0007}\r\n"
                                           " {z (Table 0003):T0008}\r\n"
                                           " {(Table 0005):T0009}\r\n"
                                           " {--------D-23----:T000A}\r\n"},
                                     {'M', " {MEM 0040h\xF7" "0017h - a\xF7" "b:T0003}\r\n"},
                                     {'P', " {:T0004}\r\n"},
                                     {'R', " {CMOS 10h - x:T0005}\r\n"}}));
}

TEST(WriteClassList, ConsoleComesAfterTheFilesAreOpen) {
  Indexed f("--------D-21----\r\nx\r\n");
  f.WriteClassList('P');
  EXPECT_BYTES(f.Console(), "Creating ports list\r\n0%  \r\r\nDone.\r\n");
  EXPECT_BYTES(f.HelpBytes(), ".topic ports, cl_P\r\n\r\n");
}

}  // namespace
}  // namespace vecthelp
