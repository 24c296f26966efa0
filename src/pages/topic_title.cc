/*
 * Builds a topic's title from its key: the third character picks the class, fixed positions after
 * it give the numbers, and interrupt keys are also searched for register names.
 */
#include "pages/topic_title.h"

#include "help/help_source.h"

namespace vecthelp {

const RegisterName RegisterTable[15] = {
    {"AX", 4}, {"AH", 2}, {"AL", 2}, {"BX", 4}, {"BH", 2}, {"BL", 2}, {"CX", 4}, {"CH", 2},
    {"CL", 2}, {"DX", 4}, {"DH", 2}, {"DL", 2}, {"SI", 4}, {"DI", 4}, {"BP", 4},
};

namespace {

// PosFrom(name, key, 3) for a register name of two letters.
int FindRegister(std::string_view key, const char* name) {
  // Starts just past the class letter; the result counts from 1, so 0 can mean not found.
  for (size_t i = 3; i + 1 < key.size(); ++i)
    if (key[i] == name[0] && key[i + 1] == name[1]) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

String255 TopicTitle(const String255& key) {
  // Built by appending into the one result: a title is made for every index
  // line and every topic.
  String255 title;
  std::string_view k = key.View();
  const char colon = static_cast<char>(kEscapedColon);
  switch (key.At(3)) {
    case 'I':
      title.Append("INT ").Append(SubView(k, 4, 2)).Append("h ");
      if (key.Length() > 5) {
        // Registers come out in table order, not key order, each from its first match. In a key
        // with "AH4C" at position 6, p is 6 and the two characters at 8 give " AH=4C".
        for (const RegisterName& r : RegisterTable) {
          int p = FindRegister(k, r.name);
          if (p) title.Append(" ").Append(r.name).Append("=").Append(SubView(k, p + 2, r.value_width));
        }
      }
      break;
    case 'M':
    case 'a':
      title.Append(key.At(3) == 'M' ? "MEM " : "CALL ").Append(SubView(k, 4, 4)).Append("h");
      title.Append(std::string_view(&colon, 1)).Append(SubView(k, 8, 4)).Append("h");
      break;
    case 'P':
      title.Append("PORT ").Append(SubView(k, 4, 4)).Append("h");
      if (key.Length() >= 8) title.Append(" - ").Append(SubView(k, 8, 4)).Append("h");
      break;
    case 'R':
      title.Append("CMOS ").Append(SubView(k, 4, 2)).Append("h");
      break;
    // Any other class letter gives an empty title.
    default:
      break;
  }
  return title;
}

}  // namespace vecthelp
