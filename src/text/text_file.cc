#include "text/text_file.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vecthelp {

namespace {
constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
// Copies the bytes of from[0 .. limit) that come before the first CR to to;
// gives how many there were. Sixteen bytes are taken at a time, as long as
// from + readable and to + writable (both at least limit) are not passed:
// what lies past limit is copied along but not looked at.
int CopyToCr(const unsigned char* from, int limit, int readable, unsigned char* to, int writable) {
  int n = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const int blocks_end = (readable < writable ? readable : writable) - 16;
  while (n < limit && n <= blocks_end) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), v);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    const int left = limit - n;
    if (left < 16) mask &= (1u << left) - 1;
    if (mask) return n + std::countr_zero(mask);
    if (left <= 16) return limit;
    n += 16;
  }
#else
  (void)readable;
  (void)writable;
#endif
  for (; n < limit && from[n] != kCr; ++n) to[n] = from[n];
  return n;
}

}  // namespace

TextFile::~TextFile() {
  if (mode_ != TextFileMode::kClosed) SysClose(handle_);
}

// Writes the buffered bytes out; false (code 101) when fewer were written.
bool FlushBuffer(TextFile& file) {
  long n = file.position_;
  file.position_ = 0;
  if (n == 0) return true;
  if (SysWrite(file.handle_, file.buffer_, n) != n) {
    file.code_ = 101;
    return false;
  }
  return true;
}

int OpenWith(TextFile& file, const std::string& name, TextFileMode mode,
             const std::function<SysFile*(const std::string&, int&)>& open) {
  if (file.mode_ != TextFileMode::kClosed) Close(file);
  file.code_ = 0;
  file.name_ = name;
  file.position_ = 0;
  file.end_ = 0;
  int error = 0;
  file.handle_ = open(name, error);
  if (!file.handle_) {
    file.mode_ = TextFileMode::kClosed;
    file.code_ = error;
    return error;
  }
  file.mode_ = mode;
  return 0;
}

int OpenRead(TextFile& file, const std::string& name) {
  return OpenWith(file, name, TextFileMode::kInput, SysOpenRead);
}

int OpenCreate(TextFile& file, const std::string& name) {
  return OpenWith(file, name, TextFileMode::kOutput, SysOpenCreate);
}

int OpenAppend(TextFile& file, const std::string& name) {
  return OpenWith(file, name, TextFileMode::kOutput, SysOpenAppend);
}

int OpenToMemory(TextFile& file, std::string* sink) {
  return OpenWith(file, "", TextFileMode::kOutput,
                  [sink](const std::string&, int&) { return SysOpenMemory(sink); });
}

int OpenFromMemory(TextFile& file, std::string_view bytes) {
  return OpenWith(file, "", TextFileMode::kInput,
                  [bytes](const std::string&, int&) { return SysOpenMemoryRead(bytes); });
}

bool WholeFileHeld(TextFile& file, std::string_view& bytes) {
  return file.mode_ == TextFileMode::kInput && SysWholeFile(file.handle_, bytes);
}

int Close(TextFile& file) {
  if (file.mode_ == TextFileMode::kClosed) {
    file.code_ = 103;
    return 103;
  }
  int code = 0;
  if (file.mode_ == TextFileMode::kOutput && !FlushBuffer(file)) code = 101;
  int close_code = SysClose(file.handle_);
  if (code == 0) code = close_code;
  file.handle_ = nullptr;
  file.mode_ = TextFileMode::kClosed;
  file.position_ = file.end_ = 0;
  if (code) file.code_ = code;
  return code;
}

// Loads the next block at the file pointer; false when it brought no byte.
// A failed read leaves the buffer empty and its code in the file.
bool Refill(TextFile& file) {
  int error = 0;
  long n = SysRead(file.handle_, file.buffer_, TextFile::kBufferSize, error);
  file.position_ = 0;
  if (n < 0) {
    file.end_ = 0;
    file.code_ = error;
    return false;
  }
  file.end_ = static_cast<uint16_t>(n);
  return n > 0;
}

void ReadLine(TextFile& file, String255& s) {
  s.SetLength(0);
  if (file.mode_ != TextFileMode::kInput) {
    file.code_ = 104;
    return;
  }
  bool at_end = false;
  unsigned char* collected = s.MutableBytes();
  int length = 0;
  while (length < String255::kCapacity) {
    if (file.position_ == file.end_ && !Refill(file)) {
      at_end = true;
      break;
    }
    // Take the run of bytes up to the next CR out of the buffer at once.
    const unsigned char* p = file.buffer_ + file.position_;
    int available = file.end_ - file.position_;
    int room = String255::kCapacity - length;
    int limit = available < room ? available : room;
    int n = CopyToCr(p, limit, TextFile::kBufferSize + TextFile::kScanPadding - file.position_,
                     collected + length, room);
    length += n;
    file.position_ = static_cast<uint16_t>(file.position_ + n);
    if (n < limit) break;  // stopped before a CR
  }
  s.SetLength(length);
  if (length == String255::kCapacity || at_end) return;
  // The next unread byte is the CR that ended the line: skip it and a LF after it.
  ++file.position_;
  if (file.position_ == file.end_ && !Refill(file)) return;
  if (file.buffer_[file.position_] == kLf) ++file.position_;
}

bool AtEndSlow(TextFile& file) {
  if (file.mode_ != TextFileMode::kInput) {
    file.code_ = 104;
    return true;
  }
  if (file.position_ < file.end_) return false;
  return !Refill(file);
}

void WriteSlow(TextFile& file, std::string_view text) {
  if (file.mode_ != TextFileMode::kOutput) {
    file.code_ = 105;
    return;
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    size_t room = TextFile::kBufferSize - file.position_;
    size_t n = left < room ? left : room;
    std::memcpy(file.buffer_ + file.position_, p, n);
    file.position_ = static_cast<uint16_t>(file.position_ + n);
    p += n;
    left -= n;
    if (file.position_ == TextFile::kBufferSize && !FlushBuffer(file)) return;
  }
}

int32_t TextFilePos(TextFile& file) {
  if (file.mode_ == TextFileMode::kClosed) return -1;
  int64_t pointer = SysSeek(file.handle_, 0, SysWhence::kCurrent);
  if (pointer < 0) return -1;
  if (file.mode_ == TextFileMode::kOutput) return static_cast<int32_t>(pointer + file.position_);
  if (file.end_ == 0) return static_cast<int32_t>(pointer);
  return static_cast<int32_t>(pointer - (file.end_ - file.position_));
}

bool TextSeek(TextFile& file, int32_t offset) {
  if (file.mode_ != TextFileMode::kInput) return false;
  int64_t pointer = SysSeek(file.handle_, 0, SysWhence::kCurrent);
  if (pointer < 0) return false;
  int32_t buffer_start = static_cast<int32_t>(pointer - file.end_);
  int64_t delta = static_cast<int64_t>(offset) - buffer_start;
  if (delta >= 0 && delta < file.end_) {
    file.position_ = static_cast<uint16_t>(delta);
    return true;
  }
  if (SysSeek(file.handle_, offset, SysWhence::kStart) < 0) return false;
  file.position_ = 0;
  file.end_ = 0;
  return true;
}

int32_t TextFileSize(TextFile& file) {
  if (file.mode_ == TextFileMode::kClosed) return -1;
  int64_t pointer = SysSeek(file.handle_, 0, SysWhence::kCurrent);
  if (pointer < 0) return -1;
  int64_t size = SysSeek(file.handle_, 0, SysWhence::kEnd);
  if (size < 0) return -1;
  if (SysSeek(file.handle_, pointer, SysWhence::kStart) < 0) return -1;
  return static_cast<int32_t>(size);
}

}  // namespace vecthelp
