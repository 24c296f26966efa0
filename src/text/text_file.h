// TextFile: a text file read or written through a 128-byte buffer, one line at
// a time, with byte-offset tell and seek. Every pass reads the interrupt list
// and writes the help source through it. The offsets that TextFilePos gives
// after a line are the offsets that TextSeek takes to come back to it.
//
// Opening, reading, writing and closing leave a numeric code in the file
// (0 on success) that the caller takes with TakeIoCode, normally through
// CheckIo: the system's errno for a failed open or read, 101 for a write that
// wrote fewer bytes than asked, 103 for closing a file that is not open, 104
// for reading a file not open for reading, 105 for writing a file not open for
// writing. The byte-offset operations leave no code; they answer -1 or false.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "text/string255.h"
#include "text/sys_file.h"

namespace vecthelp {

enum class TextFileMode { kClosed, kInput, kOutput };

class TextFile {
 public:
  static constexpr int kBufferSize = 128;
  // Places after the buffer that line reads may scan in blocks but never use.
  static constexpr int kScanPadding = 16;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // A file still open when its owner goes away is closed without writing out
  // its buffer: a run that ends early loses the bytes still in the buffer.
  ~TextFile();

 private:
  friend int OpenRead(TextFile&, const std::string&);
  friend int OpenCreate(TextFile&, const std::string&);
  friend int OpenAppend(TextFile&, const std::string&);
  friend int OpenToMemory(TextFile&, std::string*);
  friend int OpenFromMemory(TextFile&, std::string_view);
  friend bool WholeFileHeld(TextFile&, std::string_view&);
  friend int Close(TextFile&);
  friend void ReadLine(TextFile&, String255&);
  friend bool AtEnd(TextFile&);
  friend void Write(TextFile&, std::string_view);
  friend void WriteLine(TextFile&, std::string_view);
  friend void WriteSlow(TextFile&, std::string_view);
  friend bool AtEndSlow(TextFile&);
  friend int32_t TextFilePos(TextFile&);
  friend bool TextSeek(TextFile&, int32_t);
  friend int32_t TextFileSize(TextFile&);
  friend int TakeIoCode(TextFile&);
  friend TextFileMode ModeOf(const TextFile&);
  friend bool Refill(TextFile&);
  friend bool FlushBuffer(TextFile&);
  friend int OpenWith(TextFile&, const std::string&, TextFileMode,
                      const std::function<SysFile*(const std::string&, int&)>&);

  SysFile* handle_ = nullptr;
  TextFileMode mode_ = TextFileMode::kClosed;
  std::string name_;
  unsigned char buffer_[kBufferSize + kScanPadding];
  uint16_t position_ = 0;  // next byte to take (Input) or to put (Output)
  uint16_t end_ = 0;       // Input: valid bytes in the buffer
  int code_ = 0;           // the code of the last failed operation, until taken
};

// Opens an existing file for reading, without locking anyone out.
int OpenRead(TextFile& file, const std::string& name);
// Creates the file, or empties it when it exists, for writing.
int OpenCreate(TextFile& file, const std::string& name);
// Opens an existing file for writing at its end.
int OpenAppend(TextFile& file, const std::string& name);
// Opens a file in memory for writing: what reaches the file is appended to sink.
int OpenToMemory(TextFile& file, std::string* sink);
// Opens bytes in memory for reading, as a file that holds them.
int OpenFromMemory(TextFile& file, std::string_view bytes);
// For a file open for reading: true, with bytes set to its whole content, when
// the layer below holds all of it in one piece (see SysWholeFile).
bool WholeFileHeld(TextFile& file, std::string_view& bytes);
// Writes out the buffer (Output) and closes; 103 when the file is not open.
int Close(TextFile& file);

// Reads one line: the bytes up to the next CR (only CR ends a line, a LF right
// after it is skipped), at most 255 of them; a longer line comes in pieces.
void ReadLine(TextFile& file, String255& s);
// True when no further byte can be read; refills the buffer when it is used up.
bool AtEndSlow(TextFile& file);
inline bool AtEnd(TextFile& file) {
  if (file.mode_ == TextFileMode::kInput && file.position_ < file.end_) return false;
  return AtEndSlow(file);
}
// Puts the bytes into the buffer, writing it out each time it fills.
void WriteSlow(TextFile& file, std::string_view text);
inline void Write(TextFile& file, std::string_view text) {
  // Text that leaves room in the buffer only lands there.
  if (file.mode_ == TextFileMode::kOutput &&
      text.size() < static_cast<size_t>(TextFile::kBufferSize - file.position_)) {
    if (!text.empty()) std::memcpy(file.buffer_ + file.position_, text.data(), text.size());
    file.position_ = static_cast<uint16_t>(file.position_ + text.size());
    return;
  }
  WriteSlow(file, text);
}
// Write of text, then CR LF.
inline void WriteLine(TextFile& file, std::string_view text) {
  if (file.mode_ == TextFileMode::kOutput &&
      text.size() + 2 < static_cast<size_t>(TextFile::kBufferSize - file.position_)) {
    unsigned char* at = file.buffer_ + file.position_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    file.position_ = static_cast<uint16_t>(file.position_ + text.size() + 2);
    return;
  }
  Write(file, text);
  if (file.code_) return;
  Write(file, std::string_view("\r\n", 2));
}
inline void WriteLine(TextFile& file, const String255& text) { WriteLine(file, text.View()); }
inline void Write(TextFile& file, const String255& text) { Write(file, text.View()); }
inline void WriteLine(TextFile& file, const char* text) { WriteLine(file, std::string_view(text)); }
inline void Write(TextFile& file, const char* text) { Write(file, std::string_view(text)); }
inline void WriteLine(TextFile& file, const std::string& text) {
  WriteLine(file, std::string_view(text));
}
inline void Write(TextFile& file, const std::string& text) { Write(file, std::string_view(text)); }

// Offset of the next byte to read (Input) or to land (Output); -1 when closed
// or when the system cannot tell the file pointer.
int32_t TextFilePos(TextFile& file);
// Makes offset the next byte to read. A target among the bytes loaded last only
// moves the buffer position; any other costs one absolute seek. False when the
// file is not open for reading or the system refuses the move.
bool TextSeek(TextFile& file, int32_t offset);
// Length of the file in bytes (bytes still in an output buffer not counted);
// -1 when closed or when a system call fails.
int32_t TextFileSize(TextFile& file);

// The code left by the last operation that failed (0 when none), which is reset.
inline int TakeIoCode(TextFile& file) {
  int code = file.code_;
  file.code_ = 0;
  return code;
}
inline TextFileMode ModeOf(const TextFile& file) { return file.mode_; }

}  // namespace vecthelp
