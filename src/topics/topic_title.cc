#include "topics/topic_title.h"

#include <cstdint>

#include "help/help_source.h"

namespace vecthelp {

const RegisterName RegisterTable[15] = {
    {"AX", 4}, {"AH", 2}, {"AL", 2}, {"BX", 4}, {"BH", 2}, {"BL", 2}, {"CX", 4}, {"CH", 2},
    {"CL", 2}, {"DX", 4}, {"DH", 2}, {"DL", 2}, {"SI", 4}, {"DI", 4}, {"BP", 4},
};

namespace {

// The place in RegisterTable of every pair of capital letters that names a
// register, -1 for any other pair.
struct RegisterLookup {
  int8_t place[26][26];
  RegisterLookup() {
    for (auto& row : place)
      for (int8_t& p : row) p = -1;
    for (int r = 0; r < 15; ++r)
      place[RegisterTable[r].name[0] - 'A'][RegisterTable[r].name[1] - 'A'] = static_cast<int8_t>(r);
  }
  int Of(char a, char b) const {
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return -1;
    return place[a - 'A'][b - 'A'];
  }
};

// For each register of RegisterTable, PosFrom(name, key, 3): the position of
// its first occurrence after position 3, or 0. One scan of the key finds all.
void FindRegisters(std::string_view key, int (&position)[15]) {
  static const RegisterLookup lookup;
  for (int& p : position) p = 0;
  for (size_t i = 3; i + 1 < key.size(); ++i) {
    int r = lookup.Of(key[i], key[i + 1]);
    if (r >= 0 && position[r] == 0) position[r] = static_cast<int>(i) + 1;
  }
}

// Appends bytes of the key to title, each as list text is escaped: a
// separator line's braces and colons never act as mark-up, and its CR or LF
// bytes make no line end.
String255& AppendKeyBytes(String255& title, std::string_view bytes) {
  const int from = title.Length();
  title.Append(bytes);
  unsigned char* b = title.MutableBytes();
  for (int i = from; i < title.Length(); ++i) b[i] = EscapedListByte(b[i]);
  return title;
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
      AppendKeyBytes(title.Append("INT "), SubView(k, 4, 2)).Append("h ");
      if (key.Length() > 5) {
        int position[15];
        FindRegisters(k, position);
        for (int r = 0; r < 15; ++r) {
          if (!position[r]) continue;
          const RegisterName& name = RegisterTable[r];
          AppendKeyBytes(title.Append(" ").Append(name.name).Append("="),
                         SubView(k, position[r] + 2, name.value_width));
        }
      }
      break;
    case 'M':
    case 'a':
      AppendKeyBytes(title.Append(key.At(3) == 'M' ? "MEM " : "CALL "), SubView(k, 4, 4))
          .Append("h");
      AppendKeyBytes(title.Append(std::string_view(&colon, 1)), SubView(k, 8, 4)).Append("h");
      break;
    case 'P':
      AppendKeyBytes(title.Append("PORT "), SubView(k, 4, 4)).Append("h");
      if (key.Length() >= 8) AppendKeyBytes(title.Append(" - "), SubView(k, 8, 4)).Append("h");
      break;
    case 'R':
      AppendKeyBytes(title.Append("CMOS "), SubView(k, 4, 2)).Append("h");
      break;
    default:
      break;
  }
  return title;
}

}  // namespace vecthelp
