// Reading a file whole, into one block of memory: the interrupt list, and a
// help source for the tools that read one. A regular file is read into a
// block of its size (one byte more, so that its end is seen at once); a pipe,
// a FIFO or a device into a block that doubles as it fills, never far past
// the most the caller takes.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace vecthelp {

// Bytes in one block of memory that is not cleared before it is filled: a
// list of megabytes is read straight into it.
class ListBytes {
 public:
  ListBytes() = default;
  ListBytes(const ListBytes&) = delete;
  ListBytes& operator=(const ListBytes&) = delete;
  ListBytes(ListBytes&& other) noexcept { *this = std::move(other); }
  ListBytes& operator=(ListBytes&& other) noexcept;
  ~ListBytes();

  const char* data() const { return data_ ? data_ : ""; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  operator std::string_view() const { return {data(), size_}; }
  // Room for capacity bytes (the bytes held stay); nullptr when there is none.
  char* Reserve(size_t capacity);
  // The first size bytes of the room are the bytes held.
  void SetSize(size_t size) {
    size_ = size;
    padded_ = false;
  }
  // Holds a copy of bytes (a list made in memory).
  void Assign(std::string_view bytes);
  void Clear() {
    size_ = 0;
    padded_ = false;
  }
  // Gives back the room beyond the bytes held.
  void ShrinkToFit();
  // Zero bytes after the bytes held, so that a scan many bytes at a time may
  // read past the last of them (up to 63: see byte_scan.h): kZeroPadding of
  // them, or none when there is no room (Padded tells).
  static constexpr size_t kZeroPadding = 64;
  void PadWithZeros();
  bool Padded() const { return padded_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool padded_ = false;
};

// Reads fd from where it stands to its end into bytes. expected: the size of
// a regular file (0 for any other file); most: the largest number of bytes
// taken. Gives 0; or the system's code of the read that failed (the bytes
// read before it stay); or EOVERFLOW once more than most bytes came. A read
// the system breaks off (EINTR) is made again unless interrupted answers
// true; its code is then EINTR. Throws std::bad_alloc when there is no room.
int ReadWhole(int fd, ListBytes& bytes, size_t expected, size_t most,
              const std::function<bool()>& interrupted = {});

}  // namespace vecthelp
