#include "help_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace helphtml {

namespace {

constexpr std::string_view kTopicHeader = ".topic";
constexpr std::string_view kIncludeHeader = ".include";
constexpr std::string_view kNameSeparator = ", ";
// Includes that include others: deeper than this is taken for a loop.
constexpr int kMaxIncludeDepth = 16;

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// A directive line: the word, then nothing or a blank and its argument.
bool IsDirective(std::string_view line, std::string_view word, std::string_view& argument) {
  if (!BeginsWith(line, word)) return false;
  if (line.size() == word.size()) {
    argument = {};
    return true;
  }
  if (line[word.size()] != ' ' && line[word.size()] != '\t') return false;
  argument = TrimBlanks(line.substr(word.size() + 1));
  return true;
}

// An include names a file beside the one that names it, or in a folder below
// it: never an absolute path, never a way up through "..".
bool StaysBeside(std::string_view name) {
  if (name.empty() || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    size_t end = slash == std::string_view::npos ? name.size() : slash;
    if (name.substr(start, end - start) == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class Reader {
 public:
  Reader(const FileSource& files, ReadResult& result) : files_(files), result_(result) {}

  void ReadMain(const std::string& path) {
    auto file = std::make_unique<SourceFile>();
    file->path = path;
    int error = 0;
    if (!files_(path, file->bytes, error)) {
      result_.status = ReadStatus::kCannotRead;
      result_.message = "cannot read " + path + ": " + ReasonText(error);
      return;
    }
    source().files.push_back(std::move(file));
    read_files_.push_back(path);
    ReadFile(0, 0);
    if (result_.status != ReadStatus::kOk) return;
    if (source().topics.empty()) {
      result_.status = ReadStatus::kNotHelpSource;
      result_.message = path + ": not a help source: it holds no .topic line";
      return;
    }
    Close();
  }

 private:
  HelpSource& source() { return result_.source; }

  void Warn(uint32_t file, uint32_t line, const std::string& text) {
    source().warnings.push_back(Where(source(), file, line) + ": " + text);
  }

  // Reads the lines of file index; includes are read where they stand.
  void ReadFile(uint32_t index, int depth) {
    open_files_.push_back(source().files[index]->path);
    // The file's bytes never move once read: the lines point into them.
    std::string_view bytes = source().files[index]->bytes;
    // Room for the lines of a file of lines of some 30 bytes: the list of
    // lines then seldom moves as it grows.
    source().lines.reserve(source().lines.size() + bytes.size() / 32);
    bool text_left_out = false;
    uint32_t number = 0;
    size_t start = 0;
    while (start < bytes.size()) {
      ++number;
      size_t lf = bytes.find('\n', start);
      size_t end = lf == std::string_view::npos ? bytes.size() : lf;
      size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
      if (end > start && bytes[end - 1] == '\r') --end;
      std::string_view text = bytes.substr(start, end - start);
      start = next;

      std::string_view argument;
      if (IsDirective(text, kTopicHeader, argument)) {
        BeginTopic(index, number, argument);
        main_topic_seen_ = main_topic_seen_ || index == 0;
        // A header without a name has said that its text is left out.
        text_left_out = !open_topic_;
        continue;
      }
      if (IsDirective(text, kIncludeHeader, argument)) {
        Include(index, number, argument, depth);
        continue;
      }
      if (!text.empty() && text[0] == ';') continue;  // comments: the key lines
      if (index == 0 && !main_topic_seen_) {
        if (TrimBlanks(text).empty()) continue;
        result_.status = ReadStatus::kNotHelpSource;
        result_.message = source().files[0]->path + ": not a help source: line " +
                          std::to_string(number) +
                          " is text before the first .topic line";
        return;
      }
      if (!open_topic_) {
        // Text of an include before its first topic, or of a topic without a
        // name: no page can show it.
        if (!text_left_out && !TrimBlanks(text).empty()) {
          Warn(index, number, "text outside a named topic is left out");
          text_left_out = true;
        }
        continue;
      }
      source().lines.push_back({text, index, number});
    }
    open_files_.pop_back();
  }

  void BeginTopic(uint32_t file, uint32_t line, std::string_view names) {
    Close();
    Topic topic;
    topic.file = file;
    topic.line = line;
    for (;;) {
      size_t separator = names.find(kNameSeparator);
      std::string_view name = TrimBlanks(names.substr(0, separator));
      if (!name.empty()) topic.names.push_back(name);
      if (separator == std::string_view::npos) break;
      names.remove_prefix(separator + kNameSeparator.size());
    }
    if (topic.names.empty()) {
      Warn(file, line, "topic header without a name: its text is left out");
      return;
    }
    topic.first_line = static_cast<uint32_t>(source().lines.size());
    source().topics.push_back(std::move(topic));
    open_topic_ = true;
  }

  void Close() {
    if (!open_topic_) return;
    Topic& topic = source().topics.back();
    topic.line_count = static_cast<uint32_t>(source().lines.size()) - topic.first_line;
    open_topic_ = false;
  }

  void Include(uint32_t file, uint32_t line, std::string_view name, int depth) {
    if (result_.status != ReadStatus::kOk) return;
    if (name.empty()) {
      Warn(file, line, "include line without a file name");
      return;
    }
    if (!StaysBeside(name)) {
      Warn(file, line, "include file '" + std::string(name) +
                           "' left out: only files beside the help source are read");
      return;
    }
    std::string path = FolderOf(source().files[file]->path) + std::string(name);
    auto included = std::make_unique<SourceFile>();
    int error = 0;
    bool found = TryRead(path, included->bytes, error);
    if (!found && error == ENOENT) {
      // Help sources come from DOS, whose file names have no case: an
      // include written INTLIST.INC is found as intlist.inc.
      std::string lower = path;
      std::transform(lower.end() - static_cast<long>(name.size()), lower.end(),
                     lower.end() - static_cast<long>(name.size()),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      int lower_error = 0;
      if (lower != path && TryRead(lower, included->bytes, lower_error)) {
        found = true;
        path = lower;
      } else if (lower_error == EALREADY) {
        error = EALREADY;
        path = lower;
      }
    }
    if (!found && error == EALREADY) {
      bool open = std::find(open_files_.begin(), open_files_.end(), path) != open_files_.end();
      Warn(file, line, "include file '" + std::string(name) + "' left out: " +
                           (open ? "it includes itself" : "it was read already"));
      return;
    }
    if (!found && (error == kNotRegularFile || error == kFileTooLarge)) {
      Warn(file, line, "include file '" + std::string(name) + "' left out: it is " +
                           (error == kNotRegularFile ? "not a regular file" : "larger than 2 GiB") +
                           ": the site is made without it");
      return;
    }
    if (!found) {
      Warn(file, line, "include file '" + std::string(name) + "' not found beside " +
                           source().files[file]->path + " (" + std::strerror(error) +
                           "): the site is made without it");
      return;
    }
    if (depth + 1 > kMaxIncludeDepth) {
      Warn(file, line, "include file '" + std::string(name) + "' left out: includes go deeper than " +
                           std::to_string(kMaxIncludeDepth));
      return;
    }
    included->path = path;
    source().files.push_back(std::move(included));
    ReadFile(static_cast<uint32_t>(source().files.size() - 1), depth + 1);
  }

  // Reads an include once only: a second include of a file is refused with
  // EALREADY, so that files that include each other, or one file many times
  // over, cannot make the source grow without end.
  bool TryRead(const std::string& path, FileBytes& bytes, int& error) {
    if (std::find(read_files_.begin(), read_files_.end(), path) != read_files_.end()) {
      error = EALREADY;
      return false;
    }
    if (!files_(path, bytes, error)) return false;
    read_files_.push_back(path);
    return true;
  }

  const FileSource& files_;
  ReadResult& result_;
  std::vector<std::string> read_files_;  // the help source and every include read so far
  std::vector<std::string> open_files_;  // the include chain being read, outermost first
  bool open_topic_ = false;              // lines go to source().topics.back()
  bool main_topic_seen_ = false;         // a header of the help source itself was read
};

}  // namespace

std::string ReasonText(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  if (error == kFileTooLarge) return "larger than 2 GiB";
  return std::strerror(error);
}

FileSource DiskFiles() {
  return [](const std::string& path, FileBytes& bytes, int& error) {
    // O_NONBLOCK: opening a FIFO waits for a writer, which may never come;
    // what is opened is looked at before a byte of it is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
      error = kNotRegularFile;
    } else if (static_cast<uint64_t>(st.st_size) > kMostFileBytes) {
      error = kFileTooLarge;
    } else {
      try {
        error = vecthelp::ReadWhole(fd, bytes, static_cast<size_t>(st.st_size), kMostFileBytes);
      } catch (...) {
        ::close(fd);
        throw;
      }
      // A file that grew past the most while it was read.
      if (error == EOVERFLOW) error = kFileTooLarge;
    }
    ::close(fd);
    if (error != 0) bytes.Clear();
    return error == 0;
  };
}

ReadResult ReadHelpSource(const std::string& path, const FileSource& files) {
  ReadResult result;
  Reader(files, result).ReadMain(path);
  return result;
}

std::string Where(const HelpSource& source, uint32_t file, uint32_t line) {
  return source.files[file]->path + ":" + std::to_string(line);
}

}  // namespace helphtml
