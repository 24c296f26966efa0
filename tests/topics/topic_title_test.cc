#include "topics/topic_title.h"

#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) EXPECT_EQ(TopicTitle(c.key).Str(), c.title) << c.key;
}

}  // namespace
}  // namespace vecthelp
