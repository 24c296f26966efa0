#include "topics/topic_list.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "topics/record_heap.h"
#include "console/run_end.h"

namespace vecthelp {
namespace {

std::string Keys(const TopicList& list) {
  std::string out;
  for (int i = 0; i < list.ItemCount(); ++i) {
    if (i) out += ",";
    out += list.RecordAt(i)->Key.View();
  }
  return out;
}

AddTopicResult Add(TopicList& topics, BoundaryList& boundaries, const std::string& key,
                   int32_t start = 0, const std::string& owner = "") {
  return AddTopic(topics, boundaries, String255(key), String255(owner), start);
}

TEST(TopicList, WorkedExampleOrder) {
  TopicList topics;
  BoundaryList boundaries;
  const char* added[] = {"44I21",     "44I21AH4C", "44I21AX4B00",   "44I21AH4B",
                         "4FI21AH4C", "  T0001",   "42M00400017",   "4BP0060",
                         "44I10AH00", "44I21AL4B", "56I10AH12BL10", "56I10AH12"};
  int start = 0;
  for (const char* key : added) EXPECT_EQ(Add(topics, boundaries, key, start += 10), AddTopicResult::kStored);
  EXPECT_EQ(Keys(topics),
            "44I10AH00,56I10AH12,56I10AH12BL10,44I21,44I21AH4B,44I21AL4B,44I21AX4B00,"
            "4FI21AH4C,44I21AH4C,42M00400017,4BP0060,  T0001");
  EXPECT_EQ(boundaries.ItemCount(), 12);
}

// Keys of every shape, with many near-equal ones: interrupts with AH, AL, AX
// and further codes, the same code in other categories, short keys, tables,
// memory locations, far calls, ports, CMOS locations.
std::vector<std::string> MixedKeys(int count, unsigned seed) {
  const char* shapes[] = {"I%02X", "I%02XAH%02X", "I%02XAL%02X", "I%02XAX%02X00", "I%02XAH%02XBL10",
                          "I%02XAX%02X01SI", "M%02X00%02X17", "a%02X00%02X00", "P00%02X", "P00%02X00%02X",
                          "R%02X", "S", "T00%02X", "I%X", "I%02X%02X"};
  std::vector<std::string> keys;
  unsigned x = seed;
  auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
  for (int i = 0; i < count; ++i) {
    char body[40];
    std::snprintf(body, sizeof body, shapes[next() % 15], next() % 6 + 0x20, next() % 8 * 0x11);
    char category[3];
    std::snprintf(category, sizeof category, "%02X", 0x41 + next() % 3);
    keys.push_back((body[0] == 'T' ? std::string("  ") : std::string(category)) + body);
  }
  return keys;
}

TEST(TopicList, DeferredOrderEqualsAddingOneByOne) {
  // The deferred order sorts by a code of each part's first characters and
  // by the comparison where the codes are the same; a list with a zero byte
  // in a key is sorted by the comparison alone. Both give the order of
  // adding the records one by one.
  for (auto [count, seed, zeros] : {std::tuple{3000, 1u, false}, {3000, 1u, true}, {3000, 2u, false},
                                    {9000, 3u, false}, {9000, 3u, true}, {16000, 4u, false}}) {
    std::vector<std::string> keys = MixedKeys(count, seed);
    // Short keys, keys that differ only past the code's characters, and keys
    // with zero bytes, which the zero-padded parts of the deferred order must
    // not take for equal.
    for (const char* extra : {"  ", "44", "44I", "44I2", "44I21", "44I21A", "44I21AH", "44I2\xF0",
                              "44I21AH0", "44I21AH01", "44I21AH02X", "44I21AL01", "44I2AH", "44I21\x01",
                              "44M0040", "44M00400", "44M004000017", "44M004000016", "  T0001", "  T00011"})
      keys.push_back(extra);
    for (const std::string& extra : {std::string("44I21\0", 6), std::string("44I21AH\0", 8),
                                     std::string("44I21A\0\0", 8), std::string("44I2\0", 5),
                                     std::string("44I21AH0\0", 9), std::string("44M\0\0", 5)})
      if (zeros) keys.push_back(extra);
    TopicList one_by_one, deferred;
    BoundaryList b1, b2;
    deferred.BeginDeferredOrder();
    for (size_t i = 0; i < keys.size(); ++i) {
      Add(one_by_one, b1, keys[i], static_cast<int32_t>(i));
      Add(deferred, b2, keys[i], static_cast<int32_t>(i));
    }
    deferred.EndDeferredOrder();
    ASSERT_EQ(one_by_one.ItemCount(), deferred.ItemCount());
    for (int i = 0; i < one_by_one.ItemCount(); ++i)
      ASSERT_EQ(one_by_one.RecordAt(i)->Start, deferred.RecordAt(i)->Start)
          << "seed " << seed << (zeros ? " with zeros" : "") << " at " << i;
  }
}

TEST(CompareTopicKeys, Exact) {
  struct Case { const char* stored; const char* probe; int want; } cases[] = {
      {"44I21AH4B", "44I21AX4B00", -1},  // same value 4B, then H before X
      {"44I21AH4C", "44I21AX4B00", 1},   // 4C after 4B
      {"44I21AH4C", "4FI21AH4C", 0},     // the category never takes part
      {"44I21", "44I21AH4C", -1},        // a prefix is the smaller
      {"44Ixxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1", "44Ixxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx2", 0},  // past 22
      {"42M00400017", "44I21", 1},
      {"  T0001", "61aF000E000", -1},    // 'a' has the highest byte value
      {"44I21AL4B", "44I21AH4B", 1},     // equal values: the whole key decides
      {"44I10AH00", "44I21AH00", -1},    // different interrupts: plain order
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareTopicKeys(c.stored, c.probe, false), c.want) << c.stored << " " << c.probe;
}

TEST(CompareTopicKeys, ExactOrderFollowsItsRuleOnMixedKeys) {
  // The rule spelt out step by step: equal keys are equal; two interrupts
  // whose characters 3-6 agree are ordered by characters 8-9 first; otherwise,
  // and when those agree, by the characters 3-22.
  auto rule = [](const std::string& a, const std::string& b) {
    std::string s = a.substr(2, 20), p = b.substr(2, 20);
    if (s == p) return 0;
    if (!s.empty() && !p.empty() && s[0] == 'I' && p[0] == 'I' && s.substr(0, 4) == p.substr(0, 4)) {
      std::string x = s.size() > 5 ? s.substr(5, 2) : "", y = p.size() > 5 ? p.substr(5, 2) : "";
      if (x != y) return x < y ? -1 : 1;
    }
    return s < p ? -1 : 1;
  };
  std::vector<std::string> keys = MixedKeys(400, 5);
  keys.insert(keys.end(), {"  ", "44", "44I", "44I2", "44I21", "44I21A", "44I21AH", "44I2\xF0"});
  for (const std::string& a : keys)
    for (const std::string& b : keys)
      ASSERT_EQ(CompareTopicKeys(a, b, false), rule(a, b)) << a << " " << b;
}

TEST(CompareTopicKeys, Prefix) {
  struct Case { const char* stored; const char* probe; int want; } cases[] = {
      {"44I21AX4B00", "  I21", 0},
      {"4BP00600064", "  P0060", 0},
      {"44I21AH4CBL01", "  I21AH4CXX", 0},    // cut to 7 when it holds AH
      {"44I21AX4B00", "  I21AX4B00ZZ", 0},    // cut to 9 when it holds AX
      {"44I21AL01", "  I21AL01", 0},          // neither: cut to 3
      {"42M00400017", "  M0040001799", 0},    // memory: 9
      {"43R0E", "  R0EFF", 0},                // CMOS: 3
      {"53S", "  SANY", 0},                   // S: 1
      {"44I21AX4B00", "  I21AH4C", 1},        // no occurrence: byte order
      {"  T0001", "  T00012", -1},            // no cut for tables
      {"44I21", "  ", 1},                     // an empty probe occurs nowhere
      {"  ", "  ", 0},                        // two empty strings
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareTopicKeys(c.stored, c.probe, true), c.want) << c.stored << " " << c.probe;
}

TEST(FindSorted, EmptyListAndThePathOfAPrefixSearch) {
  TopicList topics;
  BoundaryList boundaries;
  int index = -1;
  EXPECT_FALSE(FindSorted(topics, String255("  I21"), index));
  EXPECT_EQ(index, 0);
  Add(topics, boundaries, "44I21AX4B00", 1);
  Add(topics, boundaries, "44I21AH4C", 2);
  ASSERT_EQ(Keys(topics), "44I21AX4B00,44I21AH4C");
  topics.PrefixMode = true;
  EXPECT_FALSE(FindSorted(topics, String255("  I21AH4C"), index));
  EXPECT_EQ(index, 0);
  topics.PrefixMode = false;
  EXPECT_TRUE(FindSorted(topics, String255("  I21AH4C"), index));
  EXPECT_EQ(index, 1);
}

TEST(FindSorted, FirstOfEqualKeysIsTheOneAddedLast) {
  TopicList topics;
  BoundaryList boundaries;
  Add(topics, boundaries, "44I21AH4C", 100);
  Add(topics, boundaries, "4FI21AH4C", 200);
  Add(topics, boundaries, "56I21AH4C", 300);
  int index = -1;
  EXPECT_TRUE(FindSorted(topics, String255("  I21AH4C"), index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(topics.RecordAt(0)->Start, 300);
  EXPECT_EQ(topics.RecordAt(3), nullptr);
  EXPECT_EQ(topics.RecordAt(-1), nullptr);
}

TEST(FindSorted, SeesTheListAsItIsNow) {
  // Searches after the deferred order is made and after further records find
  // the records the list holds at that time.
  TopicList topics;
  BoundaryList boundaries;
  int index = -1;
  topics.BeginDeferredOrder();
  Add(topics, boundaries, "44I21AH4C", 1);
  Add(topics, boundaries, "44I10", 2);
  topics.EndDeferredOrder();
  EXPECT_TRUE(FindSorted(topics, String255("  I10"), index));
  EXPECT_EQ(index, 0);
  Add(topics, boundaries, "44I09", 3);
  Add(topics, boundaries, "4FI10", 4);
  EXPECT_TRUE(FindSorted(topics, String255("  I10"), index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(topics.RecordAt(index)->Start, 4);
  EXPECT_TRUE(FindSorted(topics, String255("  I21AH4C"), index));
  EXPECT_EQ(index, 3);
}

TEST(FindSorted, ExactSearchOfManyKeysAgreesWithTheOrder) {
  // Thousands of keys, many of them several times, of every part length up
  // to 20 characters, table parts of four and five digits (a number of
  // either width, some numbers missing), and parts that differ in their last
  // character only: the exact search gives the first record of an equal part,
  // and for a part that is not there the place it belongs, as a look through
  // the order does.
  TopicList topics;
  BoundaryList boundaries;
  std::vector<std::string> parts;
  unsigned seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const char kLetters[] = "IMPRSTa";
  topics.BeginDeferredOrder();
  for (int i = 0; i < 3000; ++i) {
    std::string part(1, kLetters[next() % 7]);
    const int length = 1 + static_cast<int>(next() % 20);
    while (static_cast<int>(part.size()) < length) part += "0123456789ABCDEF"[next() % 16];
    if (next() % 4 == 0) {
      char table[8];
      std::snprintf(table, sizeof table, next() % 2 ? "T%04u" : "T%05u", next() % 400);
      part = table;
    }
    parts.push_back(part);
    const int copies = next() % 4 == 0 ? 3 : 1;
    for (int c = 0; c < copies; ++c) Add(topics, boundaries, "4" + std::to_string(c) + part, i * 4 + c);
  }
  topics.EndDeferredOrder();
  auto expected = [&](const std::string& part, int& index) {
    const std::string probe = "  " + part;
    for (index = 0; index < topics.ItemCount(); ++index) {
      const int c = CompareTopicKeys(topics.RecordAt(index)->Key.View(), probe, false);
      if (c == 0) return true;
      if (c > 0) return false;
    }
    return false;
  };
  std::vector<std::string> probes = parts;
  for (const std::string& part : parts) {
    std::string other = part;
    other.back() = other.back() == 'F' ? '0' : static_cast<char>(other.back() + 1);
    probes.push_back(other);                       // mostly not there
    if (part.size() < 20) probes.push_back(part + "0");  // longer than the part
  }
  for (const std::string& part : probes) {
    int want = -1, got = -1;
    const bool found = expected(part, want);
    EXPECT_EQ(FindSorted(topics, String255("  " + part), got), found) << part;
    EXPECT_EQ(got, want) << part;
  }
}

TEST(BoundaryList, KeepsEachPositionOnceInOrder) {
  BoundaryList boundaries;
  for (int32_t p : {50, 10, 50, 30, 10, 70}) AddSorted(boundaries, p);
  ASSERT_EQ(boundaries.ItemCount(), 4);
  EXPECT_EQ(boundaries.PositionAt(0), 10);
  EXPECT_EQ(boundaries.PositionAt(3), 70);
  EXPECT_EQ(boundaries.PositionAt(4), 0);
  int index = -1;
  EXPECT_TRUE(FindSorted(boundaries, 30, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(FindSorted(boundaries, 40, index));
  EXPECT_EQ(index, 2);
}

TEST(Capacity, BoundaryListStopsAt16300AndTopicListAt16380) {
  TopicList topics;
  BoundaryList boundaries;
  EXPECT_EQ(boundaries.Capacity(), 16300);
  for (int32_t p = 0; p < 16300; ++p) AddSorted(boundaries, p);
  AddSorted(boundaries, 99999);
  EXPECT_EQ(boundaries.ItemCount(), 16300);
  EXPECT_EQ(boundaries.Capacity(), 16300);

  // Every start already stored: only TopicList fills, growing by 10.
  for (int i = 0; i < MaxListItems; ++i) {
    ASSERT_EQ(Add(topics, boundaries, "44I21", i % 16300), AddTopicResult::kStored);
    if (i == 10) {
      EXPECT_EQ(topics.Capacity(), 20);
    }
  }
  EXPECT_EQ(topics.Capacity(), MaxListItems);
  EXPECT_EQ(Add(topics, boundaries, "44I21", 5), AddTopicResult::kTopicListFull);
  EXPECT_EQ(topics.ItemCount(), MaxListItems);

  TopicList fresh;
  EXPECT_EQ(Add(fresh, boundaries, "44I21", 123456), AddTopicResult::kBoundaryFull);
  EXPECT_EQ(fresh.ItemCount(), 1);  // the record itself is stored
}

TEST(AddTopic, RecordsHoldCopiesOfTheirStrings) {
  TopicList topics;
  BoundaryList boundaries;
  String255 key("44I21AH4C"), owner("44I21");
  AddTopic(topics, boundaries, key, owner, 42);
  key = "changed";
  owner = "";
  const TopicRecord& r = *topics.RecordAt(0);
  EXPECT_EQ(r.Key.View(), "44I21AH4C");
  EXPECT_EQ(r.OwnerKey.View(), "44I21");
  EXPECT_EQ(r.Start, 42);
  AddTopic(topics, boundaries, String255("  T0001"), String255(), 43);
  EXPECT_EQ(topics.RecordAt(1)->OwnerKey.data, nullptr);  // an empty string is held as none
}

TEST(FindOwner, TheEntryOfTheOwnersKeyThatBeginsWhereTheTableSaysItsEntryDoes) {
  TopicList topics;
  BoundaryList boundaries;
  AddTopic(topics, boundaries, "44I21AH4B", "", 10);
  AddTopic(topics, boundaries, "56I21AH4B", "", 50);  // the same key for the comparison
  AddTopic(topics, boundaries, "44I21AH4C", "", 90);
  TopicRecord table;
  const String255 owner("44I21AH4B");
  table.OwnerKey.data = reinterpret_cast<const char*>(owner.Bytes());
  table.OwnerKey.length = static_cast<uint8_t>(owner.Length());
  struct Case {
    int32_t owner_start;
    int want;  // topic number: the records of one key stand last added first
  } cases[] = {{10, 1}, {50, 0}, {90, -1}, {11, -1}};
  for (const Case& c : cases) {
    table.OwnerStart = c.owner_start;
    EXPECT_EQ(FindOwner(topics, table), c.want) << c.owner_start;
  }
  table.OwnerKey = HeldString();  // an entry has no owner
  EXPECT_EQ(FindOwner(topics, table), -1);
}

TEST(RecordHeap, BlocksKeepTheirBytesAndTheAlignmentOfARecord) {
  RecordHeap heap;
  struct Block {
    unsigned char* at;
    size_t size;
  };
  std::vector<Block> blocks;
  // Sizes of records and keys, and larger than a chunk of the heap.
  for (size_t i = 0; i < 5000; ++i) {
    size_t size = i % 97 == 0 ? 70000 + i : 1 + i * 7 % 255;
    auto* at = static_cast<unsigned char*>(heap.AllocateBlock(size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % alignof(TopicRecord), 0u) << size;
    std::memset(at, static_cast<int>(i & 0xFF), size);
    blocks.push_back({at, size});
  }
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t k = 0; k < blocks[i].size; ++k)
      ASSERT_EQ(blocks[i].at[k], i & 0xFF) << "block " << i << " byte " << k;
  // The block given back last is cut again; the others stay where they are.
  heap.ReleaseBlock(blocks.back().at, blocks.back().size);
  EXPECT_EQ(heap.AllocateBlock(blocks.back().size), blocks.back().at);
  for (const Block& b : blocks) heap.ReleaseBlock(b.at, b.size);
  EXPECT_EQ(heap.InUse(), 0u);
  EXPECT_NE(heap.AllocateBlock(40), nullptr);  // an emptied heap starts afresh
}

// What the two empty lists take from a heap: their first item arrays.
constexpr size_t kEmptyLists = sizeof(ListItem) * (10 + kBoundaryCapacity);

TEST(SmallHeap, RealModeGuardRefusesRecordsNearTheTopAndStoresNothing) {
  RecordHeap heap(kEmptyLists + 8192, kRealModeReserve);
  {
    TopicList topics(heap);
    BoundaryList boundaries(heap);
    int stored = 0, skipped = 0;
    for (int i = 0; i < 200; ++i) {
      AddTopicResult r = Add(topics, boundaries, "44I21AH4C", i);
      if (r == AddTopicResult::kStored) ++stored;
      if (r == AddTopicResult::kSkipped) ++skipped;
      if (r == AddTopicResult::kSkipped) {
        EXPECT_EQ(topics.ItemCount(), stored);
        EXPECT_EQ(boundaries.ItemCount(), stored);  // no start of a refused record
      }
    }
    EXPECT_GT(stored, 0);
    EXPECT_GT(skipped, 0);
  }
  EXPECT_EQ(heap.InUse(), 0u);
}

TEST(SmallHeap, WithoutReserveTheHeapOverflowEndsTheRun) {
  RecordHeap heap(kEmptyLists + 8192);
  TopicList topics(heap);
  BoundaryList boundaries(heap);
  int code = 0;
  try {
    for (int i = 0; i < 1000; ++i) Add(topics, boundaries, "44I21AH4C", i);
  } catch (const RunEnd& end) {
    code = end.exit_code;
    EXPECT_TRUE(end.runtime_error);
  }
  EXPECT_EQ(code, 203);
}

TEST(SmallHeap, AnItemArrayThatCannotBeHadEndsTheRun) {
  RecordHeap heap(1000);  // less than BoundaryList's 16300 slots
  int code = 0;
  try {
    BoundaryList boundaries(heap);
  } catch (const RunEnd& end) {
    code = end.exit_code;
  }
  EXPECT_EQ(code, 203);
  EXPECT_EQ(heap.InUse(), 0u);
}

}  // namespace
}  // namespace vecthelp
