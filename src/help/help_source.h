// The help source that every writing pass appends to: the escaping of text
// copied from the interrupt list, the writing of one line, and the paging of
// long pages into numbered continuation topics (base, base_1, base_2, ...).
#pragma once

#include <initializer_list>

#include <string>
#include <string_view>

#include "text/string255.h"
#include "text/text_file.h"

namespace vecthelp {

// More counted lines than this on a page start a continuation page.
constexpr int PageLineLimit = 250;

// The bytes that stand for list text's braces and colons in the help source,
// so that they never act as mark-up.
constexpr unsigned char kEscapedOpenBrace = 0xF3;
constexpr unsigned char kEscapedCloseBrace = 0xF2;
constexpr unsigned char kEscapedColon = 0xF7;

// The first byte of a help source's first line: the "." of a ".include" or
// ".topic" line, or the ";" of a comment. A file whose first non-empty line
// begins otherwise is no help source, and no run empties it.
constexpr std::string_view kHelpSourceLineHeads = ".;";

// The byte that stands in the help source for byte c of the list: "{" ->
// 0xF3, "}" -> 0xF2, ":" -> 0xF7, and a CR or LF (one that ended no line of
// the list, so that it would make a line end of its own in the help source)
// -> a blank; any other byte is itself.
constexpr unsigned char EscapedListByte(unsigned char c) {
  switch (c) {
    case '{': return kEscapedOpenBrace;
    case '}': return kEscapedCloseBrace;
    case ':': return kEscapedColon;
    case '\r':
    case '\n': return ' ';
    default: return c;
  }
}

// text with every CR and LF made a blank: a key line holds the key as it is,
// but no line end of its own.
String255 BlankLineEnds(const String255& text);

// Every byte as EscapedListByte gives it, then tabs expanded to stops of 8.
// One byte for one byte: the columns are those of the list line.
String255 EscapeListText(const String255& text);
// The same, written to out (room for 255 bytes); gives the length. readable:
// how many bytes from text's first on may be read (text.size() or more); the
// more there are, the fewer of its last bytes are copied before they are
// read many at a time.
int EscapeListTextInto(std::string_view text, unsigned char* out, size_t readable = 0);

// Writes one line (CR LF) and ends the run when the write fails.
void WriteHelpLine(TextFile& file, std::string_view text);
// Writes one line made of the pieces, in turn, and ends the run when the
// write fails.
void WriteHelpLineOf(TextFile& file, std::initializer_list<std::string_view> pieces);
inline void WriteHelpLine(TextFile& file, const String255& text) {
  WriteHelpLine(file, text.View());
}
inline void WriteHelpLine(TextFile& file, const char* text) {
  WriteHelpLine(file, std::string_view(text));
}
inline void WriteHelpLine(TextFile& file, const std::string& text) {
  WriteHelpLine(file, std::string_view(text));
}

// The three lines that end page page - 1 and begin continuation page page.
void WritePageBreak(TextFile& file, std::string_view base, int page);

// The line count and page number of one page group.
class PageGroup {
 public:
  PageGroup(TextFile& file, std::string base) : file_(file), base_(std::move(base)) {}
  // The test before each step of a writer: breaks the page when it holds more
  // than PageLineLimit counted lines.
  void BeforeStep() {
    if (line_count_ > PageLineLimit) BreakPage();
  }
  // Writes a counted line.
  void WriteCounted(std::string_view text);
  // Counts a line the caller has written itself.
  void CountWritten() { ++line_count_; }
  void WriteCounted(const String255& text) { WriteCounted(text.View()); }
  void WriteCounted(const std::string& text) { WriteCounted(std::string_view(text)); }

 private:
  void BreakPage();
  TextFile& file_;
  std::string base_;
  int line_count_ = 0;
  int page_ = 0;
};

}  // namespace vecthelp
