// The reader of helphtml: a help source as vecthelp writes it, with the files
// that its ".include FILE" lines name read in place of those lines, taken
// apart into topics. A topic is its header's names and the lines up to the
// next header; comment lines (";...", the key lines of entry topics) and the
// include lines themselves are left out. Text is kept as the file's bytes:
// code page 437, with the escapes of list text untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/whole_file.h"

namespace helphtml {

// The bytes of a file, in one block of memory (the converter's whole-file
// reader's).
using FileBytes = vecthelp::ListBytes;

// The most bytes a help source or an include may hold: a larger file is not
// read (nor is one that grows past it while it is read).
constexpr size_t kMostFileBytes = size_t{2} << 30;

// Why a file is not read, beside the system's errno values: it is not a
// regular file (a FIFO, a device, a socket: one could block the run for ever
// or never end), or it is larger than kMostFileBytes.
constexpr int kNotRegularFile = -1;
constexpr int kFileTooLarge = -2;

// The text of a reason: the system's for an errno value, else ours.
std::string ReasonText(int error);

// Reads a whole file into bytes; false with a reason in error (an errno
// value, kNotRegularFile or kFileTooLarge) when it cannot. Only a regular
// file of at most kMostFileBytes, or a folder (to say it is one), is opened
// for reading. The disk's form is DiskFiles(); tests hand in a fake.
using FileSource = std::function<bool(const std::string& path, FileBytes& bytes, int& error)>;
FileSource DiskFiles();

// One file that was read: the help source itself is file 0.
struct SourceFile {
  std::string path;  // as it was opened: the help source's path, or an include's beside it
  FileBytes bytes;   // the whole file
};

// A line of text without its line end, and where it stands.
struct SourceLine {
  std::string_view text;  // points into the bytes of its SourceFile
  uint32_t file = 0;      // index into HelpSource::files
  uint32_t number = 0;    // 1-based line number in that file
};

struct Topic {
  std::vector<std::string_view> names;  // ".topic A, B": A and B; never empty, no name empty
  uint32_t file = 0;                    // where the header stands
  uint32_t line = 0;
  uint32_t first_line = 0;  // this topic's lines: HelpSource::lines[first_line, first_line + line_count)
  uint32_t line_count = 0;
};

struct HelpSource {
  std::vector<std::unique_ptr<SourceFile>> files;  // the help source, then each include read
  std::vector<SourceLine> lines;                   // the text lines of all topics, in order
  std::vector<Topic> topics;                       // in the order of the combined source
  std::vector<std::string> warnings;  // "FILE:LINE: text", in the order they arose
};

enum class ReadStatus {
  kOk,
  kCannotRead,     // the help source itself cannot be read
  kNotHelpSource,  // it holds no topic, or text stands before its first topic
};

struct ReadResult {
  ReadStatus status = ReadStatus::kOk;
  std::string message;  // for a status other than kOk: what is wrong, with the file's path
  HelpSource source;
};

// Reads the help source at path and the includes it names. An include is
// looked for beside the file that names it; one that is missing, names a path
// outside that folder, or is already being read is a warning and is left out.
// The first topic of the source must come before any text of its own: a file
// whose first line that is not empty, a comment or an include is not a
// ".topic" header is not a help source.
ReadResult ReadHelpSource(const std::string& path, const FileSource& files);

// The source text of a line, with its file's path and number, for messages.
std::string Where(const HelpSource& source, uint32_t file, uint32_t line);

}  // namespace helphtml
