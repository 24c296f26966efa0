#include "topics/topic_keys.h"

#include <gtest/gtest.h>

namespace vecthelp {
namespace {

TEST(SeparatorKey, Examples) {
  struct Case { const char* line; const char* key; } cases[] = {
      {"--------D-21------------", "44I21"},
      {"--------D-214C----------", "44I21AH4C"},
      {"--------D-214B00--------", "44I21AX4B00"},
      {"--------D-2F--01--------", "44I2FAL01"},
      {"--------V-102F--BL10----", "56I10AH2FBL10"},
      {"--------B-M00400017-----", "42M00400017"},
      {"--------B-m00400017-----", "42M00400017"},
      {"--------X-@F000E000-----", "58aF000E000"},
      {"--------X-aF000E000-----", "58aF000E000"},
      {"--------K-P0060---------", "4BP0060"},
      {"--------K-P00600064-----", "4BP00600064"},
      {"--------C-R0E-----------", "43R0E"},
      {"--------S-S-------------", "53S"},
      {"--------B-M0040---------", "42M0040"},
      // Category codes in hexadecimal.
      {"--------!-21------------", "21I21"},
      {"--------a-21------------", "61I21"},
      // Register codes from column 17 on: every non-dash character, blanks and text included.
      {"--------D-21--01AX=1 xyz", "44I21AL01AX=1 xyz"},
      {"--------D-214C--DS-SI---", "44I21AH4CDSSI"},
      // A dash inside an AH or AL value ends the key there, register codes included.
      {"--------D-214---BL10----", "44I21AH4"},
      {"--------D-21--0-BL10----", "44I21AL0"},
      // Only columns 13 and 15 are tested for a value.
      {"--------D-21-C--BL10----", "44I21BL10"},
      // Lines shorter than the columns read count the missing ones as dashes.
      {"--------D-21", "44I21"},
      {"--------D-214C", "44I21AH4C"},
      {"--------D-214B0", "44I21AX4B0"},
      {"--------K-P0060", "4BP0060"},
      {"--------K-P00600", "4BP00600"},
      {"--------B-M004", "42M004"},
      {"--------C-R", "43R"},
      {"--------X-@", "58a"},
  };
  for (const Case& c : cases) EXPECT_EQ(SeparatorKey(c.line).Str(), c.key) << c.line;
}

TEST(SeparatorKey, KeepsTheLineItWasGiven) {
  String255 line("--------X-@F000E000-----");
  SeparatorKey(line);
  EXPECT_EQ(line.Str(), "--------X-@F000E000-----");
}

}  // namespace
}  // namespace vecthelp
