#include <gtest/gtest.h>

#include "commandline.h"

TEST(CommandLinePath, JoinsTrimsAndStripsOnePairOfQuotes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string path;
  };
  const Case cases[] = {
      {{}, ""},
      {{"/tmp/a.txt"}, "/tmp/a.txt"},
      {{"\"/home/my docs/a.txt\""}, "/home/my docs/a.txt"},
      // The shell split a path with a blank: the pieces come back joined by one blank.
      {{"/home/my", "docs/a.txt"}, "/home/my docs/a.txt"},
      {{"  /tmp/a.txt  "}, "/tmp/a.txt"},
      {{"\"  /tmp/a.txt \""}, "/tmp/a.txt"},
      {{"   "}, ""},
      {{"\"\""}, ""},
      {{"\""}, ""},
      {{"\"", " ", "\""}, ""},
      // Only the outer quotes go; quotes inside stay.
      {{"\"/tmp/say \"hi\".txt\""}, "/tmp/say \"hi\".txt"},
      {{"\"/tmp/open.txt"}, "/tmp/open.txt"},
      {{"/tmp/close.txt\""}, "/tmp/close.txt"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(CommandLinePath(c.arguments), c.path) << shown;
  }
}
