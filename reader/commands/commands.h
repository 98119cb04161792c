#pragma once
// The reader's command table: command ids, menu texts, keys, menu labels and tooltips, and the
// layout of the menu bar, the two pop-up menus and the toolbar.
#include <string_view>
#include <vector>

enum CommandId : int {
  ID_START = 32771,
  ID_NEW = 32772,
  ID_OPEN = 32773,
  ID_SAVE = 32774,
  ID_SAVE_AS = 32775,
  ID_PRINT = 32777,
  ID_EXIT = 32778,
  ID_SHOW_HIDE = 32779,
  ID_CUT = 32785,
  ID_PASTE = 32787,
  ID_UNDO = 32788,
  ID_STOP = 32790,
  ID_JUMP_TO_CURRENT = 32791,
  ID_SKIP_SENTENCE = 32792,
  ID_AUTO_SCROLL = 32793,
  ID_FULL_SCREEN = 32794,
  ID_OPTIONS = 32795,
  ID_BUILD = 32796,
  ID_MORVICK = 32797,
  ID_ABOUT = 32799,
  ID_COPY = 32805,
  ID_DELETE = 32807,
  ID_LANGUAGE = 32813,
  ID_FONTS_SETTINGS = 32814,
  ID_VOICE_SETTINGS = 32816,
  ID_RESUME = 32817,
  ID_FIND = 32823,
  ID_FIND_NEXT = 32824,
  ID_REPLACE = 32826,
  ID_ENABLE_TAGS = 32827,
  ID_INSERT_TAGS = 32828,
  ID_NEXT_TAG = 32829,
  ID_PREVIOUS_TAG = 32830,
  ID_EFFECT_SETTINGS = 32831,
  ID_SOUND_RECORDER = 32835,
  ID_USER_MANUAL = 32837,
  ID_ONLINE_FAQ = 32838,
  ID_GET_SUPPORT = 32839,
  ID_GET_MORE_VOICES = 32841,
  // The system menu's About item.
  ID_SYSTEM_ABOUT = 0x10,
};

// Messages other programs send the running main window.
constexpr unsigned WM_TOGGLE_MAIN_WINDOW = 0x46C;  // show or hide, as the tray's Show/Hide
constexpr unsigned WM_SHOW_MAIN_WINDOW = 0x46D;    // bring it to the front

struct CommandInfo {
  int id;
  std::string_view text;     // English menu text with its "&" mnemonic
  std::string_view key;      // accelerator (QKeySequence portable text), empty when none
  std::string_view tooltip;  // English tooltip, empty when none
  bool checkable;
};

// Every command of the reader, in menu order.
const std::vector<CommandInfo>& CommandTable();
const CommandInfo* FindCommand(int id);

// The label shown behind a menu item's text ("Ctrl+N", "F5", "Del", "Space"); matched on the
// English text without regard to case; empty when the item has none.
std::string_view AcceleratorLabel(std::string_view englishText);

// A menu: a caption and items; an item is a command id, 0 for a separator.
struct MenuLayout {
  std::string_view caption;
  std::vector<int> items;
};

// Menu 137, the menu bar.
const std::vector<MenuLayout>& MainMenuLayout();
// Menu 139: its first pop-up is the editor's context menu, its second the tray menu.
const MenuLayout& EditorMenuLayout();
const MenuLayout& TrayMenuLayout();
// Toolbar 135, 0 for a separator.
const std::vector<int>& ToolbarLayout();
