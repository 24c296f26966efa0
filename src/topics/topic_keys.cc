/*
 * Turns a separator line into its topic key by picking fixed columns according to the class code
 * in column 11. For example, "--------V-101130---" gives "56", then "I10", then "AX1130", since
 * both column 13 and column 15 are filled. Short lines need no check of their own, as missing
 * columns read as dashes.
 */
#include "topics/topic_keys.h"

namespace vecthelp {

String255 SeparatorKey(const String255& line) {
  // Made in the one key from views of the line: the index pass makes one for
  // every entry.
  const std::string_view v = line.View();
  // A far call's "@" in column 11 is taken as "a".
  const bool far_call = ColumnOrDash(line, 11) == '@';
  String255 k = HexByte(ColumnOrDash(line, 9));
  const unsigned char c = far_call ? 'a' : ColumnOrDash(line, 11);
  switch (c) {
    case 'M':
    case 'a':
    case 'm':
      if (far_call) {
        k.Append('a').Append(SubView(v, 12, 8));
      } else {
        k.Append(SubView(v, 11, 9));
      }
      // Character 3 is the class letter, after the two hex digits; a far call's "a" stays as it
      // is.
      if (k.At(3) == 'm') k.Set(3, 'M');
      break;
    case 'P':
      k.Append(SubView(v, 11, ColumnOrDash(line, 16) == '-' ? 5 : 9));
      break;
    case 'R':
      k.Append(SubView(v, 11, 3));
      break;
    case 'S':
      k.Append("S");
      break;
    default: {
      k.Append("I").Append(SubView(v, 11, 2));
      const bool ah = ColumnOrDash(line, 13) != '-';
      const bool al = ColumnOrDash(line, 15) != '-';
      if (ah && al) {
        k.Append("AX").Append(SubView(v, 13, 4));
      } else {
        if (ah) k.Append("AH").Append(SubView(v, 13, 2));
        if (al) k.Append("AL").Append(SubView(v, 15, 2));
      }
      // Dashes are dropped here, or the cut at the first dash below would lose what follows them.
      for (char ch : SubView(v, 17, String255::kCapacity))
        if (ch != '-') k.Append(static_cast<unsigned char>(ch));
    }
  }
  const size_t dash = k.View().find('-');
  if (dash != std::string_view::npos) k.Truncate(static_cast<int>(dash));
  return k;
}

// For "#01234" and first = 2 the fifth character is the "4" at position 6, so the answer is 5. A
// position outside s reads as 0 and gives 4.
int TableNumberLength(std::string_view s, int first) {
  const int at = first + 4;
  const unsigned char fifth = at >= 1 && at <= static_cast<int>(s.size()) ? static_cast<unsigned char>(s[at - 1]) : 0;
  bool letter_or_digit = (fifth >= '0' && fifth <= '9') || (fifth >= 'A' && fifth <= 'Z') ||
                         (fifth >= 'a' && fifth <= 'z');
  return letter_or_digit ? 5 : 4;
}

}  // namespace vecthelp
