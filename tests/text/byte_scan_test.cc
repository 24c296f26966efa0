#include "text/byte_scan.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace vecthelp {
namespace {

// The first c in [p, p + limit), or limit: what the scans must give.
size_t Expected(const std::string& bytes, size_t limit, char c) {
  const void* hit = std::memchr(bytes.data(), c, limit);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - bytes.data()) : limit;
}

TEST(ByteScan, FindsWhatMemchrFindsAtEveryPlaceOfABlock) {
  // Spans of every length up to 140, the byte at every place, before and
  // after the span and at the edges of a look, with the other byte around
  // it; the span is followed by the 63 bytes a scan may read, which hold
  // both bytes.
  for (size_t limit = 0; limit <= 140; ++limit) {
    for (size_t at = 0; at <= limit + 1; ++at) {
      for (size_t other_at : {size_t{0}, at > 0 ? at - 1 : 0, at + 1, limit + 3}) {
        std::string bytes(limit, 'x');
        for (size_t k = 0; k < kScanOverread; ++k) bytes += k % 2 ? '(' : '\r';
        if (at < bytes.size()) bytes[at] = '\r';
        if (other_at < limit) bytes[other_at] = '(';
        SCOPED_TRACE(testing::Message() << limit << " " << at << " " << other_at);
        const size_t want = Expected(bytes, limit, '\r');
        EXPECT_EQ(ScanFor(bytes.data(), limit, '\r'), want);
        bool other = false;
        EXPECT_EQ(ScanForWith(bytes.data(), limit, '\r', '(', other), want);
        EXPECT_EQ(other, std::memchr(bytes.data(), '(', want) != nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace vecthelp
