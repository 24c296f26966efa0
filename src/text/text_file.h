// TextFile: a text file read one line at a time, with byte-offset tell and
// seek, or written through a 128-byte buffer. The interrupt list is read into
// memory once, whole (a Snapshot), and every reader of the list reads those
// bytes: every pass sees the same list, even when the file changes or goes
// away during the run. The help source is written through a TextFile.
//
// Opening, reading, writing and closing leave a numeric code in the file
// (0 on success) that the caller takes with TakeIoCode, normally through
// CheckIo: the system's errno for a failed open or read, 101 for a write that
// wrote fewer bytes than asked, 103 for closing a file that is not open, 104
// for reading a file not open for reading, 105 for writing a file not open for
// writing, 75 (EOVERFLOW) for a list of 2 GiB or more, whose offsets do not
// fit into 32 bits. With the code the file keeps what failed (IoFailureOf),
// for the message that names it. The byte-offset operations leave no code;
// they answer -1 or false.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text/byte_scan.h"
#include "text/string255.h"
#include "text/sys_file.h"
#include "text/whole_file.h"

namespace vecthelp {

// The byte that ends a line. A list's first line end decides: when the first
// CR or LF byte of the file is a LF, the list is read with LF line ends, and a
// CR is an ordinary byte in it.
enum class LineEnd : uint8_t { kCr, kLf };

// The line end of bytes: kLf when their first CR or LF byte is a LF.
LineEnd LineEndOf(std::string_view bytes);

// A descriptor kept open. While it is, its file keeps its inode even when
// its name is removed, so no file made later can have the same identity.
class HeldDescriptor {
 public:
  HeldDescriptor() = default;
  explicit HeldDescriptor(int fd) : fd_(fd) {}
  HeldDescriptor(const HeldDescriptor&) = delete;
  HeldDescriptor& operator=(const HeldDescriptor&) = delete;
  HeldDescriptor(HeldDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HeldDescriptor& operator=(HeldDescriptor&& other) noexcept;
  ~HeldDescriptor() { Release(); }
  int fd() const { return fd_; }
  // Closes the descriptor (nothing when there is none).
  void Release();

 private:
  int fd_ = -1;
};

// The bytes of a file as read once, whole, with the line end they are read by.
struct Snapshot {
  ListBytes bytes;
  LineEnd line_end = LineEnd::kCr;
  bool regular = false;  // read from a regular file, whose identity follows
  dev_t device = 0;
  ino_t inode = 0;
  // A regular file's descriptor, kept open from the read on until
  // ReleaseIdentity: while it is held, device and inode name this file alone,
  // even when the list is removed during the run.
  HeldDescriptor held;
};

// The bytes that may be read from at on, a place in the snapshot's bytes:
// to their end, and past it over the zeros that pad them.
inline size_t ReadableFrom(const Snapshot& snapshot, const char* at) {
  const auto begin = reinterpret_cast<uintptr_t>(snapshot.bytes.data());
  const uintptr_t end = begin + snapshot.bytes.size();
  const auto from = reinterpret_cast<uintptr_t>(at);
  if (from < begin || from > end) return 0;  // not in the snapshot
  return static_cast<size_t>(end - from) + (snapshot.bytes.Padded() ? ListBytes::kZeroPadding : 0);
}

// Closes the descriptor that keeps the snapshot's identity its own; device
// and inode no longer tell the file apart from later ones.
inline void ReleaseIdentity(Snapshot& snapshot) { snapshot.held.Release(); }

// What an operation that left a code was doing.
enum class IoStep : uint8_t {
  kNone, kOpen, kCreate, kSameFile, kStandardOutput, kStandardError, kNotHelpSource, kLock,
  kRead, kWrite, kClose, kMisuse
};

struct IoFailure {
  IoStep step = IoStep::kNone;
  bool input = false;  // the file was (to be) read
  int reason = 0;      // the system's errno behind the code
};

enum class TextFileMode { kClosed, kInput, kOutput };

struct TextFile {
  static constexpr int kBufferSize = 128;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // A file still open when its owner goes away is closed; its buffered bytes
  // are written out first.
  ~TextFile();

  // The state below belongs to the operations of this header: nothing else
  // changes it.
  TextFileMode mode_ = TextFileMode::kClosed;
  std::string name_;
  int code_ = 0;  // the code of the last failed operation, until taken
  IoFailure failure_;
  // Input: the bytes read, the next one to take, and what ends a line.
  const unsigned char* input_ = nullptr;
  size_t input_size_ = 0;
  bool input_padded_ = false;  // zeros follow the input: a line is scanned for sixteen bytes at a time
  size_t input_at_ = 0;
  unsigned char line_end_ = 13;
  int pending_code_ = 0;  // a read that failed: given by the first read
  int pending_reason_ = 0;
  std::unique_ptr<Snapshot> own_;  // a file opened by name holds its bytes itself
  // Output. The bytes not yet handed on stand at out_, room_ of them at
  // most. For a pipe or a device that is buffer_: they go to the system 128
  // at a time. For a regular file it is the block of its handle: they stay
  // there until it is full, and go out up to the last block boundary of the
  // file, so that every write but the first after a flush is a whole block
  // of whole pages. A file in memory gathers its bytes in a block too.
  SysFile* handle_ = nullptr;
  unsigned char buffer_[kBufferSize];
  unsigned char* out_ = buffer_;
  uint32_t room_ = kBufferSize;
  uint32_t position_ = 0;  // next byte to put
};

// Reads the file name, whole, into snapshot and opens the file for reading
// from it, without locking anyone out. A failed open leaves the file closed
// with the system's code, or 75 for a regular file of 2 GiB or more; a read
// that fails leaves the file open on what was read, and its code comes with
// the first AtEnd or ReadLine. A call the system breaks off (EINTR) is made
// again unless interrupted answers true; its code is then EINTR.
int OpenRead(TextFile& file, const std::string& name, Snapshot& snapshot,
             const std::function<bool()>& interrupted = {});
// The same, with the bytes held by the file itself.
int OpenRead(TextFile& file, const std::string& name);
// Opens snapshot for reading (never fails); snapshot must outlive the file.
int OpenRead(TextFile& file, const Snapshot& snapshot);
// What OpenCreate makes sure of, on the file it opened, before it locks and
// empties it; a check that fails leaves the file as it was, closed, with the
// code EEXIST and the step named.
struct CreateChecks {
  // Not that very list (same device and inode): kSameFile.
  const Snapshot* list = nullptr;
  // Not the file standard output or standard error is (same device and
  // inode; the null device excepted, which keeps nothing): kStandardOutput,
  // kStandardError.
  bool not_standard_streams = false;
  // A regular file that is not empty must begin its first non-empty line
  // with one of these bytes (CR and LF end lines): kNotHelpSource. Empty:
  // any file. A file that cannot be read, and any file not regular, passes.
  std::string_view line_heads;
};

// Creates the file, or empties it when it exists, for writing. With checks
// given, the checks come first (in the order of CreateChecks); then the file
// (unless it is a character device) is locked for this run alone (flock, not
// waiting; EAGAIN when another run holds it) before it is emptied. An open the system breaks off is made again
// unless interrupted answers true (a FIFO without a reader waits in it); a
// write fails (101, the reason EINTR) once interrupted answers true, so that
// a write to a reader who stopped reading ends.
int OpenCreate(TextFile& file, const std::string& name, const CreateChecks* checks = nullptr,
               const std::function<bool()>& interrupted = {});
// A second descriptor of file, a regular file open for writing: the lock
// OpenCreate took stays while it is open, after file is closed too. -1 for
// any other file.
int HoldLock(const TextFile& file);
// Hands every byte written to file (open for writing) from now on to watch,
// in order, as it goes to the system: a regular file's in blocks, the rest
// with each write; all of it by Close. Nothing for a file in memory.
void WatchWrites(TextFile& file, std::function<void(std::string_view)> watch);
// Opens a file in memory for writing: what reaches the file is appended to sink.
int OpenToMemory(TextFile& file, std::string* sink);
// Writes out everything written so far (Output); the file stays open.
int Flush(TextFile& file);
// Writes out the buffer (Output) and closes; 103 when the file is not open.
int Close(TextFile& file);

// Reads one line: the bytes up to the next line end (CR, or LF for a list of
// LF line ends), at most 255 of them; a longer line comes in pieces. After a
// CR, a LF right after it is skipped too.
void ReadLine(TextFile& file, String255& s);
// ReadLine without the copy: the line as it stands in the bytes read (valid
// while they are), with the same cut at 255 characters and the same codes.
std::string_view ReadLineViewSlow(TextFile& file);
// Whether a line of padded bytes is next: the way of every list line, which
// the readers below find inline (the rest, the end and a file not open for
// reading, by the call).
inline bool PaddedLineNext(const TextFile& file) {
  return file.mode_ == TextFileMode::kInput && file.input_padded_ && file.input_at_ < file.input_size_;
}
// The most bytes the next line may have: 255, or what is left.
inline size_t NextLineLimit(const TextFile& file) {
  const size_t left = file.input_size_ - file.input_at_;
  return left < String255::kCapacity ? left : String255::kCapacity;
}
// Takes the next n bytes as a line of at most limit: a line of 255
// characters leaves the rest of the line (its 256th character, or its line
// end) for the next read; after a shorter one its line end is taken, and
// after a CR line end a LF right after it too.
inline std::string_view TakeLine(TextFile& file, size_t n, size_t limit) {
  const auto* p = reinterpret_cast<const char*>(file.input_ + file.input_at_);
  file.input_at_ += n;
  if (n < limit) {
    ++file.input_at_;
    if (file.line_end_ == 13 && file.input_at_ < file.input_size_ && file.input_[file.input_at_] == 10)
      ++file.input_at_;
  }
  return {p, n};
}
// ReadLineView that tells whether the line holds byte c, found in the same
// look at its bytes where they are padded.
inline std::string_view ReadLineViewWith(TextFile& file, char c, bool& holds_c) {
  if (!PaddedLineNext(file)) {
    const std::string_view line = ReadLineViewSlow(file);
    holds_c = !line.empty() && std::memchr(line.data(), static_cast<unsigned char>(c), line.size()) != nullptr;
    return line;
  }
  const size_t limit = NextLineLimit(file);
  const auto* p = reinterpret_cast<const char*>(file.input_ + file.input_at_);
  return TakeLine(file, ScanForWith(p, limit, static_cast<char>(file.line_end_), c, holds_c), limit);
}
inline std::string_view ReadLineView(TextFile& file) {
  if (!PaddedLineNext(file)) return ReadLineViewSlow(file);
  const size_t limit = NextLineLimit(file);
  const auto* p = reinterpret_cast<const char*>(file.input_ + file.input_at_);
  return TakeLine(file, ScanFor(p, limit, static_cast<char>(file.line_end_)), limit);
}
// The line of list that begins at offset start, as ReadLine gives it after a
// seek there; empty past the end.
std::string_view LineViewAt(const Snapshot& list, int32_t start);
// True when no further byte can be read.
bool AtEndSlow(TextFile& file);
inline bool AtEnd(TextFile& file) {
  if (file.mode_ == TextFileMode::kInput && file.input_at_ < file.input_size_) return false;
  return AtEndSlow(file);
}
// Puts the bytes into the buffer, writing it out each time it fills.
void WriteSlow(TextFile& file, std::string_view text);
inline void Write(TextFile& file, std::string_view text) {
  // Text that leaves room in the buffer only lands there.
  if (file.mode_ == TextFileMode::kOutput &&
      text.size() < static_cast<size_t>(file.room_ - file.position_)) {
    if (!text.empty()) std::memcpy(file.out_ + file.position_, text.data(), text.size());
    file.position_ = static_cast<uint32_t>(file.position_ + text.size());
    return;
  }
  WriteSlow(file, text);
}
// Room for n bytes in the output buffer, to be filled in place and handed
// on with CommitOutput: nullptr when the buffer has not that much room left
// (the bytes then go by Write). What is put there and not committed is
// written over by the next output.
inline unsigned char* OutputRoom(TextFile& file, size_t n) {
  if (file.mode_ != TextFileMode::kOutput || n >= static_cast<size_t>(file.room_ - file.position_))
    return nullptr;
  return file.out_ + file.position_;
}
// Hands on the first n bytes of the room OutputRoom gave, as a Write of them.
inline void CommitOutput(TextFile& file, size_t n) {
  file.position_ = static_cast<uint32_t>(file.position_ + n);
}
// Write of text, then CR LF.
inline void WriteLine(TextFile& file, std::string_view text) {
  if (file.mode_ == TextFileMode::kOutput &&
      text.size() + 2 < static_cast<size_t>(file.room_ - file.position_)) {
    unsigned char* at = file.out_ + file.position_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    file.position_ = static_cast<uint32_t>(file.position_ + text.size() + 2);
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

// Offset of the next byte to read (Input) or to land (Output); -1 when closed.
inline int32_t TextFilePos(TextFile& file) {
  switch (file.mode_) {
    case TextFileMode::kInput: return static_cast<int32_t>(file.input_at_);
    case TextFileMode::kOutput: return static_cast<int32_t>(file.handle_->pointer + file.position_);
    default: return -1;
  }
}
// Makes offset the next byte to read; a target past the end leaves nothing to
// read. False when the file is not open for reading or offset is negative.
bool TextSeek(TextFile& file, int32_t offset);
// Length of the file in bytes (Output: written so far, bytes still in the
// buffer not counted); -1 when closed.
int32_t TextFileSize(TextFile& file);

// The code left by the last operation that failed (0 when none), which is reset.
inline int TakeIoCode(TextFile& file) {
  int code = file.code_;
  file.code_ = 0;
  return code;
}
// What the last failed operation was doing, kept after its code is taken.
inline const IoFailure& IoFailureOf(const TextFile& file) { return file.failure_; }
inline const std::string& NameOf(const TextFile& file) { return file.name_; }
inline TextFileMode ModeOf(const TextFile& file) { return file.mode_; }

}  // namespace vecthelp
