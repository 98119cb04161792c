#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "messagebox.h"
#include "storewarning.h"
#include "testenv.h"

TEST(StoreWarning, AnUnusableStoreIsToldOnceWithItsFileAndWhatHappens) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  plat::ui::ScriptedMessageBoxes boxes;
  // A store that works is not mentioned.
  WarnAboutUnusableStore("Parlanto");
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(StoreProblemText("Parlanto"), "");

  const std::string damaged =
      testenv::WriteFile(testenv::MakeTempDir("store") + "/registry.sqlite", "not a settings store");
  setenv("HALVORN_REGISTRY", damaged.c_str(), 1);
  WarnAboutUnusableStore("Parlanto");
  WarnAboutUnusableStore("Parlanto");
  ASSERT_EQ(boxes.calls.size(), 1u);
  const std::string text = boxes.calls[0].text.toStdString();
  EXPECT_NE(text.find(damaged), std::string::npos) << text;
  EXPECT_NE(text.find("Parlanto runs with its default settings"), std::string::npos) << text;
  EXPECT_NE(boxes.calls[0].type & MB_ICONEXCLAMATION, 0u);
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}
