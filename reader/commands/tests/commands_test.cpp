/*
 * Checks the command tables against one another: ids are unique, every nonzero menu or toolbar
 * item is a known command, and every command except Show/Hide is on the menu bar. It also checks
 * that AcceleratorLabel matches texts without regard to case.
 */
#include <gtest/gtest.h>

#include <set>

#include "commands.h"

TEST(Commands, EveryItemOfTheMenusAndToolbarIsACommand) {
  std::set<int> ids;
  // insert().second is false for an id already seen, so a duplicate fails and names the id.
  for (const CommandInfo& c : CommandTable()) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
  auto check = [&](const std::vector<int>& items) {
    for (int id : items) {
      if (id != 0) {
        EXPECT_NE(FindCommand(id), nullptr) << id;
      }
    }
  };
  for (const MenuLayout& menu : MainMenuLayout()) check(menu.items);
  check(EditorMenuLayout().items);
  check(TrayMenuLayout().items);
  check(ToolbarLayout());
  // Every command but the tray's Show/Hide is reachable from the menu bar.
  std::set<int> inMenuBar;
  // Separators (0) go into the set too, which is harmless because no command has id 0.
  for (const MenuLayout& menu : MainMenuLayout()) inMenuBar.insert(menu.items.begin(), menu.items.end());
  for (const CommandInfo& c : CommandTable()) {
    if (c.id != ID_SHOW_HIDE) {
      EXPECT_TRUE(inMenuBar.count(c.id)) << c.text;
    }
  }
}

TEST(Commands, AcceleratorLabelsMatchWithoutRegardToCase) {
  // The label table spells this "N&ext Tag", so the lower-case "tag" exercises the
  // case-insensitive match.
  EXPECT_EQ(AcceleratorLabel("N&ext tag"), "F4");
  EXPECT_EQ(AcceleratorLabel("F&ull screen"), "F11");
  EXPECT_EQ(AcceleratorLabel("&Delete"), "Del");
  EXPECT_EQ(AcceleratorLabel("Jump to &Current"), "Space");
  EXPECT_EQ(AcceleratorLabel("Save &As..."), "");
  // A menu caption is no command text and gets no label.
  EXPECT_EQ(AcceleratorLabel("&File"), "");
}
