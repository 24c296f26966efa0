// Readable titles of topic keys, such as 'INT 21h  AH=4B' or
// 'PORT 0060h - 0064h', made from the key alone. Tables and entries of other
// classes have an empty title. The bytes a title takes from the key (from its
// separator line) come as list text is escaped in the help source: braces and
// colons as 0xF3, 0xF2, 0xF7, a CR or LF as a blank; so a title is written as
// it is wherever it stands (a title line, a link's text).
#pragma once

#include "text/string255.h"

namespace vecthelp {

struct RegisterName {
  const char* name;  // two letters
  int value_width;   // characters taken as the register's value
};

// The registers an interrupt title shows, in the order it shows them.
extern const RegisterName RegisterTable[15];

String255 TopicTitle(const String255& key);

}  // namespace vecthelp
