#include "text/file_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::AllocatedBytes;
using testing::AllocatesAhead;
using testing::TempDir;

constexpr uint64_t kMiB = 1 << 20;

TEST(FileReserve, AsksForAStepPastEachWriteWithinItsLimitAndTheFileSizeLimit) {
  TempDir dir;
  if (!AllocatesAhead(dir.Path())) GTEST_SKIP() << "this file system does not allocate ahead";
  const int fd = ::open(dir.File("file").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  FileReserve reserve;
  ReserveUpTo(reserve, 0, 3 * kMiB);
  ReserveAhead(fd, reserve, 100);  // a step past the write
  EXPECT_EQ(reserve.reserved, 100 + kReserveStep);
  ReserveAhead(fd, reserve, 50);  // within what is asked for: nothing
  EXPECT_EQ(reserve.reserved, 100 + kReserveStep);
  ReserveAhead(fd, reserve, 2 * kMiB + kMiB / 2);  // up to the limit, not past it
  EXPECT_EQ(reserve.reserved, 3 * kMiB);
  ReserveAhead(fd, reserve, 5 * kMiB);
  EXPECT_EQ(reserve.reserved, 3 * kMiB);
  EXPECT_FALSE(reserve.refused);
  EXPECT_EQ(AllocatedBytes(dir.File("file")), 3 * kMiB);
  struct stat status;
  ASSERT_EQ(::fstat(fd, &status), 0);
  EXPECT_EQ(status.st_size, 0);  // the size is the writes'
  ::close(fd);

  // A process that may not make files past 1 MiB asks for nothing past it.
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = kMiB;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int limited = ::open(dir.File("limited").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FileReserve within;
  ReserveUpTo(within, 0, 3 * kMiB);
  ReserveAhead(limited, within, 100);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(within.reserved, kMiB);
  EXPECT_EQ(AllocatedBytes(dir.File("limited")), kMiB);
  ::close(limited);
}

}  // namespace
}  // namespace vecthelp
