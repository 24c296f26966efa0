#include "helpcheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <unordered_map>

namespace helpcheck {

namespace {

// The brace form of a title line carries this word where a link has its target.
constexpr std::string_view kTitleWord = "Color_2";
constexpr std::string_view kTopicHeader = ".topic";
constexpr std::string_view kIncludeHeader = ".include ";
constexpr std::string_view kNameSeparator = ", ";

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A line of the file without its line end, where it starts and how it ends.
struct Line {
  long number = 0;
  std::string_view text;
};

struct Link {
  long line = 0;
  int column = 0;
  std::string target;
  std::string text;  // what stands before the last ':'
};

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a link's text is "#" and a whole table number: four or five ASCII
// letters and digits.
bool IsTableReference(std::string_view text) {
  if ((text.size() != 5 && text.size() != 6) || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), IsLetterOrDigit);
}

class Checker {
 public:
  explicit Checker(Report& report) : report_(report) {}

  void Check(std::string_view bytes) {
    std::vector<Line> lines = SplitLines(bytes);
    for (const Line& line : lines) {
      if (line.text.empty()) continue;
      if (line.text[0] == ';') continue;  // comments: the key lines of entry topics
      if (IsTopicHeader(line.text)) {
        DefineTopic(line);
        continue;
      }
      if (BeginsWith(line.text, kIncludeHeader)) continue;
      ScanBraces(line);
    }
    for (const Link& link : links_) {
      if (defined_.count(link.target) == 0)
        Add({link.line, link.column, ProblemKind::kUndefinedTarget, link.target, 0});
    }
    CheckTableLinks(lines);
    std::stable_sort(report_.problems.begin(), report_.problems.end(),
                     [](const Finding& a, const Finding& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
  }

 private:
  void Add(Finding finding) { report_.problems.push_back(std::move(finding)); }

  // Splits at LF. Line ends are checked here, so the lines handed on carry
  // neither their CR LF nor a lone LF; a bare CR stays in the text it stands in.
  std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    long number = 0;
    size_t start = 0;
    while (start < bytes.size()) {
      ++number;
      size_t lf = bytes.find('\n', start);
      size_t end = lf == std::string_view::npos ? bytes.size() : lf;
      size_t text_end = end;
      if (lf != std::string_view::npos) {
        if (end > start && bytes[end - 1] == '\r')
          --text_end;
        else
          Add({number, 0, ProblemKind::kBareLineFeed, "", 0});
      } else {
        Add({number, 0, ProblemKind::kUnterminatedLastLine, "", 0});
        // A last line that ends in CR is only missing its LF: that CR is not
        // a second fault of its own.
        if (text_end > start && bytes[text_end - 1] == '\r') --text_end;
      }
      std::string_view text = bytes.substr(start, text_end - start);
      for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1))
        Add({number, static_cast<int>(cr + 1), ProblemKind::kBareCarriageReturn, "", 0});
      lines.push_back({number, text});
      start = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    return lines;
  }

  static bool IsTopicHeader(std::string_view text) {
    return text == kTopicHeader ||
           (BeginsWith(text, kTopicHeader) && text.size() > kTopicHeader.size() &&
            text[kTopicHeader.size()] == ' ');
  }

  // ".topic name" or ".topic name, second name": every name is defined.
  void DefineTopic(const Line& line) {
    ++report_.topics;
    size_t start = std::min(line.text.size(), kTopicHeader.size() + 1);
    for (;;) {
      size_t separator = line.text.find(kNameSeparator, start);
      size_t end = separator == std::string_view::npos ? line.text.size() : separator;
      DefineName(line, std::string(line.text.substr(start, end - start)),
                 static_cast<int>(start + 1));
      if (separator == std::string_view::npos) break;
      start = separator + kNameSeparator.size();
    }
  }

  void DefineName(const Line& line, std::string name, int column) {
    if (name.empty()) {
      Add({line.number, column, ProblemKind::kEmptyTopicName, "", 0});
      return;
    }
    auto [it, inserted] = defined_.emplace(name, line.number);
    if (!inserted) Add({line.number, column, ProblemKind::kDuplicateTopic, name, it->second});
  }

  // A link is '{' up to the next '}', split at the last ':' inside. List text
  // reaches the file with its braces and colons escaped, so any other brace is
  // a fault of the writer.
  void ScanBraces(const Line& line) {
    std::string_view text = line.text;
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{') {
        if (open != std::string_view::npos)
          Add({line.number, static_cast<int>(open + 1), ProblemKind::kUnclosedBrace, "", 0});
        open = i;
      } else if (text[i] == '}') {
        if (open == std::string_view::npos) {
          Add({line.number, static_cast<int>(i + 1), ProblemKind::kStrayBrace, "", 0});
          continue;
        }
        TakeLink(line, open, text.substr(open + 1, i - open - 1));
        open = std::string_view::npos;
      }
    }
    if (open != std::string_view::npos)
      Add({line.number, static_cast<int>(open + 1), ProblemKind::kUnclosedBrace, "", 0});
  }

  void TakeLink(const Line& line, size_t open, std::string_view inside) {
    int column = static_cast<int>(open + 1);
    size_t colon = inside.rfind(':');
    if (colon == std::string_view::npos) {
      Add({line.number, column, ProblemKind::kMissingTarget, std::string(inside), 0});
      return;
    }
    std::string_view target = inside.substr(colon + 1);
    if (target == kTitleWord) return;
    ++report_.links;
    links_.push_back({line.number, column, std::string(target), std::string(inside.substr(0, colon))});
  }

  // Links that land on a topic, but on the wrong one: a table reference must
  // lead to the topic of its table, and a table topic's closing link to an
  // entry topic. A target that no header defines is reported as undefined
  // only. A table reference cut short in the text lands on the table of the
  // cut number, cut the same way in its key, so it is seen by what follows it.

  // What a topic is, by the key line right after its header (";" + key + ":"
  // + offset): an entry or a table topic; index pages, class lists and
  // continuation pages have none. A table's key is "T" + its number; an
  // entry's begins with the two hex digits of its category.
  struct TopicKey {
    bool has_key = false;
    bool table = false;
    std::string number;  // of a table
  };

  void CheckTableLinks(const std::vector<Line>& lines) {
    std::unordered_map<std::string, TopicKey> keys;  // name -> key of its first header
    std::vector<const Line*> closing_lines;           // the last line of each table topic
    std::string group;        // the first name of the page group being read
    bool group_is_table = false;
    const Line* last_line = nullptr;  // the last line read of that group
    auto end_group = [&] {
      if (group_is_table && last_line != nullptr) closing_lines.push_back(last_line);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      if (!IsTopicHeader(line.text)) {
        last_line = &line;
        continue;
      }
      TopicKey key;
      if (i + 1 < lines.size() && BeginsWith(lines[i + 1].text, ";")) {
        std::string_view text = lines[i + 1].text.substr(1);
        text = text.substr(0, std::min(text.rfind(':'), text.size()));
        key.has_key = true;
        key.table = BeginsWith(text, "T");
        if (key.table) key.number = std::string(text.substr(1));
      }
      std::vector<std::string> names = HeaderNames(line.text);
      for (const std::string& name : names) keys.emplace(name, key);
      // A continuation page (first name + "_" + its number) goes on with the
      // group: a table topic ends on its last page.
      if (!IsContinuationOf(names.empty() ? "" : names[0], group)) {
        end_group();
        group = names.empty() ? "" : names[0];
        group_is_table = key.table;
      }
      last_line = nullptr;
    }
    end_group();

    for (const Link& link : links_) {
      if (!IsTableReference(link.text)) continue;
      std::string_view text = lines[static_cast<size_t>(link.line - 1)].text;
      size_t after = static_cast<size_t>(link.column) + link.text.size() + link.target.size() + 2;
      if (after < text.size() && IsLetterOrDigit(text[after]))
        Add({link.line, link.column, ProblemKind::kCutTableLink, link.text + ":" + link.target, 0});
      auto target = keys.find(link.target);
      if (target == keys.end()) continue;
      if (target->second.table && target->second.number == link.text.substr(1)) continue;
      Add({link.line, link.column, ProblemKind::kMisdirectedTableLink,
           link.text + ":" + link.target, 0});
    }
    for (const Line* line : closing_lines) {
      size_t open = 0;
      std::string_view text, target;
      if (!ClosingLink(line->text, open, text, target)) continue;
      auto found = keys.find(std::string(target));
      if (found == keys.end()) continue;
      if (found->second.has_key && !found->second.table) continue;
      Add({line->number, static_cast<int>(open + 1), ProblemKind::kOwnerNotAnEntry,
           std::string(text) + ":" + std::string(target), 0});
    }
  }

  // The names of a ".topic" header, in their order.
  static std::vector<std::string> HeaderNames(std::string_view header) {
    std::vector<std::string> names;
    size_t start = std::min(header.size(), kTopicHeader.size() + 1);
    for (;;) {
      size_t separator = header.find(kNameSeparator, start);
      size_t end = separator == std::string_view::npos ? header.size() : separator;
      names.emplace_back(header.substr(start, end - start));
      if (separator == std::string_view::npos) return names;
      start = separator + kNameSeparator.size();
    }
  }

  static bool IsContinuationOf(std::string_view name, std::string_view base) {
    if (base.empty() || name.size() <= base.size() + 1 || !BeginsWith(name, base) ||
        name[base.size()] != '_')
      return false;
    return name.find_first_not_of("0123456789", base.size() + 1) == std::string_view::npos;
  }

  // Whether a line is a closing link of the forms " See: {title:name}" and
  // " {Owner:name}": one link up to the end of the line. A table that stands
  // before the first entry has no owner, and its last line may be a
  // cross-reference line of the same form. A title never begins with "#", so
  // a "#" item there is not taken for a closing link; a table reference is
  // checked as one anyway.
  static bool ClosingLink(std::string_view line, size_t& open, std::string_view& text,
                          std::string_view& target) {
    constexpr std::string_view kSee = " See: {", kOwner = " {Owner:";
    if (BeginsWith(line, kSee))
      open = kSee.size() - 1;
    else if (BeginsWith(line, kOwner))
      open = 1;
    else
      return false;
    std::string_view inside = line.substr(open + 1);
    if (inside.empty() || inside.back() != '}') return false;
    inside.remove_suffix(1);
    if (inside.find_first_of("{}") != std::string_view::npos) return false;
    size_t colon = inside.rfind(':');
    if (colon == std::string_view::npos) return false;
    text = inside.substr(0, colon);
    target = inside.substr(colon + 1);
    if (open == 1 && text != "Owner") return false;
    return !BeginsWith(text, "#");
  }

  Report& report_;
  std::unordered_map<std::string, long> defined_;  // name -> line of its first header
  std::vector<Link> links_;
};

// Reads a whole file; false with errno set when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

Report CheckHelpSource(std::string_view bytes) {
  Report report;
  Checker(report).Check(bytes);
  return report;
}

std::string DescribeFinding(const Finding& finding) {
  switch (finding.kind) {
    case ProblemKind::kDuplicateTopic:
      return "topic '" + finding.detail + "' defined again (first defined at line " +
             std::to_string(finding.first_line) + ")";
    case ProblemKind::kEmptyTopicName:
      return "topic header with an empty name";
    case ProblemKind::kUndefinedTarget:
      return "link to undefined topic '" + finding.detail + "'";
    case ProblemKind::kMissingTarget:
      return "braces without a link target: '{" + finding.detail + "}'";
    case ProblemKind::kUnclosedBrace:
      return "'{' without its '}'";
    case ProblemKind::kStrayBrace:
      return "'}' without its '{'";
    case ProblemKind::kBareLineFeed:
      return "line ended by LF without CR";
    case ProblemKind::kBareCarriageReturn:
      return "CR inside the line";
    case ProblemKind::kUnterminatedLastLine:
      return "last line not ended by CR LF";
    case ProblemKind::kMisdirectedTableLink: {
      size_t colon = finding.detail.rfind(':');
      std::string text = finding.detail.substr(0, colon);
      return "table link '{" + finding.detail + "}' does not lead to the topic of table " +
             text.substr(std::min<size_t>(1, text.size()));
    }
    case ProblemKind::kOwnerNotAnEntry:
      return "closing link '{" + finding.detail + "}' of a table topic does not lead to an entry topic";
    case ProblemKind::kCutTableLink:
      return "table link '{" + finding.detail + "}' is followed by a letter or digit: its number was cut";
  }
  return "unknown problem";
}

int RunHelpcheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.size() != 1 || arguments[0].empty()) {
    err << "usage: helpcheck HELPSOURCE\n";
    return 2;
  }
  const std::string& path = arguments[0];
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    err << "helpcheck: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  Report report = CheckHelpSource(bytes);
  for (const Finding& finding : report.problems) {
    out << path << ":" << finding.line << ":";
    if (finding.column > 0) out << finding.column << ":";
    out << " " << DescribeFinding(finding) << "\n";
  }
  out << "helpcheck: " << report.topics << " topics, " << report.links << " links, "
      << report.problems.size() << " problems\n";
  return report.problems.empty() ? 0 : 1;
}

}  // namespace helpcheck
