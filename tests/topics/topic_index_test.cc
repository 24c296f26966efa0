#include "topics/topic_index.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace vecthelp {
namespace {

// The boundary after start as a search of all the boundaries finds it.
bool SearchedNextBoundary(const BoundaryList& boundaries, int32_t start, int32_t& next) {
  int at = 0;
  if (!FindSorted(boundaries, start, at) || at + 1 >= boundaries.ItemCount()) return false;
  next = boundaries.PositionAt(at + 1);
  return true;
}

TEST(NextBoundary, TheBoundaryIndexFindsWhatTheSearchFinds) {
  // Boundaries close together and far apart, on the edges of the index's
  // stretches and between them, in lists of many boundaries and of few over
  // many megabytes (longer stretches): every position from before the first
  // to past the last, boundary or not.
  struct Case { const char* what; std::vector<int32_t> positions; } cases[] = {
      {"none", {}},
      {"one", {0}},
      {"close together", {0, 1, 2, 4095, 4096, 4097, 8191, 8192, 9000, 20000}},
      {"far apart", {18, 5'000'000, 5'004'096, 40'000'000}},
      {"few over much", {7, 300'000'000, 2'000'000'000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TopicIndex index;
    for (int32_t p : c.positions) ASSERT_TRUE(AddPosition(index.boundaries, p));
    MakeBoundaryIndex(index);
    std::vector<int32_t> probes = {-1, 0, 1};
    for (int32_t p : c.positions)
      for (int32_t d : {-4097, -4096, -1, 0, 1, 4095, 4096})
        if (static_cast<int64_t>(p) + d >= 0 && static_cast<int64_t>(p) + d <= INT32_MAX) probes.push_back(p + d);
    for (int32_t probe : probes) {
      int32_t indexed = -7, searched = -7;
      const bool by_index = NextBoundary(index, probe, indexed);
      EXPECT_EQ(by_index, SearchedNextBoundary(index.boundaries, probe, searched)) << probe;
      EXPECT_EQ(indexed, searched) << probe;
    }
    // Boundaries added after the index was made are found as well.
    for (int32_t p : {3, 4096 + 3}) AddPosition(index.boundaries, p);
    for (int32_t probe : {2, 3, 4096 + 3}) {
      int32_t indexed = -7, searched = -7;
      EXPECT_EQ(NextBoundary(index, probe, indexed), SearchedNextBoundary(index.boundaries, probe, searched));
      EXPECT_EQ(indexed, searched) << probe;
    }
  }
}

}  // namespace
}  // namespace vecthelp
