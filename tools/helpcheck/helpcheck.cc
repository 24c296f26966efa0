#include "helpcheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <set>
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

// A line of the file without its line end. Its number counts the lines in the
// order they are read, an include file's lines standing at its ".include"
// line; PlaceFindings turns it into a file and a line of that file at the end.
struct Line {
  long number = 0;
  std::string_view text;
};

struct Link {
  long line = 0;
  int column = 0;
  std::string target;
  long topic = -1;  // the topic whose text holds the link (index in topics_), -1 before the first
  std::string text;  // what stands before the last ':'
};

// Lines from `first_number` on, up to the next span, are lines of `file` from
// `first_file_line` on.
struct Span {
  long first_number = 0;
  std::string file;
  long first_file_line = 0;
};

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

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
  // read_include may be null: ".include" lines are then passed over.
  Checker(Report& report, const IncludeReader* read_include)
      : report_(report), read_include_(read_include) {}

  void Check(std::string_view bytes, const std::string& path) {
    ReadFile(bytes, path);
    for (const Link& link : links_) {
      if (defined_.count(link.target) == 0)
        Add({link.line, link.column, ProblemKind::kUndefinedTarget, link.target, 0});
    }
    FindUnreached();
    CheckTableLinks(ReadLines());
    std::stable_sort(report_.problems.begin(), report_.problems.end(),
                     [](const Finding& a, const Finding& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    PlaceFindings();
  }

 private:
  void Add(Finding finding) { report_.problems.push_back(std::move(finding)); }

  void CheckLine(const Line& line, const std::string& file) {
    if (line.text.empty()) return;
    if (line.text[0] == ';') return;  // comments: the key lines of entry topics
    if (IsTopicHeader(line.text)) {
      DefineTopic(line);
      return;
    }
    if (BeginsWith(line.text, kIncludeHeader)) {
      if (read_include_) TakeInclude(line, file);
      return;
    }
    ScanBraces(line);
  }

  // Splits at LF and checks each line as it comes, so that an include file's
  // lines are checked in the place of its ".include" line. Line ends are
  // checked here: the lines handed on carry neither their CR LF nor a lone LF;
  // a bare CR stays in the text it stands in.
  void ReadFile(std::string_view bytes, const std::string& file) {
    open_files_.push_back(file);
    long file_line = 0;
    bool in_span = false;
    size_t start = 0;
    while (start < bytes.size()) {
      ++file_line;
      long number = ++last_number_;
      if (!in_span) {
        spans_.push_back({number, file, file_line});
        in_span = true;
      }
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
      read_lines_.emplace_back(text);
      CheckLine({number, text}, file);
      if (last_number_ != number) in_span = false;  // an include file's lines came in between
      start = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    open_files_.pop_back();
  }

  // ".include name": the file's text is read in place of the line. A file that
  // cannot be had is a finding, and the lines after the ".include" go on.
  void TakeInclude(const Line& line, const std::string& file) {
    std::string name(line.text.substr(kIncludeHeader.size()));
    int column = static_cast<int>(kIncludeHeader.size() + 1);
    // Only a name looked up in the folders searched: a path in a help source
    // never decides which file of the system is read.
    if (!IsPlainFileName(name)) {
      Add({line.number, column, ProblemKind::kIncludeNotPlainName, name, 0});
      return;
    }
    IncludeFile found = (*read_include_)(name, file);
    switch (found.status) {
      case IncludeFile::Status::kNotFound:
        Add({line.number, column, ProblemKind::kMissingInclude, name, 0});
        return;
      case IncludeFile::Status::kUnreadable: {
        Finding finding{line.number, column, ProblemKind::kUnreadableInclude, name, 0};
        finding.reason = found.reason;
        Add(std::move(finding));
        return;
      }
      case IncludeFile::Status::kRead:
        break;
    }
    // The folders searched are few and the names plain, so a file that
    // includes itself, at once or through others, always comes back under
    // the same path.
    if (std::find(open_files_.begin(), open_files_.end(), found.path) != open_files_.end()) {
      Add({line.number, column, ProblemKind::kIncludeCycle, name, 0});
      return;
    }
    // Read once: a file included again would define its topics again, and
    // files that include each other twice over would grow without end.
    if (!included_.insert(found.path).second) {
      Add({line.number, column, ProblemKind::kIncludedAgain, name, 0});
      return;
    }
    ReadFile(found.bytes, found.path);
  }

  // Every topic reached from the first one through the links of the topics
  // reached before; the others are reported by their first names.
  void FindUnreached() {
    if (topics_.empty()) return;
    report_.first_topic = topics_.front();
    std::vector<std::vector<long>> targets(topics_.size());
    for (const Link& link : links_) {
      auto it = topic_of_name_.find(link.target);
      if (link.topic >= 0 && it != topic_of_name_.end()) targets[link.topic].push_back(it->second);
    }
    std::vector<bool> reached(topics_.size(), false);
    std::vector<long> pending{0};
    reached[0] = true;
    while (!pending.empty()) {
      long topic = pending.back();
      pending.pop_back();
      for (long target : targets[topic]) {
        if (!reached[target]) {
          reached[target] = true;
          pending.push_back(target);
        }
      }
    }
    for (size_t t = 0; t < topics_.size(); ++t)
      if (!reached[t]) report_.unreached.push_back(topics_[t]);
  }

  // From reading order to files: each finding gets the file that holds its
  // line and the line's number within it.
  void PlaceFindings() {
    auto place = [this](long number, long& line, std::string& file) {
      auto span = std::upper_bound(spans_.begin(), spans_.end(), number,
                                   [](long n, const Span& s) { return n < s.first_number; });
      if (span == spans_.begin()) return;  // no line was read: nothing to place
      --span;
      file = span->file;
      line = span->first_file_line + (number - span->first_number);
    };
    for (Finding& finding : report_.problems) {
      place(finding.line, finding.line, finding.file);
      if (finding.kind == ProblemKind::kDuplicateTopic)
        place(finding.first_line, finding.first_line, finding.first_file);
    }
  }

  static bool IsTopicHeader(std::string_view text) {
    return text == kTopicHeader ||
           (BeginsWith(text, kTopicHeader) && text.size() > kTopicHeader.size() &&
            text[kTopicHeader.size()] == ' ');
  }

  // ".topic name" or ".topic name, second name": every name is defined.
  void DefineTopic(const Line& line) {
    ++report_.topics;
    StartTopic(line);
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
    if (inserted) topic_of_name_.emplace(name, static_cast<long>(topics_.size()) - 1);
  }

  // A header begins a topic: the links up to the next header are its links.
  // The topic is known by its first name.
  void StartTopic(const Line& line) {
    size_t start = std::min(line.text.size(), kTopicHeader.size() + 1);
    size_t end = line.text.find(kNameSeparator, start);
    topics_.emplace_back(line.text.substr(start, end == std::string_view::npos ? end : end - start));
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
    links_.push_back({line.number, column, std::string(target),
                      static_cast<long>(topics_.size()) - 1, std::string(inside.substr(0, colon))});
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

  // Every line read, the help source's and its include files', in reading
  // order: line number n is lines[n - 1].
  std::vector<Line> ReadLines() const {
    std::vector<Line> lines;
    lines.reserve(read_lines_.size());
    for (size_t i = 0; i < read_lines_.size(); ++i)
      lines.push_back({static_cast<long>(i) + 1, read_lines_[i]});
    return lines;
  }

  Report& report_;
  const IncludeReader* read_include_;
  std::deque<std::string> read_lines_;  // kept whole: include files go once read
  std::set<std::string> included_;      // the paths of the include files read
  std::unordered_map<std::string, long> defined_;  // name -> line of its first header
  std::vector<Link> links_;
  std::vector<std::string> topics_;                     // first names, in reading order
  std::unordered_map<std::string, long> topic_of_name_;  // name -> topic of its first header
  long last_number_ = 0;                 // the lines read so far, include files' lines too
  std::vector<Span> spans_;              // in the order of first_number
  std::vector<std::string> open_files_;  // the help source, then the include files being read
};

// The folder part of a path with its '/', or "" for a bare file name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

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
  Checker(report, nullptr).Check(bytes, "");
  return report;
}

Report CheckHelpSource(std::string_view bytes, const std::string& path,
                       const IncludeReader& read_include) {
  Report report;
  Checker(report, &read_include).Check(bytes, path);
  return report;
}

IncludeReader FolderIncludeReader(std::vector<std::string> folders) {
  return [folders = std::move(folders)](const std::string& name, const std::string& from) {
    std::vector<std::string> candidates{FolderOf(from) + name};
    for (const std::string& folder : folders)
      candidates.push_back(folder.empty() || folder.back() == '/' ? folder + name
                                                                  : folder + "/" + name);
    IncludeFile result;
    for (const std::string& candidate : candidates) {
      std::string bytes;
      if (ReadWholeFile(candidate, bytes)) {
        result.status = IncludeFile::Status::kRead;
        result.path = candidate;
        result.bytes = std::move(bytes);
        return result;
      }
      // A file that is there but cannot be read is reported, not passed by:
      // the help compiler would stop at it too.
      if (errno != ENOENT && errno != ENOTDIR) {
        result.status = IncludeFile::Status::kUnreadable;
        result.reason = candidate + ": " + std::strerror(errno);
        return result;
      }
    }
    return result;
  };
}

std::string DescribeFinding(const Finding& finding) {
  switch (finding.kind) {
    case ProblemKind::kDuplicateTopic:
      return "topic '" + finding.detail + "' defined again (first defined at " +
             (finding.first_file == finding.file ? "line " : finding.first_file + ":") +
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
    case ProblemKind::kMissingInclude:
      return "include file '" + finding.detail + "' not found";
    case ProblemKind::kUnreadableInclude:
      return "include file '" + finding.detail + "' cannot be read (" + finding.reason + ")";
    case ProblemKind::kIncludeNotPlainName:
      if (finding.detail.empty()) return "include line without a file name";
      return "include name '" + finding.detail + "' is not a plain file name";
    case ProblemKind::kIncludeCycle:
      return "include file '" + finding.detail + "' includes itself";
    case ProblemKind::kIncludedAgain:
      return "include file '" + finding.detail + "' included again (read once only)";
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

namespace {

constexpr size_t kUnreachedNamesShown = 5;

constexpr std::string_view kUsage =
    "usage: helpcheck [-I DIR]... [--all-reached] HELPSOURCE\n"
    "Checks a help source written by vecthelp, and the files its .include lines name.\n"
    "  -I DIR, --include-dir DIR  look for include files in DIR too, after the folder\n"
    "                             of the file that names them (more than one may be given)\n"
    "  --all-reached              topics that no link reaches from the first topic are\n"
    "                             a problem, not a note\n"
    "An include file that is not found or cannot be read is a problem; the check goes\n"
    "on without it. Exit status: 0 no problems, 1 problems, 2 the help source cannot be\n"
    "read or the command line is wrong.\n";

struct Options {
  std::vector<std::string> include_folders;
  bool all_reached = false;
  std::string path;
};

// The command line into options; false with the reason in error.
bool ParseArguments(const std::vector<std::string>& arguments, Options& options,
                    std::string& error, bool& help) {
  std::vector<std::string> paths;
  bool options_end = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
    } else if (argument == "-h" || argument == "--help") {
      help = true;
      return true;
    } else if (argument == "--all-reached") {
      options.all_reached = true;
    } else if (argument == "-I" || argument == "--include-dir") {
      if (i + 1 == arguments.size()) {
        error = "option " + argument + " needs a folder";
        return false;
      }
      options.include_folders.push_back(arguments[++i]);
    } else if (BeginsWith(argument, "--include-dir=")) {
      options.include_folders.push_back(argument.substr(std::string_view("--include-dir=").size()));
    } else if (BeginsWith(argument, "-I")) {
      options.include_folders.push_back(argument.substr(2));
    } else {
      error = "unknown option '" + argument + "'";
      return false;
    }
  }
  for (const std::string& folder : options.include_folders) {
    if (folder.empty()) {
      error = "an empty include folder";
      return false;
    }
  }
  if (paths.size() != 1 || paths[0].empty()) {
    error = paths.empty() ? "no help source given" : "give one help source";
    return false;
  }
  options.path = paths[0];
  return true;
}

// "N topics not reached from the first topic 'NAME': A, B, ..." with the
// first few names.
std::string DescribeUnreached(const Report& report) {
  size_t count = report.unreached.size();
  std::string text = std::to_string(count) + (count == 1 ? " topic" : " topics") +
                     " not reached from the first topic '" + report.first_topic + "': ";
  for (size_t i = 0; i < count && i < kUnreachedNamesShown; ++i)
    text += (i ? ", " : "") + report.unreached[i];
  if (count > kUnreachedNamesShown) text += ", ...";
  return text;
}

}  // namespace

int RunHelpcheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  std::string error;
  bool help = false;
  if (!ParseArguments(arguments, options, error, help)) {
    err << "helpcheck: " << error << "\n" << kUsage;
    return 2;
  }
  if (help) {
    out << kUsage;
    return 0;
  }
  const std::string& path = options.path;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    err << "helpcheck: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  Report report = CheckHelpSource(bytes, path, FolderIncludeReader(options.include_folders));
  for (const Finding& finding : report.problems) {
    out << finding.file << ":" << finding.line << ":";
    if (finding.column > 0) out << finding.column << ":";
    out << " " << DescribeFinding(finding) << "\n";
  }
  size_t problems = report.problems.size();
  if (!report.unreached.empty()) {
    out << path << ": " << (options.all_reached ? "" : "note: ") << DescribeUnreached(report)
        << "\n";
    if (options.all_reached) ++problems;
  }
  out << "helpcheck: " << report.topics << " topics, " << report.links << " links, " << problems
      << " problems\n";
  return problems == 0 ? 0 : 1;
}

}  // namespace helpcheck
