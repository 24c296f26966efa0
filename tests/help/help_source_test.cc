#include "help/help_source.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

TEST(EscapeListText, BracesColonsAndTabs) {
  EXPECT_EQ(EscapeListText("{a}:b\tc").Str(), "\xF3" "a\xF2\xF7" "b   c");
  EXPECT_EQ(EscapeListText("").Str(), "");
  EXPECT_EQ(EscapeListText("\x82\xB3").Str(), "\x82\xB3");
}

// A CR or LF that ended no line of the list (a lone LF in a CR LF list, a CR
// in a LF list) is a blank, one byte for one, so the tab stops after it stay.
TEST(EscapeListText, LineEndBytesAreBlanks) {
  EXPECT_EQ(EscapeListText("a\nb\rc\td").Str(), "a b c   d");
  EXPECT_EQ(EscapeListText("\r\n{\n}").Str(), "  \xF3 \xF2");
  // Long enough for the sixteen-byte blocks.
  EXPECT_EQ(EscapeListText(std::string(20, '\n') + "x\r" + std::string(20, 'y')).Str(),
            std::string(20, ' ') + "x " + std::string(20, 'y'));
  EXPECT_EQ(BlankLineEnds(String255("44I21AH\n4{\r")).Str(), "44I21AH 4{ ");
}

TEST(EscapeListText, EqualsTheReplacementsFollowedByTabExpansion) {
  // Random lines of braces, colons, tabs, blanks and high bytes, up to 255
  // characters: the one-pass escape must give what the helpers give in turn.
  // The second alphabet gives long runs of plain text between the escapes.
  const std::string alphabets[] = {"{}:\t\t ab\xF7\xB3\r\n",
                                   "{}:\t abcdefghijklmnopqrstuvwxyz0123456789\xFF\x80;|z"};
  unsigned x = 7;
  for (int round = 0; round < 6000; ++round) {
    const std::string& alphabet = alphabets[round % 2];
    std::string text;
    int length = static_cast<int>((x = x * 1103515245u + 12345u) >> 16) % 256;
    for (int i = 0; i < length; ++i)
      text += alphabet[((x = x * 1103515245u + 12345u) >> 16) % alphabet.size()];
    String255 s(text);
    String255 want = ExpandTabs(
        ReplaceChar('\n', ' ', ReplaceChar('\r', ' ', ReplaceChar(':', 0xF7, ReplaceChar('}', 0xF2, ReplaceChar('{', 0xF3, s))))),
        8);
    ASSERT_EQ(EscapeListText(s).Str(), want.Str()) << testing::Visible(text);
    // Read past its end, over bytes that would be escaped, tabs among them:
    // the same escape.
    const std::string followed = text + "\t{}:\r\n\t\t{{}}::\t\r\n\t";
    unsigned char out[String255::kCapacity];
    const int n = EscapeListTextInto(std::string_view(followed).substr(0, text.size()), out, followed.size());
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)), want.Str())
        << testing::Visible(text);
  }
}

TEST(EscapeListText, ShortLinesReadManyBytesPastTheirEnd) {
  // Lines of every length up to 70, after a tab or not, with the bytes that
  // are escaped at every block edge, a tab inside some of them, and the
  // bytes past the line (which the escape reads, 64 of them and more)
  // escaped bytes and tabs: the same escape as the helpers give in turn.
  for (int length = 0; length <= 70; ++length) {
    for (int variant = 0; variant < 4; ++variant) {
      std::string text = variant & 1 ? "\t" : "";
      for (int i = 0; i < length; ++i) text += "ab{:}c\rd\nefghij:k"[(i * 7 + variant) % 17];
      if (variant & 2 && length > 10) text[text.size() / 2] = '\t';
      const String255 want = ExpandTabs(
          ReplaceChar('\n', ' ', ReplaceChar('\r', ' ', ReplaceChar(':', 0xF7, ReplaceChar('}', 0xF2,
                                                                       ReplaceChar('{', 0xF3, String255(text)))))),
          8);
      const std::string followed = text + "\r\n" + std::string(70, '\t') + "{}:";
      unsigned char out[String255::kCapacity];
      const int n = EscapeListTextInto(std::string_view(followed).substr(0, text.size()), out, followed.size());
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)), want.Str())
          << testing::Visible(text);
    }
  }
}

// Writes steps of a page group: each step counts one line when its flag is set.
std::string Paged(const std::vector<bool>& counted_steps) {
  TempDir dir;
  TextFile f;
  OpenCreate(f, dir.File("out"));
  PageGroup page(f, "i21");
  int n = 0;
  for (bool counted : counted_steps) {
    page.BeforeStep();
    if (counted) page.WriteCounted("L" + std::to_string(++n));
  }
  Close(f);
  return ReadFileBytes(dir.File("out"));
}

std::string Lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "L" + std::to_string(i) + "\r\n";
  return out;
}

TEST(PageGroup, BreaksAtTheFirstStepAfter251CountedLines) {
  // Exactly 251 counted lines from the last step: no break.
  EXPECT_EQ(Paged(std::vector<bool>(251, true)), Lines(1, 251));
  // One more step, even one that writes nothing, starts page 1.
  std::vector<bool> steps(251, true);
  steps.push_back(false);
  EXPECT_EQ(Paged(steps), Lines(1, 251) + "{Next...:i21_1}\r\n.topic i21_1\r\n{Previous...:i21}\r\n");
  // Steps that write nothing do not count.
  std::vector<bool> sparse;
  for (int i = 0; i < 251; ++i) {
    sparse.push_back(false);
    sparse.push_back(true);
  }
  EXPECT_EQ(Paged(sparse), Lines(1, 251));
}

TEST(PageGroup, LaterPagesLinkBackToTheOneBefore) {
  std::string out = Paged(std::vector<bool>(251 * 10 + 1, true));
  EXPECT_NE(out.find("{Next...:i21_10}\r\n.topic i21_10\r\n{Previous...:i21_9}\r\nL2511\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("L251\r\n{Next...:i21_1}\r\n.topic i21_1\r\n{Previous...:i21}\r\nL252\r\n"),
            std::string::npos);
  EXPECT_EQ(out.find("i21_0"), std::string::npos);
  EXPECT_EQ(out.find("i21_11"), std::string::npos);
}

}  // namespace
}  // namespace vecthelp
