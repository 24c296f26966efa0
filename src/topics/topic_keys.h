// Topic keys from separator lines. A separator line of the interrupt list
// ("--------", a category letter in column 9, a class code from column 11 on)
// gives the key that sorts, names and selects its entry: the category letter's
// code as two hex digits, the class letter and the class's numbers.
#pragma once

#include "text/string255.h"

namespace vecthelp {

// The key of a separator line whose columns 1-8 are dashes and whose column 11
// is not '-'. A column the line does not reach counts as a dash.
String255 SeparatorKey(const String255& line);

// The character at 1-based column of line, or '-' past its end.
inline unsigned char ColumnOrDash(const String255& line, int column) {
  return column <= line.Length() ? line.At(column) : '-';
}

// How many characters the table number that begins at 1-based position first
// of s has: four, and five when the fifth is an ASCII letter or digit. The
// later lists number their tables with five ("(Table C0001)", "#01234"); in
// the earlier ones a number of four is never followed by a letter or digit,
// so they read as they always did. The index pass, the "#" reference items
// and the table references of entry text all read a number by this one rule.
int TableNumberLength(std::string_view s, int first);
inline int TableNumberLength(const String255& s, int first) { return TableNumberLength(s.View(), first); }

}  // namespace vecthelp
