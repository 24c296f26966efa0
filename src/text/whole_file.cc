#include "text/whole_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vecthelp {

namespace {
constexpr size_t kHugePage = 2 << 20;
}  // namespace

ListBytes& ListBytes::operator=(ListBytes&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    padded_ = other.padded_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    other.padded_ = false;
  }
  return *this;
}

ListBytes::~ListBytes() { std::free(data_); }

char* ListBytes::Reserve(size_t capacity) {
  if (capacity <= capacity_) return data_;
  if (capacity >= kHugePage) {
    const size_t rounded = (capacity + kHugePage - 1) / kHugePage * kHugePage;
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0) return nullptr;
    ::madvise(block, rounded, MADV_HUGEPAGE);
    if (size_ > 0) std::memcpy(block, data_, size_);
    std::free(data_);
    data_ = static_cast<char*>(block);
    capacity_ = rounded;
    return data_;
  }
  char* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (!grown) return nullptr;
  data_ = grown;
  capacity_ = capacity;
  return data_;
}

void ListBytes::Assign(std::string_view bytes) {
  char* to = Reserve(bytes.size());
  if (!to && !bytes.empty()) throw std::bad_alloc();
  if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
  size_ = bytes.size();
  padded_ = false;
}

void ListBytes::ShrinkToFit() {
  // The zeros that pad the bytes stay.
  const size_t keep = size_ + (padded_ ? kZeroPadding : 0);
  if (capacity_ == keep) return;
  if (keep == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  }
  if (char* fitted = static_cast<char*>(std::realloc(data_, keep))) {
    data_ = fitted;
    capacity_ = keep;
  }
}

void ListBytes::PadWithZeros() {
  padded_ = false;
  if (!Reserve(size_ + kZeroPadding)) return;
  std::memset(data_ + size_, 0, kZeroPadding);
  padded_ = true;
}

int ReadWhole(int fd, ListBytes& bytes, size_t expected, size_t most,
              const std::function<bool()>& interrupted) {
  bytes.Clear();
  // One byte more than a regular file holds: its end is seen at once.
  size_t room = expected > 0 ? expected + 1 : 64 * 1024;
  // Room for one byte past the most taken, so that more is seen as more.
  const size_t ceiling = most + 1;
  if (room > ceiling) room = ceiling;
  for (;;) {
    if (bytes.size() == room) room = room < ceiling / 2 ? room * 2 : ceiling;
    const size_t at = bytes.size();
    // Room for the zeros that may follow the bytes too, so that padding them
    // never moves them (PadWithZeros).
    char* to = bytes.Reserve(room + ListBytes::kZeroPadding);
    if (!to) throw std::bad_alloc();
    ssize_t n = ::read(fd, to + at, room - at);
    if (n < 0) {
      if (errno == EINTR && !(interrupted && interrupted())) continue;
      return errno;
    }
    bytes.SetSize(at + static_cast<size_t>(n));
    if (n == 0) return 0;
    if (bytes.size() > most) return EOVERFLOW;
  }
}

}  // namespace vecthelp
