#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "messagebox.h"
#include "runtimewarning.h"
#include "testenv.h"

// A runtime folder the programs refuse is said with its path and the reason; one that works is not.
TEST(RuntimeWarning, ARefusedRuntimeFolderIsToldWithItsPathAndWhy) {
  const std::string saved = std::getenv("HALVORN_RUNTIME_DIR");
  const std::string base = testenv::MakeTempDir("runtime");
  const std::string link = base + "/link";
  ASSERT_EQ(::symlink(saved.c_str(), link.c_str()), 0);
  const std::string file = testenv::WriteFile(base + "/file", "x");
  struct Case {
    std::string folder;
    const char* reason;  // empty: no text at all
  };
  const Case cases[] = {
      {saved, ""},
      {link, "it is a symbolic link"},
      {file, "it is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    setenv("HALVORN_RUNTIME_DIR", c.folder.c_str(), 1);
    const std::string text = RuntimeFolderProblemText("Parlanto");
    if (*c.reason == 0) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_NE(text.find(c.folder + " cannot be used: " + c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("a second start opens a second window"), std::string::npos) << text;
  }

  // Said once in a run, however often asked.
  plat::ui::ScriptedMessageBoxes boxes;
  WarnAboutUnusableRuntimeFolder("Parlanto");
  WarnAboutUnusableRuntimeFolder("Parlanto");
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_NE(boxes.calls[0].type & MB_ICONEXCLAMATION, 0u);
  setenv("HALVORN_RUNTIME_DIR", saved.c_str(), 1);
}
