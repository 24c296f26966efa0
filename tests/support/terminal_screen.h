// A small model of the screen a terminal draws from console bytes: text
// overwrites the cells from the cursor on, CR returns to the first column, LF
// moves down a line (lines are as long and as many as needed). It keeps every
// change of a cell in order, so two byte streams can be compared by the
// sequence of screens they pass through, not only by the last.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vecthelp::testing {

struct ScreenChange {
  size_t row;
  size_t column;
  char shown;  // what the cell shows after the change
  bool operator==(const ScreenChange&) const = default;
};

class TerminalScreen {
 public:
  void Draw(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        if (++row_ == rows_.size()) rows_.emplace_back();
      } else {
        std::string& line = rows_[row_];
        if (line.size() <= column_) line.resize(column_ + 1, ' ');
        if (line[column_] != c) {  // a blank over a blank changes nothing
          line[column_] = c;
          changes_.push_back({row_, column_, c});
        }
        ++column_;
      }
    }
  }
  // The screen: its lines without trailing blanks, each ended by a line feed.
  std::string Text() const {
    std::string out;
    for (const std::string& line : rows_) {
      size_t end = line.find_last_not_of(' ');
      out.append(line, 0, end == std::string::npos ? 0 : end + 1);
      out += '\n';
    }
    return out;
  }
  size_t Row() const { return row_; }
  size_t Column() const { return column_; }
  // Every cell change so far, in order: the screen's distinct states.
  const std::vector<ScreenChange>& Changes() const { return changes_; }

 private:
  std::vector<std::string> rows_{std::string()};
  size_t row_ = 0;
  size_t column_ = 0;
  std::vector<ScreenChange> changes_;
};

inline TerminalScreen ScreenOf(std::string_view bytes) {
  TerminalScreen screen;
  screen.Draw(bytes);
  return screen;
}

}  // namespace vecthelp::testing
