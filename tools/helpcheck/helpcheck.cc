#include "helpcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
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
// The largest file read: the help compiler's offsets are 32-bit.
constexpr off_t kLargestFile = off_t{1} << 31;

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

enum class Ending { kCrLf, kBareLineFeed, kNone };

// The line that begins at start: its text without CR LF or a lone LF (a last
// line without LF loses a CR it ends in), where the next line begins, and how
// the line ended.
struct RawLine {
  std::string_view text;
  size_t next = 0;
  Ending ending = Ending::kCrLf;
};

RawLine LineAt(std::string_view bytes, size_t start) {
  size_t lf = bytes.find('\n', start);
  size_t end = lf == std::string_view::npos ? bytes.size() : lf;
  size_t text_end = end;
  Ending ending = Ending::kNone;
  if (lf != std::string_view::npos) {
    ending = end > start && bytes[end - 1] == '\r' ? Ending::kCrLf : Ending::kBareLineFeed;
    if (ending == Ending::kCrLf) --text_end;
  } else if (text_end > start && bytes[text_end - 1] == '\r') {
    --text_end;
  }
  return {bytes.substr(start, text_end - start), lf == std::string_view::npos ? bytes.size() : lf + 1,
          ending};
}

// Lines from `first_number` on are the lines of `bytes`, lines of `file` from
// `first_file_line` on; an include file's lines end a span and begin their own.
struct Span {
  long first_number = 0;
  std::string file;
  long first_file_line = 0;
  std::string_view bytes;  // whole lines, in the help source or a kept include file
};

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Whether a link's text is "#" and a whole table number: four or five ASCII
// letters and digits.
bool IsTableReference(std::string_view text) {
  if ((text.size() != 5 && text.size() != 6) || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), IsLetterOrDigit);
}

bool IsTopicHeader(std::string_view text) {
  return text == kTopicHeader ||
         (BeginsWith(text, kTopicHeader) && text.size() > kTopicHeader.size() &&
          text[kTopicHeader.size()] == ' ');
}

// The names of a ".topic" header, in their order; empty names among them.
std::vector<std::string_view> HeaderNames(std::string_view header) {
  std::vector<std::string_view> names;
  size_t start = std::min(header.size(), kTopicHeader.size() + 1);
  for (;;) {
    size_t separator = header.find(kNameSeparator, start);
    size_t end = separator == std::string_view::npos ? header.size() : separator;
    names.push_back(header.substr(start, end - start));
    if (separator == std::string_view::npos) return names;
    start = separator + kNameSeparator.size();
  }
}

bool IsContinuationOf(std::string_view name, std::string_view base) {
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
bool ClosingLink(std::string_view line, size_t& open, std::string_view& text,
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

// The check reads the files twice over the same bytes, which it keeps (the
// help source's are the caller's, an include file's are held here): the first
// reading follows the includes, checks the line ends, headers and include
// lines and learns every name and key; the second scans the text lines for
// braces and resolves each link against all names at once. No line is
// copied and no link is stored: what stays per topic is its names and key,
// per link the number of the topic it leads to.
class Checker {
 public:
  // read_include may be null: ".include" lines are then passed over.
  Checker(Report& report, const IncludeReader* read_include)
      : report_(report), read_include_(read_include) {}

  void Check(std::string_view bytes, const std::string& path) {
    ReadFile(bytes, path);
    TakeKey(nullptr);  // a header on the last line has no key line
    EndGroup();
    targets_.resize(topics_.size());
    ScanLinks();
    CheckClosingLinks();
    if (topics_.empty()) Add({0, 0, ProblemKind::kNoTopic, "", 0});
    if (names_ > kCompilerNames) {
      Finding finding = first_over_limit_;
      finding.count = names_;
      Add(std::move(finding));
    }
    report_.names = names_;
    FindUnreached();
    Prune(kFindingsListed);
    PlaceFindings(path);
  }

 private:
  // The help compiler numbers the names of a help source from 3 to 16379.
  static constexpr long kCompilerNames = 16377;
  // Findings listed at most, and brace faults listed at most per line; the
  // others are counted (Report::unlisted, kMoreBraceFaults). A hostile line
  // of a million braces costs one finding, not a million.
  static constexpr size_t kFindingsListed = 100000;
  static constexpr int kBraceFaultsListed = 16;

  // Keeps the findings that come first in reading order: once twice as many
  // are held as are listed, the later half goes and is counted.
  void Add(Finding finding) {
    report_.total += finding.kind == ProblemKind::kMoreBraceFaults ? finding.count : 1;
    report_.problems.push_back(std::move(finding));
    if (report_.problems.size() >= 2 * kFindingsListed) Prune(kFindingsListed);
  }

  void Prune(size_t keep) {
    std::stable_sort(report_.problems.begin(), report_.problems.end(),
                     [](const Finding& a, const Finding& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    if (report_.problems.size() <= keep) return;
    report_.unlisted += static_cast<long>(report_.problems.size() - keep);
    report_.problems.erase(report_.problems.begin() + static_cast<long>(keep),
                           report_.problems.end());
  }

  // Splits at LF and takes each line as it comes, so that an include file's
  // lines are read in the place of its ".include" line. Line ends are checked
  // here: the lines handed on carry neither their CR LF nor a lone LF; a bare
  // CR stays in the text it stands in.
  void ReadFile(std::string_view bytes, const std::string& file) {
    open_files_.push_back(file);
    long file_line = 0;
    size_t span = 0;  // index in spans_ of the span being read, when in_span
    size_t span_begin = 0;
    bool in_span = false;
    size_t start = 0;
    while (start < bytes.size()) {
      ++file_line;
      long number = ++last_number_;
      if (!in_span) {
        span = spans_.size();
        span_begin = start;
        spans_.push_back({number, file, file_line, {}});
        in_span = true;
      }
      RawLine line = LineAt(bytes, start);
      if (line.ending == Ending::kBareLineFeed)
        Add({number, 0, ProblemKind::kBareLineFeed, "", 0});
      else if (line.ending == Ending::kNone)
        Add({number, 0, ProblemKind::kUnterminatedLastLine, "", 0});
      for (size_t cr = line.text.find('\r'); cr != std::string_view::npos;
           cr = line.text.find('\r', cr + 1))
        Add({number, static_cast<int>(cr + 1), ProblemKind::kBareCarriageReturn, "", 0});
      start = line.next;
      // The span ends with a line that brought an include file's lines in.
      spans_[span].bytes = bytes.substr(span_begin, start - span_begin);
      TakeLine({number, line.text}, file);
      if (last_number_ != number) in_span = false;
    }
    open_files_.pop_back();
  }

  // The first reading of a line: its header, its include, and what it is to
  // the table topic being read.
  void TakeLine(const Line& line, const std::string& file) {
    TakeKey(&line.text);
    if (IsTopicHeader(line.text)) {
      DefineTopic(line);
      if (open_files_.size() == 1) own_topic_seen_ = true;
      pending_header_ = line.text;
      header_pending_ = true;
      return;
    }
    TakeLastLine(line);
    if (!line.text.empty() && line.text[0] == ';') return;  // comments: the key lines
    bool include = BeginsWith(line.text, kIncludeHeader);
    // The help source opens with its first topic; only blank lines, comments
    // and includes may stand before it.
    if (!include && open_files_.size() == 1 && !own_topic_seen_ && !text_before_seen_ &&
        !IsBlank(line.text)) {
      Add({line.number, 0, ProblemKind::kTextBeforeFirstTopic, "", 0});
      text_before_seen_ = true;
    }
    if (include && read_include_) TakeInclude(line, file);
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
    // Kept to the end: the names, keys and the second reading point into it.
    kept_.push_back(std::move(found.bytes));
    ReadFile(kept_.back(), found.path);
  }

  // ".topic name" or ".topic name, second name": every name is defined.
  void DefineTopic(const Line& line) {
    ++report_.topics;
    size_t start = std::min(line.text.size(), kTopicHeader.size() + 1);
    size_t end = line.text.find(kNameSeparator, start);
    // A header begins a topic, known by its first name: the links up to the
    // next header are its links.
    topics_.push_back(line.text.substr(start, end == std::string_view::npos ? end : end - start));
    for (;;) {
      size_t separator = line.text.find(kNameSeparator, start);
      size_t name_end = separator == std::string_view::npos ? line.text.size() : separator;
      DefineName(line, line.text.substr(start, name_end - start), static_cast<int>(start + 1));
      if (separator == std::string_view::npos) break;
      start = separator + kNameSeparator.size();
    }
  }

  void DefineName(const Line& line, std::string_view name, int column) {
    if (name.empty()) {
      Add({line.number, column, ProblemKind::kEmptyTopicName, "", 0});
      return;
    }
    // Each name of a header takes a number of the help compiler, a name
    // defined again too.
    if (++names_ == kCompilerNames + 1)
      first_over_limit_ = Finding(line.number, column, ProblemKind::kTooManyNames, std::string(name));
    Definition definition{line.number, static_cast<long>(topics_.size()) - 1};
    auto [it, inserted] = defined_.emplace(name, definition);
    if (!inserted)
      Add({line.number, column, ProblemKind::kDuplicateTopic, std::string(name), it->second.line});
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
    std::string_view number;  // of a table
  };

  // The line after a header (null after the last line) gives the header its
  // key; the header then begins a page group or goes on with one.
  void TakeKey(const std::string_view* next) {
    if (!header_pending_) return;
    header_pending_ = false;
    TopicKey key;
    if (next != nullptr && BeginsWith(*next, ";")) {
      std::string_view text = next->substr(1);
      text = text.substr(0, std::min(text.rfind(':'), text.size()));
      key.has_key = true;
      key.table = BeginsWith(text, "T");
      if (key.table) key.number = text.substr(1);
    }
    std::vector<std::string_view> names = HeaderNames(pending_header_);
    for (std::string_view name : names) keys_.emplace(name, key);
    // A continuation page (first name + "_" + its number) goes on with the
    // group: a table topic ends on its last page.
    std::string_view first = names.empty() ? std::string_view() : names[0];
    if (!IsContinuationOf(first, group_)) {
      EndGroup();
      group_ = first;
      group_is_table_ = key.table;
    }
    last_closing_.reset();
  }

  // A table topic's closing link, if the last line read of the group is one.
  struct Closing {
    long line = 0;
    size_t open = 0;
    std::string_view text, target;
  };

  void TakeLastLine(const Line& line) {
    Closing closing{line.number, 0, {}, {}};
    if (ClosingLink(line.text, closing.open, closing.text, closing.target))
      last_closing_ = closing;
    else
      last_closing_.reset();
  }

  void EndGroup() {
    if (group_is_table_ && last_closing_) closings_.push_back(*last_closing_);
  }

  void CheckClosingLinks() {
    for (const Closing& closing : closings_) {
      auto found = keys_.find(closing.target);
      if (found == keys_.end()) continue;
      if (found->second.has_key && !found->second.table) continue;
      Add({closing.line, static_cast<int>(closing.open + 1), ProblemKind::kOwnerNotAnEntry,
           std::string(closing.text) + ":" + std::string(closing.target), 0});
    }
  }

  // The second reading: the text lines of every span in reading order, the
  // topic counted by its headers as the first reading counted it.
  void ScanLinks() {
    long topic = -1;
    for (const Span& span : spans_) {
      long number = span.first_number;
      for (size_t start = 0; start < span.bytes.size();) {
        RawLine raw = LineAt(span.bytes, start);
        start = raw.next;
        Line line{number++, raw.text};
        if (line.text.empty() || line.text[0] == ';') continue;
        if (IsTopicHeader(line.text)) {
          ++topic;
          continue;
        }
        if (BeginsWith(line.text, kIncludeHeader)) continue;
        ScanBraces(line, topic);
      }
    }
  }

  // The brace faults of one line: the first few are findings, the others
  // one finding that counts them.
  struct BraceFaults {
    int listed = 0;
    long more = 0;
    int more_column = 0;
  };

  void AddBraceFault(BraceFaults& faults, Finding finding) {
    if (faults.listed < kBraceFaultsListed) {
      ++faults.listed;
      Add(std::move(finding));
      return;
    }
    if (faults.more++ == 0) faults.more_column = finding.column;
  }

  // A link is '{' up to the next '}', split at the last ':' inside. List text
  // reaches the file with its braces and colons escaped, so any other brace is
  // a fault of the writer.
  void ScanBraces(const Line& line, long topic) {
    std::string_view text = line.text;
    BraceFaults faults;
    size_t open = std::string_view::npos;
    for (size_t i = text.find_first_of("{}"); i != std::string_view::npos;
         i = text.find_first_of("{}", i + 1)) {
      if (text[i] == '{') {
        if (open != std::string_view::npos)
          AddBraceFault(faults, {line.number, static_cast<int>(open + 1), ProblemKind::kUnclosedBrace});
        open = i;
      } else if (open == std::string_view::npos) {
        AddBraceFault(faults, {line.number, static_cast<int>(i + 1), ProblemKind::kStrayBrace});
      } else {
        TakeLink(line, open, text.substr(open + 1, i - open - 1), topic, faults);
        open = std::string_view::npos;
      }
    }
    if (open != std::string_view::npos)
      AddBraceFault(faults, {line.number, static_cast<int>(open + 1), ProblemKind::kUnclosedBrace});
    if (faults.more > 0) {
      Finding finding{line.number, faults.more_column, ProblemKind::kMoreBraceFaults};
      finding.count = faults.more;
      Add(std::move(finding));
    }
  }

  void TakeLink(const Line& line, size_t open, std::string_view inside, long topic,
                BraceFaults& faults) {
    int column = static_cast<int>(open + 1);
    size_t colon = inside.rfind(':');
    if (colon == std::string_view::npos) {
      AddBraceFault(faults, {line.number, column, ProblemKind::kMissingTarget, std::string(inside)});
      return;
    }
    std::string_view target = inside.substr(colon + 1);
    if (target == kTitleWord) return;
    ++report_.links;
    auto defined = defined_.find(target);
    if (defined == defined_.end()) {
      Add({line.number, column, ProblemKind::kUndefinedTarget, std::string(target)});
    } else if (topic >= 0) {
      targets_[static_cast<size_t>(topic)].push_back(static_cast<int32_t>(defined->second.topic));
    }
    std::string_view link_text = inside.substr(0, colon);
    if (!IsTableReference(link_text)) return;
    std::string detail = std::string(link_text) + ":" + std::string(target);
    size_t after = open + inside.size() + 2;
    if (after < line.text.size() && IsLetterOrDigit(line.text[after]))
      Add({line.number, column, ProblemKind::kCutTableLink, detail});
    auto key = keys_.find(target);
    if (key == keys_.end()) return;
    if (key->second.table && key->second.number == link_text.substr(1)) return;
    Add({line.number, column, ProblemKind::kMisdirectedTableLink, detail});
  }

  // Every topic reached from the first one through the links of the topics
  // reached before; the others are reported by their first names.
  void FindUnreached() {
    if (topics_.empty()) return;
    report_.first_topic = std::string(topics_.front());
    std::vector<bool> reached(topics_.size(), false);
    std::vector<int32_t> pending{0};
    reached[0] = true;
    while (!pending.empty()) {
      int32_t topic = pending.back();
      pending.pop_back();
      for (int32_t target : targets_[static_cast<size_t>(topic)]) {
        if (!reached[static_cast<size_t>(target)]) {
          reached[static_cast<size_t>(target)] = true;
          pending.push_back(target);
        }
      }
    }
    for (size_t t = 0; t < topics_.size(); ++t)
      if (!reached[t]) report_.unreached.emplace_back(topics_[t]);
  }

  // From reading order to files: each finding gets the file that holds its
  // line and the line's number within it; one of the whole help source (line
  // 0) names the help source.
  void PlaceFindings(const std::string& path) {
    auto place = [this, &path](long number, long& line, std::string& file) {
      auto span = std::upper_bound(spans_.begin(), spans_.end(), number,
                                   [](long n, const Span& s) { return n < s.first_number; });
      if (span == spans_.begin()) {  // no line was read, or the finding is of the whole file
        file = path;
        return;
      }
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

  struct Definition {
    long line = 0;   // of its first header
    long topic = 0;  // index in topics_ of that header
  };

  Report& report_;
  const IncludeReader* read_include_;
  std::deque<std::string> kept_;        // the bytes of the include files read
  std::set<std::string> included_;      // the paths of the include files read
  std::unordered_map<std::string_view, Definition> defined_;
  std::unordered_map<std::string_view, TopicKey> keys_;  // name -> key of its first header
  std::vector<std::string_view> topics_;                 // first names, in reading order
  std::vector<std::vector<int32_t>> targets_;  // per topic: the topics its links lead to
  long names_ = 0;                 // the names of the headers, empty ones left out
  Finding first_over_limit_;       // at the first name over the help compiler's limit
  bool own_topic_seen_ = false;    // a header of the help source itself was read
  bool text_before_seen_ = false;  // text before that header was reported
  std::string_view pending_header_;  // a header whose key line is the next line
  bool header_pending_ = false;
  std::string_view group_;         // the first name of the page group being read
  bool group_is_table_ = false;
  std::optional<Closing> last_closing_;  // the group's last line, when it is a closing link
  std::vector<Closing> closings_;        // the closing links of the table topics
  long last_number_ = 0;                 // the lines read so far, include files' lines too
  std::vector<Span> spans_;              // in the order of first_number
  std::vector<std::string> open_files_;  // the help source, then the include files being read
};

// The folder part of a path with its '/', or "" for a bare file name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads a whole regular file into bytes, one read of its size; "" when it was
// read, else why not. Anything but a regular file (a FIFO, a device, a
// symbolic link to one) is refused before it is opened: a FIFO would wait for
// a writer, /dev/zero would never end. missing is set when there is no such
// file.
std::string ReadRegularFile(const std::string& path, std::string& bytes, bool& missing) {
  missing = false;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    return std::strerror(errno);
  }
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  // O_NONBLOCK: a FIFO put in the file's place since does not hold the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string reason;
  if (::fstat(fd, &info) != 0)
    reason = std::strerror(errno);
  else if (!S_ISREG(info.st_mode))
    reason = "not a regular file";
  else if (info.st_size > kLargestFile)
    reason = "larger than 2 GiB";
  if (!reason.empty()) {
    ::close(fd);
    return reason;
  }
  // What the file holds when it is opened: bytes it grows by later are not read.
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return reason;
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
      bool missing = false;
      std::string reason = ReadRegularFile(candidate, bytes, missing);
      if (reason.empty()) {
        result.status = IncludeFile::Status::kRead;
        result.path = candidate;
        result.bytes = std::move(bytes);
        return result;
      }
      // A file that is there but cannot be read is reported, not passed by:
      // the help compiler would stop at it too.
      if (!missing) {
        result.status = IncludeFile::Status::kUnreadable;
        result.reason = candidate + ": " + reason;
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
    case ProblemKind::kNoTopic:
      return "not a help source: it holds no .topic line";
    case ProblemKind::kTextBeforeFirstTopic:
      return "not a help source: text before the first .topic line";
    case ProblemKind::kTooManyNames:
      return std::to_string(finding.count) + " topic names, more than the 16377 the help compiler numbers: '" +
             finding.detail + "' is the first over the limit";
    case ProblemKind::kMoreBraceFaults:
      return std::to_string(finding.count) + " more brace faults on this line, not listed";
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
    "  --version                  show the version\n"
    "An include file that is not found or cannot be read, or is not a regular file, is\n"
    "a problem; the check goes on without it. Exit status: 0 no problems, 1 problems,\n"
    "2 the help source cannot be read (not a regular file, larger than 2 GiB) or the\n"
    "command line is wrong, 3 out of memory.\n";

struct Options {
  std::vector<std::string> include_folders;
  bool all_reached = false;
  std::string path;
};

// The command line into options; false with the reason in error.
bool ParseArguments(const std::vector<std::string>& arguments, Options& options,
                    std::string& error, bool& help, bool& version) {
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
    } else if (argument == "--version") {
      version = true;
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

// Reads and checks the help source and writes the findings.
int CheckFile(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string& path = options.path;
  std::string bytes;
  bool missing = false;
  std::string reason = ReadRegularFile(path, bytes, missing);
  if (!reason.empty()) {
    err << "helpcheck: cannot read " << path << ": " << reason << "\n";
    return kExitCannotRead;
  }
  Report report = CheckHelpSource(bytes, path, FolderIncludeReader(options.include_folders));
  for (const Finding& finding : report.problems) {
    out << finding.file << ":";
    if (finding.line > 0) out << finding.line << ":";
    if (finding.column > 0) out << finding.column << ":";
    out << " " << DescribeFinding(finding) << "\n";
  }
  long problems = report.total;
  if (report.unlisted > 0)
    out << path << ": " << report.unlisted << " more problems, not listed\n";
  if (!report.unreached.empty()) {
    out << path << ": " << (options.all_reached ? "" : "note: ") << DescribeUnreached(report)
        << "\n";
    if (options.all_reached) ++problems;
  }
  out << "helpcheck: " << report.topics << " topics, " << report.links << " links, " << problems
      << " problems\n";
  return problems == 0 ? kExitClean : kExitProblems;
}

}  // namespace

int RunHelpcheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  std::string error;
  bool help = false, version = false;
  if (!ParseArguments(arguments, options, error, help, version)) {
    err << "helpcheck: " << error << "\n" << kUsage;
    return kExitCannotRead;
  }
  if (help) {
    out << kUsage;
    return kExitClean;
  }
  if (version) {
    out << "helpcheck " << VECTHELP_VERSION << "\n";
    return kExitClean;
  }
  try {
    return CheckFile(options, out, err);
  } catch (const std::bad_alloc&) {
    err << "helpcheck: out of memory\n";
    return kExitOutOfMemory;
  }
}

}  // namespace helpcheck
