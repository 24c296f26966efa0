// The two include files of share/, which the help source names: with them the
// help compiler's input is whole. Checked with helpcheck against what the
// converter writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpcheck.h"
#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::ReadFileBytes;
using testing::RunBinary;
using testing::TempDir;
using testing::WriteFileBytes;

const std::string kShare = std::string(VECTHELP_SOURCE_DIR) + "/share";

// Converts list (bytes) with the option arguments and checks the result with
// the include files of share/.
helpcheck::Report ConvertAndCheck(const std::string& list, const std::vector<std::string>& option) {
  TempDir dir;
  WriteFileBytes(dir.File("list.lst"), list);
  std::vector<std::string> arguments{"list.lst", "help.src"};
  arguments.insert(arguments.end(), option.begin(), option.end());
  EXPECT_EQ(RunBinary(VECTHELP_BIN, arguments, dir.Path()).exit_code, 0);
  return helpcheck::CheckHelpSource(ReadFileBytes(dir.File("help.src")), dir.File("help.src"),
                                    helpcheck::FolderIncludeReader({kShare}));
}

std::string Describe(const helpcheck::Report& report) {
  std::string text;
  for (const helpcheck::Finding& f : report.problems)
    text += f.file + ":" + std::to_string(f.line) + ": " + helpcheck::DescribeFinding(f) + "\n";
  for (const std::string& name : report.unreached) text += "unreached: " + name + "\n";
  return text;
}

TEST(IncludeFiles, ContentsTopicComesFirstAndReachesEveryPage) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> option;
  };
  const std::string golden = std::string(VECTHELP_TEST_DATA) + "/golden/every_class/list.lst";
  for (const Case& c : {Case{"sample", ReadFileBytes(std::string(VECTHELP_SOURCE_DIR) +
                                                     "/samples/sample.lst"), {}},
                        Case{"every class, no ! sections", ReadFileBytes(golden), {"/!"}},
                        Case{"empty list", "", {}}}) {
    helpcheck::Report report = ConvertAndCheck(c.list, c.option);
    EXPECT_EQ(report.first_topic, "Contents") << c.name;
    EXPECT_EQ(Describe(report), "") << c.name;
    EXPECT_GE(report.topics, 256 + 45 + 5 + 2) << c.name;  // the pages and the two topics of share/
  }
}

TEST(IncludeFiles, ExcludedLettersLeaveLinksOfTheCategoriesTopicDangling) {
  const std::string categor = kShare + "/categor.inc";
  struct Case {
    std::string option;
    std::string findings;
  };
  for (const Case& c : {Case{"/!", ""},
                        Case{"/D", categor + ":14: link to undefined topic 'ct_DD'\n"},
                        Case{"/ya", categor + ":9: link to undefined topic 'ct_a'\n" + categor +
                                        ":52: link to undefined topic 'ct_y'\n"}}) {
    helpcheck::Report report = ConvertAndCheck("", {c.option});
    EXPECT_EQ(Describe(report), c.findings) << c.option;
  }
}

// The categories topic lists the letters in the order of the category pages,
// one line each: " {L:page}  what L stands for".
TEST(IncludeFiles, CategoriesTopicFollowsTheOrderOfThePages) {
  TempDir dir;
  WriteFileBytes(dir.File("list.lst"), "");
  ASSERT_EQ(RunBinary(VECTHELP_BIN, {"list.lst", "help.src"}, dir.Path()).exit_code, 0);
  std::string help = ReadFileBytes(dir.File("help.src")), pages;
  for (size_t at = help.find(".topic ct_"); at != std::string::npos;
       at = help.find(".topic ct_", at + 1))
    pages += help.substr(at + 7, help.find('\r', at) - at - 7) + " ";
  std::string listed;
  std::string categor = ReadFileBytes(kShare + "/categor.inc");
  for (size_t at = categor.find("\r\n {"); at != std::string::npos;
       at = categor.find("\r\n {", at + 1)) {
    size_t colon = categor.find(':', at), close = categor.find('}', at);
    std::string letter = categor.substr(at + 4, colon - at - 4);
    std::string page = categor.substr(colon + 1, close - colon - 1);
    if (page.rfind("ct_", 0) != 0) continue;  // the way back to the contents
    EXPECT_EQ(page, "ct_" + letter + (letter[0] < 'a' ? letter : "")) << letter;
    EXPECT_EQ(categor.substr(close + 1, 2), "  ") << letter;
    EXPECT_NE(categor[close + 3], '\r') << letter << " says what it stands for";
    listed += page + " ";
  }
  EXPECT_EQ(listed, pages);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), ' '), 45);
}

}  // namespace
}  // namespace vecthelp
