#include "help/topic_names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::ReadFileBytes;
using testing::Visible;

// The names of ".topic" lines, whether the text comes whole, cut in two at
// any place, or byte by byte (as blocks of a file being written do), looked
// through with the machine's widest instructions or without them.
TEST(TopicNames, CountedInPiecesCutAnywhere) {
  struct Case {
    const char* name;
    std::string text;
    int64_t names;
  } cases[] = {
      {"one header", ".topic i00\r\n\r\n", 1},
      {"two names", ".topic Tables, cl_T\r\n", 2},
      {"the first line, and one without a line end",
       ".topic T0000\r\n;44I21:18\r\n text\r\n.topic AllTables, T0001", 3},
      {"not at a line start", " .topic x\r\nx.topic y\r\n", 0},
      {"a dot line that is no header", ".include intlist.inc\r\n.topicx\r\n.topi\r\n", 0},
      {"commas count only in headers", "a, b, c\r\n.topic a, b, c\r\n", 3},
      {"many lines", [] {
         std::string t;
         for (int n = 0; n < 100; ++n)
           t += ".topic T" + std::to_string(n) + "\r\n" + std::string(n % 37, 'x') + "\r\n.\r\n";
         return t;
       }(), 100},
      {"headers among lines of dots", [] {
         // Runs of dots long and short, so that the count goes from dot to
         // dot and, where they come thick, block by block.
         std::string t;
         for (int n = 0; n < 60; ++n)
           t += std::string(static_cast<size_t>(n * 37 % 700), '.') + "\r\n.topic T" + std::to_string(n) +
                "\r\n" + "a.b.c.d.e.f.g.h.i.j.\r\n..\r\n";
         return t;
       }(), 60},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TopicNamesIn(c.text), c.names);
    for (bool narrow : {false, true}) {
      SCOPED_TRACE(narrow ? "narrow" : "wide");
      for (size_t cut = 0; cut <= c.text.size(); ++cut) {
        TopicNameCount count;
        count.narrow_scan = narrow;
        CountTopicNames(count, std::string_view(c.text).substr(0, cut));
        CountTopicNames(count, std::string_view(c.text).substr(cut));
        FinishTopicNames(count);
        ASSERT_EQ(count.names, c.names) << "cut at " << cut << ": " << Visible(c.text.substr(0, cut));
      }
      TopicNameCount bytes;
      bytes.narrow_scan = narrow;
      for (char b : c.text) CountTopicNames(bytes, std::string_view(&b, 1));
      FinishTopicNames(bytes);
      EXPECT_EQ(bytes.names, c.names);
    }
  }
}

// The build counts the shipped include files' names; so does the counter of
// the help source, from the files as they are now.
TEST(TopicNames, IncludeFilesAsTheBuildCountedThem) {
  const std::string share = std::string(VECTHELP_SOURCE_DIR) + "/share/";
  int64_t names = TopicNamesIn(ReadFileBytes(share + "intlist.inc")) +
                  TopicNamesIn(ReadFileBytes(share + "categor.inc"));
  EXPECT_GT(names, 0);
  EXPECT_EQ(kIncludeFileTopicNames, names);
}

}  // namespace
}  // namespace vecthelp
