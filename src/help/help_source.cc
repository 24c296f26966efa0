#include "help/help_source.h"

#include "run/run_end.h"

namespace vecthelp {

String255 EscapeListText(const String255& text) {
  String255 s = ReplaceChar('{', kEscapedOpenBrace, text);
  s = ReplaceChar('}', kEscapedCloseBrace, s);
  s = ReplaceChar(':', kEscapedColon, s);
  return ExpandTabs(s, 8);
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

void PageGroup::BeforeStep() {
  if (line_count_ <= PageLineLimit) return;
  ++page_;
  line_count_ = 0;
  WritePageBreak(file_, base_, page_);
}

void PageGroup::WriteCounted(std::string_view text) {
  WriteHelpLine(file_, text);
  ++line_count_;
}

}  // namespace vecthelp
