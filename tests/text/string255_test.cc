/*
 * Pins down how strings of at most 255 bytes behave at their edges: what is cut, how out-of-range
 * positions are taken, and what an empty text gives. Positions count from 1, and the searches give
 * 0 when nothing is found. Results go through S to be compared as std::string. InsertAt and
 * DeleteAt change the string they are given, so each of their cases starts from a fresh value.
 */
#include "text/string255.h"

#include <gtest/gtest.h>

#include <string>

namespace vecthelp {
namespace {

std::string S(const String255& s) { return s.Str(); }

TEST(String255, ConcatenationAndAssignmentCutAt255) {
  String255 a(std::string(200, 'a')), b(std::string(200, 'b'));
  // 200 + 200 bytes would make 400; the cut takes the end, so all of a stays and 55 bytes of b.
  String255 c = a + b;
  EXPECT_EQ(c.Length(), 255);
  EXPECT_EQ(S(c), std::string(200, 'a') + std::string(55, 'b'));
  EXPECT_EQ(String255(std::string(300, 'x')).Length(), 255);
}

TEST(String255, ComparesUnsignedBytesAndPrefixIsSmaller) {
  EXPECT_LT(CompareBytes("abc", "abd"), 0);
  EXPECT_LT(CompareBytes("ab", "abc"), 0);
  EXPECT_GT(CompareBytes("\xF0", "a"), 0);  // bytes from 128 up are large
  EXPECT_EQ(CompareBytes("", ""), 0);
  // As signed char, 0x80 would be -128 and sort before 'a' (97).
  EXPECT_TRUE(String255("a") < String255("\x80"));
}

TEST(String255, SubStr) {
  // An index below 1 counts as 1 and leaves the count whole: index 0 with count 2 still gives two
  // characters.
  struct Case { const char* s; int index, count; const char* want; } cases[] = {
      {"abc", 3, 10, "c"}, {"abc", 4, 1, ""}, {"abc", 0, 2, "ab"}, {"abc", -5, 1, "a"},
      {"abc", 2, -1, ""},  {"abc", 1, 3, "abc"}, {"", 1, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(SubStr(c.s, c.index, c.count)), c.want) << c.s << " " << c.index << " " << c.count;
}

TEST(String255, PosOf) {
  EXPECT_EQ(PosOf("", "abc"), 0);
  EXPECT_EQ(PosOf("bc", "abc"), 2);
  EXPECT_EQ(PosOf("abcd", "abc"), 0);
  EXPECT_EQ(PosOf("x", "abc"), 0);
  EXPECT_EQ(PosOf("a", "banana"), 2);
}

TEST(String255, BeginsWithAndFirstFoundAtAgreeWithPosOf) {
  const char* subs[] = {"", "I21", "21", "a", "aa", "abc", "--------"};
  const char* strings[] = {"", "44I21AH4C", "I21I21", "aaa", "xaa", "abcabc", "--------D-21", "ab"};
  for (const char* sub : subs)
    for (const char* s : strings) {
      // The two take their arguments in opposite order. An empty sub is at no position for PosOf,
      // so no string begins with it.
      EXPECT_EQ(BeginsWith(s, sub), PosOf(sub, s) == 1) << sub << " in " << s;
      // Only the first occurrence counts: "I21" also stands at 4 in "I21I21", but PosOf gives 1,
      // so at 4 the answer must be false.
      for (int at = 1; at <= 4; ++at)
        EXPECT_EQ(FirstFoundAt(sub, s, at), PosOf(sub, s) == at) << sub << " in " << s << " at " << at;
    }
}

TEST(String255, DeleteAt) {
  // Unlike SubStr, a start before the string uses up count: -1 with count 4 covers positions -1 to
  // 2, so only "ab" goes.
  struct Case { const char* s; int index, count; const char* want; } cases[] = {
      {"abcdef", 2, 2, "adef"}, {"abcdef", -1, 4, "cdef"}, {"abcdef", 5, 10, "abcd"},
      {"abcdef", 7, 1, "abcdef"}, {"abcdef", 2, 0, "abcdef"}, {"abcdef", 2, -3, "abcdef"},
      {"abcdef", 1, 6, ""},
  };
  for (const Case& c : cases) {
    String255 s(c.s);
    DeleteAt(s, c.index, c.count);
    EXPECT_EQ(S(s), c.want) << c.index << " " << c.count;
  }
}

TEST(String255, InsertAt) {
  String255 s("abc");
  InsertAt("X", s, 300);
  EXPECT_EQ(S(s), "abcX");
  s = "abc";
  InsertAt("X", s, -2);
  EXPECT_EQ(S(s), "Xabc");
  s = "abc";
  InsertAt("", s, 2);
  EXPECT_EQ(S(s), "abc");
  s = "abc";
  InsertAt("XY", s, 2);
  EXPECT_EQ(S(s), "aXYbc");
  // A full string loses its end first; a source that does not fit loses its end too.
  s = String255(std::string(255, 'a'));
  InsertAt("XY", s, 2);
  EXPECT_EQ(S(s), "aXY" + std::string(252, 'a'));
  s = String255(std::string(254, 'a'));
  // 253 bytes stay before the insertion, which leaves room for two: Z is cut and the old last 'a'
  // falls off.
  InsertAt("XYZ", s, 254);
  EXPECT_EQ(S(s), std::string(253, 'a') + "XY");
}

TEST(String255, HexDigits) {
  EXPECT_EQ(S(HexByte(65)), "41");
  // Only the low byte shows: 300 is 256 + 44, and 44 is 2C.
  EXPECT_EQ(S(HexByte(300)), "2C");
  EXPECT_EQ(S(HexByte(256)), "00");
  EXPECT_EQ(S(HexByte('a')), "61");
  EXPECT_EQ(S(HexWord(0)), "0000");
  EXPECT_EQ(S(HexWord(300)), "012C");
  EXPECT_EQ(S(HexWord(255)), "00FF");
  EXPECT_EQ(S(HexWord(65535)), "FFFF");
}

TEST(String255, TrimBlanks) {
  // The explicit length keeps the NULs inside the literal. NUL and 0xFF are trimmed like spaces, a
  // tab is not.
  EXPECT_EQ(S(TrimBlanks(std::string(" \0\xFF x y \xFF\0 ", 11))), "x y");
  EXPECT_EQ(S(TrimBlanks(std::string(" \0\xFF  ", 5))), "");
  EXPECT_EQ(S(TrimBlanks("\tx")), "\tx");
  EXPECT_EQ(S(TrimBlanks("x\t ")), "x\t");
}

TEST(String255, ExpandTabs) {
  EXPECT_EQ(S(ExpandTabs("", 8)), "");
  EXPECT_EQ(S(ExpandTabs("plain", 8)), "plain");
  EXPECT_EQ(S(ExpandTabs("\t", 8)), std::string(8, ' '));
  EXPECT_EQ(S(ExpandTabs("a\tb", 8)), "a" + std::string(7, ' ') + "b");
  EXPECT_EQ(S(ExpandTabs("12345678\tx", 8)).find('x'), 16u);  // position 17
  std::string s247(247, 'c'), s248(248, 'c');
  EXPECT_EQ(S(ExpandTabs(s247 + "\tx", 8)), s247 + " x");
  // From column 248 the tab would need eight spaces, reaching 256; the result ends before the tab
  // and the x is lost too.
  EXPECT_EQ(S(ExpandTabs(s248 + "\tx", 8)), s248);
  EXPECT_EQ(ExpandTabs(std::string(254, 'c') + "xyz", 8).Length(), 255);
}

TEST(String255, ReplaceChar) {
  EXPECT_EQ(S(ReplaceChar('{', '\xF3', "")), "");
  // The literal is split because "\xF7b" would read the b as another hex digit.
  EXPECT_EQ(S(ReplaceChar(':', '\xF7', "a:b:")), "a\xF7" "b\xF7");
}

TEST(String255, PosFrom) {
  std::string s = "AX=1234h BX=0";
  EXPECT_EQ(PosFrom("=", s, 0), 3);
  // The search starts after the given position, so passing the last hit finds the next one.
  EXPECT_EQ(PosFrom("=", s, 3), 12);
  EXPECT_EQ(PosFrom("=", s, 12), 0);
  EXPECT_EQ(PosFrom("=", s, static_cast<int>(s.size())), 0);
  EXPECT_EQ(PosFrom("", s, 4), 5);
  EXPECT_EQ(PosFrom("=", "", 0), 0);
  EXPECT_EQ(PosFrom("BX=0x", s, 0), 0);
}

TEST(String255, PosBackFrom) {
  EXPECT_EQ(PosBackFrom(",", "a,b,c", 5), 4);
  EXPECT_EQ(PosBackFrom(",", "a,b,c", 3), 2);
  EXPECT_EQ(PosBackFrom(",", "a,b,c", 1), 0);
  EXPECT_EQ(PosBackFrom(",", "a,b,c", 6), 0);  // from past the end
  EXPECT_EQ(PosBackFrom(",", "a,b,c", 0), 0);
  EXPECT_EQ(PosBackFrom("", "a,b,c", 3), 3);
  // "b,c" fills positions 3 to 5, so it is found from 5 but not from 4.
  EXPECT_EQ(PosBackFrom("b,c", "a,b,c", 4), 0);  // would end past from
  EXPECT_EQ(PosBackFrom("b,c", "a,b,c", 5), 3);
}

TEST(String255, QuotedText) {
  struct Case {
    const char* s;
    const char* quoted;
  } cases[] = {
      {"ab \"xyz\" cd", "xyz"},
      {"\"x\"\"y\"", "x"},       // the first pair only
      {"a\"\"b", ""},            // two quotes with nothing between
      {"a \"open", "open"},      // no closing quote: to the end
      {"abc\"", ""},             // the quote ends the text
      {"no quotes", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(QuotedText(c.s)), c.quoted) << c.s;
}

}  // namespace
}  // namespace vecthelp
