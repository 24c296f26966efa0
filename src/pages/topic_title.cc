#include "pages/topic_title.h"

#include "help/help_source.h"

namespace vecthelp {

const RegisterName RegisterTable[15] = {
    {"AX", 4}, {"AH", 2}, {"AL", 2}, {"BX", 4}, {"BH", 2}, {"BL", 2}, {"CX", 4}, {"CH", 2},
    {"CL", 2}, {"DX", 4}, {"DH", 2}, {"DL", 2}, {"SI", 4}, {"DI", 4}, {"BP", 4},
};

String255 TopicTitle(const String255& key) {
  String255 title;
  const char colon = static_cast<char>(kEscapedColon);
  switch (key.At(3)) {
    case 'I':
      title = "INT " + SubStr(key, 4, 2) + "h ";
      if (key.Length() > 5) {
        for (const RegisterName& r : RegisterTable) {
          int p = PosFrom(r.name, key.View(), 3);
          if (p) title += " " + String255(r.name) + "=" + SubStr(key, p + 2, r.value_width);
        }
      }
      break;
    case 'M':
      title = "MEM " + SubStr(key, 4, 4) + "h" + std::string_view(&colon, 1) + SubStr(key, 8, 4) + "h";
      break;
    case 'a':
      title = "CALL " + SubStr(key, 4, 4) + "h" + std::string_view(&colon, 1) + SubStr(key, 8, 4) + "h";
      break;
    case 'P':
      title = "PORT " + SubStr(key, 4, 4) + "h";
      if (key.Length() >= 8) title += " - " + SubStr(key, 8, 4) + "h";
      break;
    case 'R':
      title = "CMOS " + SubStr(key, 4, 2) + "h";
      break;
    default:
      break;
  }
  return title;
}

}  // namespace vecthelp
