#include "page_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <string>

#include "test_util.h"

namespace helphtml {
namespace {

// Links resolve to "NAME.html" for the names here, to nothing for others.
LinkResolver Known(std::map<std::string, std::string> hrefs) {
  return [hrefs](std::string_view name, std::string& href) {
    auto it = hrefs.find(std::string(name));
    if (it == hrefs.end()) return false;
    href = it->second;
    return true;
  };
}

struct LineCase {
  const char* name;
  std::string line;  // help source bytes
  std::string html;
  long missing;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class HtmlLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(HtmlLineTest, Renders) {
  std::string out;
  long missing = 0;
  AppendHtmlLine(out, GetParam().line,
                 Known({{"T0007", "T0007.html"}, {"T0012_2", "T0012.html#p2"},
                        {"i21", "../00/i21.html"}, {"i4C", ""}}),
                 missing);
  EXPECT_EQ(out, GetParam().html);
  EXPECT_EQ(missing, GetParam().missing);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HtmlLineTest,
    ::testing::Values(
        LineCase{"PlainTextKeepsItsBlanks", "         AH = 4Ch\tx", "         AH = 4Ch\tx", 0},
        // List text's braces and colon stand in the file as 0xF3, 0xF2, 0xF7.
        LineCase{"Escapes", " Return\xF7 \xF3" "AL\xF2 = code", " Return: {AL} = code", 0},
        LineCase{"CodePage437", " \xDA\xC4\xBF \xB3 \x82t\xE9 \xE1 \xF8 \xFB \xFF",
                 " \u250C\u2500\u2510 \u2502 \u00E9t\u0398 \u00DF \u00B0 \u221A \u00A0", 0},
        LineCase{"ControlBytesAsTheirSymbols", std::string(" \x01\x1B\x7F\0", 5),
                 " \u263A\u2190\u2302 ", 0},
        LineCase{"HtmlSpecials", " if a<b && c>d \"q\" 'x'",
                 " if a&lt;b &amp;&amp; c&gt;d &quot;q&quot; 'x'", 0},
        LineCase{"Link", " See: {AH=4Ch:T0007},INT 7E", " See: <a href=\"T0007.html\">AH=4Ch</a>,INT 7E",
                 0},
        LineCase{"LinkToAPart", "{more:T0012_2}", "<a href=\"T0012.html#p2\">more</a>", 0},
        LineCase{"LinkTextEscaped", " {MEM 0040h\xF7" "0017h <b>:i21}",
                 " <a href=\"../00/i21.html\">MEM 0040h:0017h &lt;b&gt;</a>", 0},
        // The text ends at the last colon: a colon of the text is its own.
        LineCase{"TextWithAColon", "{a:b:T0007}", "<a href=\"T0007.html\">a:b</a>", 0},
        LineCase{"EmptyLinkText", ",{:T0007}", ",<a href=\"T0007.html\"></a>", 0},
        LineCase{"MissingTopicsAreText", " {#0999:T0999} and {x:T0998}",
                 " <span class=\"missing\" title=\"no topic T0999\">#0999</span> and "
                 "<span class=\"missing\" title=\"no topic T0998\">x</span>",
                 2},
        LineCase{"MissingNameEscapedInItsAttribute", "{x:a\"b<c}",
                 "<span class=\"missing\" title=\"no topic a&quot;b&lt;c\">x</span>", 1},
        LineCase{"ColourMark", "{INT 21h:Color_2} rest", "<strong>INT 21h</strong> rest", 0},
        // Braces that are no link stay as they are.
        LineCase{"BracesWithoutTarget", " {none} {", " {none} {", 0},
        LineCase{"OpenBraceBeforeALink", "{a{b:T0007}}", "{a<a href=\"T0007.html\">b</a>}", 0},
        LineCase{"CloseBraceAlone", "} {x:T0007}", "} <a href=\"T0007.html\">x</a>", 0},
        // Of a run of "{", the last before the "}" opens the link.
        LineCase{"RunOfOpenBraces", "{{{x:T0007}}} {{", "{{<a href=\"T0007.html\">x</a>}} {{", 0},
        // A topic that is there but shows nothing: the link's text alone.
        LineCase{"LinkToAnEmptyPage", " {4B:T0007} {4C:i4C}", " <a href=\"T0007.html\">4B</a> 4C", 0}),
    testing::CaseName());

// Every byte from 0x80 on is the character that the system's own code page
// 437 converter gives, except the three escape bytes.
TEST(CharacterOf, HighBytesAgreeWithTheSystemsCodePage437) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter in this C library";
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* in_p = in;
    char* out_p = out;
    size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1)) << b;
    std::string expected(out, sizeof out - out_left);
    if (b == 0xF3) expected = "{";
    if (b == 0xF2) expected = "}";
    if (b == 0xF7) expected = ":";
    EXPECT_EQ(std::string(CharacterOf(static_cast<unsigned char>(b))), expected) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(CharacterOf, PrintableAsciiIsItself) {
  for (int b = 0x20; b < 0x7F; ++b)
    EXPECT_EQ(CharacterOf(static_cast<unsigned char>(b)), std::string(1, static_cast<char>(b)));
}

TEST(TitleOfLine, OnlyAWholeLineColourMark) {
  std::string_view title;
  ASSERT_TRUE(TitleOfLine("{INT 21h  AH=4C:Color_2}", title));
  EXPECT_EQ(title, "INT 21h  AH=4C");
  EXPECT_FALSE(TitleOfLine(" {INT 21h:Color_2}", title));
  EXPECT_FALSE(TitleOfLine("{INT 21h:Color_2} x", title));
  EXPECT_FALSE(TitleOfLine("{INT 21h:T0007}", title));
  EXPECT_FALSE(TitleOfLine("{INT 21h:Color_}", title));
}

TEST(PlainLine, LinksBecomeTheirTextAndBlanksRunTogether) {
  EXPECT_EQ(PlainLine("  INT 21 -\t{AH=4Ch:T0007}  x\xF7  "), "INT 21 - AH=4Ch x\xF7");
  EXPECT_EQ(PlainLine(" \t "), "");
}

TEST(AppendScriptText, AsciiWithEscapes) {
  std::string out;
  AppendScriptText(out, "a\"b\\c\xF7\xC4\t\x01<");
  EXPECT_EQ(out, "a\\\"b\\\\c:\\u2500\\u0009\\u263a<");
}

}  // namespace
}  // namespace helphtml
