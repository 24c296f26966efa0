#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/helper_thread.h"
#include "run/run_control.h"

namespace vecthelp {
namespace {

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "[" + s + "]";
  return out;
}

TEST(ReadExclusionOption, ArgumentLists) {
  struct Case {
    std::vector<std::string> arguments;
    const char* positional;
    const char* excluded;
  } cases[] = {
      {{}, "", ""},
      {{"list.txt"}, "[list.txt]", ""},
      {{"list.txt", "help.src"}, "[list.txt][help.src]", ""},
      {{"list.txt", "help.src", "/!"}, "[list.txt][help.src]", "!"},
      {{"list.txt", "/!", "help.src"}, "[list.txt]", "! help.src"},  // swallows the second name
      {{"list.txt", "help.src", "/"}, "[list.txt][help.src]", ""},
      {{"list.txt", "help.src", "third"}, "[list.txt][help.src][third]", ""},
      {{"/data/list.txt", "out/help.src", "/DB"}, "[/data/list.txt][out/help.src]", "DB"},
      {{"/data/list.txt", "/tmp/help.src"}, "[/data/list.txt][/tmp/help.src]", ""},
      {{"list.txt", "help.src", "/D", "", "b"}, "[list.txt][help.src]", "D b"},
      {{"", "list.txt", "", "help.src"}, "[list.txt][help.src]", ""},
      {{"my list.txt", "help.src", "/a b"}, "[my list.txt][help.src]", "a b"},
      {{"list.txt", "help.src", "/ab/c"}, "[list.txt][help.src][/ab/c]", ""},
      {{"list.txt", "help.src", "/D", "/x/y"}, "[list.txt][help.src]", "D /x/y"},
      {{"list.txt", "help.src", "/" + std::string(300, 'z')}, "[list.txt][help.src]", nullptr},
  };
  for (const Case& c : cases) {
    CommandLine line = ReadExclusionOption(c.arguments);
    EXPECT_EQ(Joined(line.positional), c.positional) << Joined(c.arguments);
    // The option's own argument and those it took as letters, for the message
    // of a command line whose second file name the option took.
    std::string option_and_after;
    if (!line.option.empty()) option_and_after = "[" + line.option + "]" + Joined(line.taken_as_letters);
    std::string all = Joined(line.positional) + option_and_after;
    std::vector<std::string> given;
    for (const std::string& a : c.arguments)
      if (!a.empty()) given.push_back(a);
    EXPECT_EQ(all, Joined(given)) << Joined(c.arguments);
    if (c.excluded)
      EXPECT_EQ(line.ExcludedCategories.Str(), c.excluded) << Joined(c.arguments);
    else
      EXPECT_EQ(line.ExcludedCategories.Str(), std::string(255, 'z'));
  }
}

TEST(HelpersFor, TheKnobOrTheCoresAndTheListDecide) {
  constexpr size_t kMiB = 1 << 20;
  EXPECT_EQ(HelpersFor(0, 100 * kMiB), 0);  // none asked for
  EXPECT_EQ(HelpersFor(1, 10), 1);          // asked for: even for a small list
  EXPECT_EQ(HelpersFor(3, 10), 3);
  EXPECT_EQ(HelpersFor(-1, kMiB - 1), 0);   // a small list is done before a helper pays
  // Chosen: one on each core the process may use but the pass's own, three
  // at most.
  EXPECT_EQ(HelpersFor(-1, kMiB), std::min(UsableCores() - 1, 3));
}

}  // namespace
}  // namespace vecthelp
