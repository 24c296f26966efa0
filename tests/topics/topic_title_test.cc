#include "topics/topic_title.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "topics/topic_index.h"

namespace vecthelp {
namespace {

TEST(TopicTitle, Examples) {
  struct Case { const char* key; const char* title; } cases[] = {
      {"44I21AH4B", "INT 21h  AH=4B"},
      {"44I21AH4BAL00", "INT 21h  AH=4B AL=00"},
      {"44I21AL01AH02", "INT 21h  AH=02 AL=01"},
      {"56I10AX4F00BX0101", "INT 10h  AX=4F00 BX=0101"},
      {"44I21", "INT 21h "},
      {"44I21ESxx", "INT 21h "},
      {"44I21AH4", "INT 21h  AH=4"},
      {"44I21AX4B00AH01", "INT 21h  AX=4B00 AH=01"},  // AX and AH both, AX first
      {"42M00400010", "MEM 0040h\xF7" "0010h"},
      {"41aF000E000", "CALL F000h\xF7" "E000h"},
      {"50P0060", "PORT 0060h"},
      {"50P00600064", "PORT 0060h - 0064h"},
      {"43R10", "CMOS 10h"},
      {"  T0123", ""},
      {"53S", ""},
      {"44I2FAX1600SIDIBP", "INT 2Fh  AX=1600 SI=DIBP DI=BP BP="},
      {"44I21AHAHAH", "INT 21h  AH=AH"},  // a name found twice gives one item
      {"44IAXAX", "INT AXh  AX=AX"},     // a name right after the class letter counts
      {"44I21aHAhBL7", "INT 21h  BL=7"},  // only capital pairs name registers
      // Bytes of the separator line come escaped as list text is: braces and
      // colons never act as mark-up, a CR or LF is a blank, one for one.
      {"44I21AX{}:}", "INT 21h  AX=\xF3\xF2\xF7\xF2"},
      {"44I{:AH}}", "INT \xF3\xF7h  AH=\xF2\xF2"},
      {"44I21AH\n4\rAL\r\n", "INT 21h  AH= 4 AL=  "},
      {"42M0040:017", "MEM 0040h\xF7\xF7" "017h"},
      {"41a{F00}E00", "CALL \xF3" "F00h\xF7\xF2" "E00h"},
      {"50P00:0{0}4", "PORT 00\xF7" "0h - \xF3" "0\xF2" "4h"},
      {"43R}\n", "CMOS \xF2 h"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::Visible(TopicTitle(c.key).Str()), testing::Visible(c.title)) << c.key;
}

TEST(TitleOf, TheTitlesAndKeyHeadsMadeOnceAreThoseOfTheRecordsAsTheyStandNow) {
  TopicIndex index;
  const char* keys[] = {"44I21AH4C", "42M0040:017", "  T0001", "50P0060006F", "44I10", "43R0A", "4I", ""};
  int32_t start = 0;
  for (const char* key : keys)
    ASSERT_EQ(AddTopic(index.topics, index.boundaries, key, String255(), start += 10),
              AddTopicResult::kStored);
  auto expect_titles = [&index] {
    for (int n = 0; n < index.topics.ItemCount(); ++n) {
      const TopicRecord& record = *index.topics.RecordAt(n);
      EXPECT_EQ(TitleOf(index, n).Str(), TopicTitle(record.Key.Value()).Str()) << n;
      EXPECT_EQ(std::string(KeyHeadOf(index, n)), std::string(record.Key.View().substr(0, 5))) << n;
      EXPECT_EQ(StartOf(index, n), record.Start) << n;
    }
  };
  expect_titles();  // none made yet
  MakeTitles(index);
  expect_titles();
  // A record added after: the titles made before no longer fit the order.
  ASSERT_EQ(AddTopic(index.topics, index.boundaries, "44I13AH02", String255(), 100),
            AddTopicResult::kStored);
  expect_titles();
}

}  // namespace
}  // namespace vecthelp
