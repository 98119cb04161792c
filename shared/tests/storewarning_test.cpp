/*
 * Tests the user-facing text about the settings store. WarnAboutUnusableStore raises no box while
 * the store works and raises a single exclamation box on repeated calls once it is unusable; that
 * box names the file and says the program runs with its defaults. StoreProblemText describes why a
 * store name cannot be used, and SettingsNotSavedText builds its message from the last error. The
 * store's location is switched through an environment variable, and each test puts the saved value
 * back at the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "lasterror.h"
#include "messagebox.h"
#include "registry.h"
#include "storewarning.h"
#include "testenv.h"

TEST(StoreWarning, AnUnusableStoreIsToldOnceWithItsFileAndWhatHappens) {
  // The current store is saved here so the test can point at a bad file and then restore it for
  // later tests.
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  // ScriptedMessageBoxes records each box in calls instead of showing it.
  plat::ui::ScriptedMessageBoxes boxes;
  // A store that works is not mentioned.
  WarnAboutUnusableStore("Parlanto");
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(StoreProblemText("Parlanto"), "");

  // A file whose content is not a settings store.
  const std::string damaged =
      testenv::WriteFile(testenv::MakeTempDir("store") + "/registry.sqlite", "not a settings store");
  setenv("HALVORN_REGISTRY", damaged.c_str(), 1);
  WarnAboutUnusableStore("Parlanto");
  // The second call must not add a second box.
  WarnAboutUnusableStore("Parlanto");
  ASSERT_EQ(boxes.calls.size(), 1u);
  const std::string text = boxes.calls[0].text.toStdString();
  EXPECT_NE(text.find(damaged), std::string::npos) << text;
  EXPECT_NE(text.find("Parlanto runs with its default settings"), std::string::npos) << text;
  EXPECT_NE(boxes.calls[0].type & MB_ICONEXCLAMATION, 0u);
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

// A store name that is not a file: the warning says what the name is.
TEST(StoreWarning, AStoreNameThatIsNotAFileIsToldAsWhatItIs) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  const std::string fifo = testenv::MakeTempDir("store") + "/registry.sqlite";
  // mkfifo makes a named pipe at the store's path, which the store must refuse as a non-regular
  // file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string store;
    const char* said;
  } cases[] = {
      {fifo, "cannot be used: The name is a pipe (FIFO), not a regular file."},
      {"/dev/null", "cannot be used: The name is a device, not a regular file."},
  };
  for (const auto& c : cases) {
    setenv("HALVORN_REGISTRY", c.store.c_str(), 1);
    const std::string text = StoreProblemText("Parlanto");
    EXPECT_NE(text.find(c.store + " " + c.said), std::string::npos) << text;
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

// A save that did not go through names the settings file and the reason.
TEST(StoreWarning, ASaveThatDidNotGoThroughNamesTheFileAndTheReason) {
  // The reason text comes from the last error set here, and the path comes from StorePath.
  SetLastError(ERROR_DISK_FULL);
  EXPECT_EQ(SettingsNotSavedText(), "The settings could not be saved in " + plat::registry::StorePath() +
                                        ": There is not enough space on the disk.");
}
