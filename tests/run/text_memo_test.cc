#include "run/text_memo.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace vecthelp {
namespace {

TEST(TextMemo, FindsWhatWasStoredAndNothingElse) {
  TextMemo memo;
  EXPECT_EQ(memo.Find("  T0001"), nullptr);  // empty
  memo.Store("  T0001", 7);
  memo.Store("", -1);  // the empty text is a text like any other
  memo.Store("  T000", 3);
  ASSERT_NE(memo.Find("  T0001"), nullptr);
  EXPECT_EQ(*memo.Find("  T0001"), 7);
  ASSERT_NE(memo.Find(""), nullptr);
  EXPECT_EQ(*memo.Find(""), -1);
  EXPECT_EQ(*memo.Find("  T000"), 3);
  EXPECT_EQ(memo.Find("  T00010"), nullptr);  // longer
  EXPECT_EQ(memo.Find("  T0002"), nullptr);   // same length, other bytes
}

TEST(TextMemo, KeepsEveryAnswerThroughGrowth) {
  // Many texts of every length up to 255, with high bytes, against a map.
  TextMemo memo;
  std::map<std::string, int> want;
  unsigned x = 11;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    std::string text(static_cast<size_t>((x >> 16) % 256), 'a');
    for (char& c : text) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    text += std::to_string(i);
    text.resize(text.size() > 255 ? 255 : text.size());
    if (want.count(text)) continue;
    want[text] = i;
    memo.Store(text, i);
  }
  EXPECT_EQ(memo.Count(), want.size());
  for (const auto& [text, answer] : want) {
    const int* found = memo.Find(text);
    ASSERT_NE(found, nullptr) << text.size();
    ASSERT_EQ(*found, answer);
  }
}

}  // namespace
}  // namespace vecthelp
