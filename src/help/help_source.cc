#include "help/help_source.h"

#include <cstring>

#include "run/run_end.h"

namespace vecthelp {

namespace {

// Every byte as the help source shows it: itself, or the escape of a brace or
// a colon.
struct EscapeTable {
  unsigned char to[256];
  EscapeTable() {
    for (int c = 0; c < 256; ++c) to[c] = static_cast<unsigned char>(c);
    to[static_cast<unsigned char>('{')] = kEscapedOpenBrace;
    to[static_cast<unsigned char>('}')] = kEscapedCloseBrace;
    to[static_cast<unsigned char>(':')] = kEscapedColon;
  }
};

}  // namespace

String255 EscapeListText(const String255& text) {
  // The replacements and the tab expansion of ExpandTabs (stops of 8) in one
  // pass: each replacement is one byte for one byte, so the columns agree.
  String255 out;
  unsigned char* o = out.MutableBytes();
  static const EscapeTable table;
  int column = 0;
  const unsigned char* in = text.Bytes();
  const int length = text.Length();
  const unsigned char* p = in;
  const unsigned char* end = in + length;
  while (p < end) {
    // The run of characters up to the next tab, escaped byte for byte; the
    // expansion ends where the result reaches 255 characters.
    const auto* tab = static_cast<const unsigned char*>(std::memchr(p, '\t', end - p));
    if (!tab) tab = end;
    int run = static_cast<int>(tab - p);
    int room = 255 - column;
    if (run >= room) {
      for (int i = 0; i < room; ++i) o[column + i] = table.to[p[i]];
      column = 255;
      break;
    }
    for (int i = 0; i < run; ++i) o[column + i] = table.to[p[i]];
    column += run;
    p = tab;
    if (p == end) break;
    int stop = (column / 8 + 1) * 8;  // the next tab stop after column
    if (stop >= 256) break;
    while (column < stop) o[column++] = ' ';
    ++p;
  }
  out.SetLength(column);
  return out;
}

void WriteHelpLine(TextFile& file, std::string_view text) {
  WriteLine(file, text);
  CheckIo(file);
}

void WritePageBreak(TextFile& file, std::string_view base, int page) {
  std::string name(base);
  std::string number = std::to_string(page);
  WriteHelpLine(file, "{Next...:" + name + "_" + number + "}");
  WriteHelpLine(file, ".topic " + name + "_" + number);
  if (page == 1)
    WriteHelpLine(file, "{Previous...:" + name + "}");
  else
    WriteHelpLine(file, "{Previous...:" + name + "_" + std::to_string(page - 1) + "}");
}

void PageGroup::BreakPage() {
  ++page_;
  line_count_ = 0;
  WritePageBreak(file_, base_, page_);
}

void PageGroup::WriteCounted(std::string_view text) {
  WriteHelpLine(file_, text);
  ++line_count_;
}

}  // namespace vecthelp
