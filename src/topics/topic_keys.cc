#include "topics/topic_keys.h"

namespace vecthelp {

String255 SeparatorKey(const String255& line) {
  String255 s = line;
  if (ColumnOrDash(s, 11) == '@') s.Set(11, 'a');
  String255 k = HexByte(ColumnOrDash(s, 9));
  unsigned char c = ColumnOrDash(s, 11);
  switch (c) {
    case 'M':
    case 'a':
    case 'm':
      k += SubStr(s, 11, 9);
      if (k.At(3) == 'm') k.Set(3, 'M');
      break;
    case 'P':
      k += SubStr(s, 11, ColumnOrDash(s, 16) == '-' ? 5 : 9);
      break;
    case 'R':
      k += SubStr(s, 11, 3);
      break;
    case 'S':
      k += "S";
      break;
    default: {
      k += "I";
      k += SubStr(s, 11, 2);
      bool ah = ColumnOrDash(s, 13) != '-';
      bool al = ColumnOrDash(s, 15) != '-';
      if (ah && al) {
        k += "AX";
        k += SubStr(s, 13, 4);
      } else {
        if (ah) {
          k += "AH";
          k += SubStr(s, 13, 2);
        }
        if (al) {
          k += "AL";
          k += SubStr(s, 15, 2);
        }
      }
      for (int column = 17; column <= s.Length(); ++column)
        if (s.At(column) != '-') k.Append(s.At(column));
    }
  }
  int dash = PosOf("-", k.View());
  if (dash) k.Truncate(dash - 1);
  return k;
}

int TableNumberLength(const String255& s, int first) {
  unsigned char fifth = s.At(first + 4);
  bool letter_or_digit = (fifth >= '0' && fifth <= '9') || (fifth >= 'A' && fifth <= 'Z') ||
                         (fifth >= 'a' && fifth <= 'z');
  return letter_or_digit ? 5 : 4;
}

}  // namespace vecthelp
