#include "text/sys_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vecthelp {

namespace {

constexpr long kWriteBlockSize = 64 * 1024;
constexpr long kReadBlockSize = 16 * 1024;
// 10 MiB of a file held at most: a list of the largest size the index holds
// stays whole in memory, so no pass reads a block twice.
constexpr int kReadBlocksPerFile = 640;

bool g_caching = true;
SysCallCounts g_counts;

}  // namespace

// The blocks of one file that are held for all its readers, as a disk cache
// would hold them: the passes jump around in the list (tables sort after all
// entries) and reopen it for every description search.
struct ReadBlock {
  int64_t index = -1;  // block number in the file, -1 when unused
  long size = 0;       // bytes valid (fewer than a block only at the end)
  uint64_t used = 0;   // last use, for replacing the oldest
  unsigned char* bytes = nullptr;  // in the arena, or allocated when first used
  bool owned = false;              // allocated on its own, not in the arena
};

struct ReadCache {
  using Block = ReadBlock;
  ReadCache() = default;
  ReadCache(const ReadCache&) = delete;
  ReadCache& operator=(const ReadCache&) = delete;
  ~ReadCache() {
    for (Block& b : blocks)
      if (b.owned) delete[] b.bytes;
    std::free(arena);
  }
  // The blocks of a file of the size known at the first open, in one piece:
  // the whole list is read into it once, and large pages make that cheap.
  unsigned char* arena = nullptr;
  int arena_blocks = 0;
  void MakeArena(off_t file_size);
  std::string name;  // the path it was opened by
  int fd = -1;       // one descriptor for all readers: each has its own pointer
  int readers = 0;
  // What the file was when its blocks were read: a file opened again by the
  // next pass finds them still valid when it is the same, unchanged file.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};
  uint64_t clock = 0;
  int used_blocks = 0;
  Block blocks[kReadBlocksPerFile];
  std::vector<int> slot_of;  // by block number: its slot in blocks, or -1
};

void ReadCache::MakeArena(off_t file_size) {
  // One block more than the size needs: a file that grows a little still fits.
  long long wanted = file_size / kReadBlockSize + 2;
  if (wanted > kReadBlocksPerFile) wanted = kReadBlocksPerFile;
  constexpr size_t kLargePage = 2 * 1024 * 1024;
  size_t bytes = static_cast<size_t>(wanted) * kReadBlockSize;
  size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (!p) return;  // the blocks are then allocated one by one
#if defined(MADV_HUGEPAGE)
  // Only the whole large pages the blocks fill: a last one filled in part
  // would make the memory in use larger than the blocks.
  if (bytes >= kLargePage) ::madvise(p, bytes / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
  arena = static_cast<unsigned char*>(p);
  arena_blocks = static_cast<int>(wanted);
}


namespace {

SysFile* g_open_files = nullptr;
std::vector<ReadCache*> g_caches;
// The blocks of the file whose last reader closed last, kept for the next pass.
ReadCache* g_kept = nullptr;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Unchanged(const ReadCache* c, const struct stat& st) {
  return c->device == st.st_dev && c->inode == st.st_ino && c->size == st.st_size &&
         SameTime(c->modified, st.st_mtim) && SameTime(c->changed, st.st_ctim);
}

void DropKept() {
  delete g_kept;
  g_kept = nullptr;
}

// The cache of a file that is open for reading by this name, or nullptr.
ReadCache* FindCache(const std::string& name) {
  for (ReadCache* c : g_caches)
    if (c->name == name) return c;
  return nullptr;
}

// The blocks and the descriptor go with the last reader, so a file changed
// between the passes is read afresh. Gives the system's code of a failed close.
int DetachCache(ReadCache* c) {
  if (--c->readers > 0) return 0;
  for (size_t i = 0; i < g_caches.size(); ++i)
    if (g_caches[i] == c) {
      g_caches.erase(g_caches.begin() + i);
      break;
    }
  ++g_counts.closes;
  int code = ::close(c->fd) != 0 ? errno : 0;
  c->fd = -1;
  DropKept();
  g_kept = c;
  return code;
}

void Link(SysFile* f) {
  f->next = g_open_files;
  if (g_open_files) g_open_files->prev = f;
  g_open_files = f;
}

void Unlink(SysFile* f) {
  if (f->prev) f->prev->next = f->next; else g_open_files = f->next;
  if (f->next) f->next->prev = f->prev;
}

SysFile* Open(const std::string& name, int flags, bool writing, int& errno_out) {
  if (!writing && g_caching) {
    // A second reader of a file already open (the description searches open
    // the list while the pass holds it) shares its descriptor and blocks.
    if (ReadCache* c = FindCache(name)) {
      auto* f = new SysFile;
      f->fd = c->fd;
      f->cached = true;
      f->cache = c;
      ++c->readers;
      Link(f);
      errno_out = 0;
      return f;
    }
  }
  ++g_counts.opens;
  int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    errno_out = errno;
    return nullptr;
  }
  auto* f = new SysFile;
  f->fd = fd;
  f->writing = writing;
  if (writing && (flags & O_TRUNC) == 0) {
    ++g_counts.seeks;
    ::lseek(fd, 0, SEEK_END);
  }
  struct stat st;
  // Only regular files are cached: a pipe, a terminal or a device like /dev/full
  // sees every call as the plain system would make it.
  if (g_caching && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    f->cached = true;
    if (writing) {
      f->block.reset(new unsigned char[kWriteBlockSize]);
      ++g_counts.seeks;
      f->pointer = ::lseek(fd, 0, SEEK_CUR);
    } else {
      ReadCache* c = nullptr;
      if (g_kept && Unchanged(g_kept, st)) {
        c = g_kept;
        g_kept = nullptr;
      } else {
        c = new ReadCache;
        c->device = st.st_dev;
        c->inode = st.st_ino;
        c->size = st.st_size;
        c->modified = st.st_mtim;
        c->changed = st.st_ctim;
        c->MakeArena(st.st_size);
      }
      c->name = name;
      c->fd = fd;
      c->readers = 1;
      g_caches.push_back(c);
      f->cache = c;
    }
  }
  // Blocks kept of a file that is now opened for writing are no longer sure.
  if (writing && g_kept && f->cached && g_kept->device == st.st_dev && g_kept->inode == st.st_ino)
    DropKept();
  Link(f);
  errno_out = 0;
  return f;
}

// The block of the file that holds offset, read when it is not held; nullptr
// with errno_out set when the read fails.
ReadBlock* BlockAt(SysFile* f, int64_t offset, int& errno_out) {
  int64_t index = offset / kReadBlockSize;
  if (f->last && f->last->index == index) return f->last;
  ReadCache* c = f->cache;
  if (index < static_cast<int64_t>(c->slot_of.size()) && c->slot_of[index] >= 0) {
    ReadBlock* b = &c->blocks[c->slot_of[index]];
    b->used = ++c->clock;
    return f->last = b;
  }
  // A free slot while there is one, then the one used longest ago.
  ReadBlock* oldest = nullptr;
  if (c->used_blocks < kReadBlocksPerFile) {
    oldest = &c->blocks[c->used_blocks++];
  } else {
    oldest = &c->blocks[0];
    for (ReadBlock& b : c->blocks)
      if (b.used < oldest->used) oldest = &b;
  }
  if (!oldest->bytes) {
    int slot = static_cast<int>(oldest - c->blocks);
    if (slot < c->arena_blocks) {
      oldest->bytes = c->arena + static_cast<size_t>(slot) * kReadBlockSize;
    } else {
      oldest->bytes = new unsigned char[kReadBlockSize];
      oldest->owned = true;
    }
  }
  ++g_counts.reads;
  ssize_t n = ::pread(f->fd, oldest->bytes, kReadBlockSize, index * kReadBlockSize);
  if (n < 0) {
    errno_out = errno;
    return nullptr;
  }
  g_counts.bytes_read += n;
  // Other readers may hold this block as their last one: it changes under them.
  for (SysFile* other = g_open_files; other; other = other->next)
    if (other->last == oldest) other->last = nullptr;
  if (oldest->index >= 0) c->slot_of[oldest->index] = -1;
  if (index >= static_cast<int64_t>(c->slot_of.size())) c->slot_of.resize(index + 1, -1);
  c->slot_of[index] = static_cast<int>(oldest - c->blocks);
  oldest->index = index;
  oldest->size = n;
  oldest->used = ++c->clock;
  return f->last = oldest;
}

// Writes out the gathered bytes; false when the system wrote fewer.
bool FlushGathered(SysFile* f) {
  if (!f->cached || !f->writing || f->block_size == 0) return !f->write_failed;
  long done = 0;
  while (done < f->block_size) {
    ++g_counts.writes;
    ssize_t n = ::write(f->fd, f->block.get() + done, f->block_size - done);
    if (n <= 0) break;
    done += n;
    g_counts.bytes_written += n;
  }
  if (done < f->block_size) f->write_failed = true;
  f->block_size = 0;
  return !f->write_failed;
}

}  // namespace

SysFile* SysOpenRead(const std::string& name, int& errno_out) {
  return Open(name, O_RDONLY, false, errno_out);
}

SysFile* SysOpenCreate(const std::string& name, int& errno_out) {
  return Open(name, O_WRONLY | O_CREAT | O_TRUNC, true, errno_out);
}

SysFile* SysOpenAppend(const std::string& name, int& errno_out) {
  return Open(name, O_WRONLY, true, errno_out);
}

SysFile* SysOpenMemoryRead(std::string_view bytes) {
  auto* f = new SysFile;
  f->cached = true;  // its pointer is known without a call
  f->source = bytes.data();
  f->source_size = static_cast<int64_t>(bytes.size());
  f->from_memory = true;
  return f;
}

bool SysWholeFile(SysFile* f, std::string_view& bytes) {
  if (!f->cache || f->writing) return false;
  // Every block from the first to the one that reached the end of the file,
  // each in the slot of its number: the slots lie one after the other.
  const ReadCache* c = f->cache;
  if (!c->arena) return false;
  int64_t size = 0;
  for (int64_t index = 0;; ++index) {
    if (index >= static_cast<int64_t>(c->slot_of.size()) || c->slot_of[index] != index ||
        index >= c->arena_blocks)
      return false;
    const ReadBlock& b = c->blocks[index];
    size += b.size;
    if (b.size < kReadBlockSize) break;  // the end of the file
  }
  bytes = std::string_view(reinterpret_cast<const char*>(c->arena), static_cast<size_t>(size));
  return true;
}

SysFile* SysOpenMemory(std::string* sink) {
  auto* f = new SysFile;
  f->cached = true;  // its pointer is known without a call
  f->writing = true;
  f->sink = sink;
  f->pointer = static_cast<int64_t>(sink->size());
  return f;
}

long SysRead(SysFile* f, void* buffer, long count, int& errno_out) {
  errno_out = 0;
  if (f->sink) return 0;  // nothing to read in a file of written text
  if (f->from_memory) {
    int64_t available = f->source_size - f->pointer;
    if (available <= 0) return 0;
    long n = count < available ? count : static_cast<long>(available);
    std::memcpy(buffer, f->source + f->pointer, n);
    f->pointer += n;
    return n;
  }
  if (!f->cached || f->writing) {
    ++g_counts.reads;
    ssize_t n = ::read(f->fd, buffer, count);
    if (n < 0) {
      errno_out = errno;
      return -1;
    }
    g_counts.bytes_read += n;
    return n;
  }
  ReadBlock* block = BlockAt(f, f->pointer, errno_out);
  if (!block) return -1;
  long offset_in_block = static_cast<long>(f->pointer - block->index * kReadBlockSize);
  long available = block->size - offset_in_block;
  if (available <= 0) return 0;  // the end of the file
  long n = count < available ? count : available;
  std::memcpy(buffer, block->bytes + offset_in_block, n);
  f->pointer += n;
  return n;
}

long SysWrite(SysFile* f, const void* buffer, long count) {
  if (f->sink) {
    f->sink->append(static_cast<const char*>(buffer), count);
    f->pointer += count;
    return count;
  }
  if (!f->cached) {
    long done = 0;
    while (done < count) {
      ++g_counts.writes;
      ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, count - done);
      if (n <= 0) break;
      done += n;
      g_counts.bytes_written += n;
    }
    return done;
  }
  if (f->write_failed) return 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  long done = 0;
  while (done < count) {
    if (f->block_size == kWriteBlockSize && !FlushGathered(f)) return done;
    long room = kWriteBlockSize - f->block_size;
    long n = count - done < room ? count - done : room;
    std::memcpy(f->block.get() + f->block_size, bytes + done, n);
    f->block_size += n;
    done += n;
  }
  f->pointer += count;
  return count;
}

int64_t SysSeekFull(SysFile* f, int64_t offset, SysWhence whence) {
  if (f->from_memory) {
    int64_t target = whence == SysWhence::kStart     ? offset
                     : whence == SysWhence::kCurrent ? f->pointer + offset
                                                     : f->source_size + offset;
    if (target < 0) return -1;
    f->pointer = target;
    return target;
  }
  if (f->sink) {
    // Written text only grows at its end: no other place can be sought.
    int64_t target = whence == SysWhence::kStart ? offset : f->pointer + offset;
    return target == f->pointer ? target : -1;
  }
  if (!f->cached) {
    ++g_counts.seeks;
    int how = whence == SysWhence::kStart ? SEEK_SET
              : whence == SysWhence::kCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(f->fd, static_cast<off_t>(offset), how);
    return r < 0 ? -1 : static_cast<int64_t>(r);
  }
  int64_t target;
  switch (whence) {
    case SysWhence::kStart: target = offset; break;
    case SysWhence::kCurrent: target = f->pointer + offset; break;
    default: {
      struct stat st;
      if (::fstat(f->fd, &st) != 0) return -1;
      int64_t size = st.st_size;
      if (f->writing) size += f->block_size;
      target = size + offset;
    }
  }
  if (target < 0) return -1;
  if (f->writing && target != f->pointer) {
    // Moving the pointer of a file being written: the gathered bytes go out
    // first so that they land where they were meant to.
    FlushGathered(f);
    ++g_counts.seeks;
    if (::lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) return -1;
  }
  f->pointer = target;
  return target;
}

int SysClose(SysFile* f) {
  if (f->sink || f->from_memory) {
    delete f;
    return 0;
  }
  int code = FlushGathered(f) ? 0 : 101;
  Unlink(f);
  if (f->cache) {
    int close_code = DetachCache(f->cache);
    if (code == 0) code = close_code;
  } else {
    ++g_counts.closes;
    if (::close(f->fd) != 0 && code == 0) code = errno;
  }
  delete f;
  return code;
}

void FlushAllSysFiles() {
  for (SysFile* f = g_open_files; f; f = f->next) FlushGathered(f);
  DropKept();  // the next run reads its lists afresh
}

void SetSysFileCaching(bool on) {
  g_caching = on;
  DropKept();
}

const SysCallCounts& SysCalls() { return g_counts; }

}  // namespace vecthelp
