/*
 * Keeps the reader's command data in function-local static tables, each built on its first call
 * and returned by reference, so every caller shares one copy for the program's life. CommandTable
 * gives each command's id, mnemonic text, key, tooltip and whether it is checkable, and
 * FindCommand looks a command up by id. The menu and toolbar layouts are lists of ids with 0 for a
 * separator. AcceleratorLabel reads a separate table keyed by English menu text rather than by id.
 */
#include "commands.h"

#include <algorithm>
#include <cctype>

namespace {

// Compares byte by byte after std::tolower. The size check comes first, so std::equal never reads
// past the end of b, and the cast to unsigned char keeps bytes above 127 out of tolower's
// undefined negative range.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<CommandInfo>& CommandTable() {
  // Thirty-nine entries, in the menu bar's order with Show/Hide last; the last field is true only
  // for Enable/Disable tags, Full screen and Auto scrolling.
  static const std::vector<CommandInfo> table = {
      {ID_NEW, "&New...", "Ctrl+N", "Creates a new document", false},
      {ID_OPEN, "&Open...", "Ctrl+O", "Opens an existing document", false},
      {ID_SAVE, "&Save", "Ctrl+S", "Saves the document", false},
      {ID_SAVE_AS, "Save &As...", "", "", false},
      {ID_BUILD, "&Build...", "", "Builds the audio file", false},
      {ID_PRINT, "&Print...", "Ctrl+P", "Prints the document", false},
      {ID_EXIT, "E&xit", "", "Quits the application; prompts to save the document.", false},
      {ID_UNDO, "&Undo", "Ctrl+Z", "Reverses the last action", false},
      {ID_CUT, "Cu&t", "Ctrl+X", "Cuts the selection and puts it on the Clipboard", false},
      {ID_COPY, "&Copy", "Ctrl+C", "Copies the selection and puts it on the Clipboard", false},
      {ID_PASTE, "&Paste", "Ctrl+V", "Inserts Clipboard contents", false},
      {ID_DELETE, "&Delete", "", "", false},
      {ID_FIND, "&Find...", "Ctrl+F", "Finds the special text", false},
      {ID_FIND_NEXT, "Find &Next", "F3", "", false},
      {ID_REPLACE, "&Replace...", "Ctrl+H", "", false},
      {ID_INSERT_TAGS, "Insert/Modify &Tags", "Ctrl+Q", "Inserts a new tag or modifies an exist tag", false},
      {ID_NEXT_TAG, "N&ext tag", "F4", "", false},
      {ID_PREVIOUS_TAG, "Pre&vious tag", "", "", false},
      {ID_START, "S&tart", "F5", "Starts reading", false},
      {ID_RESUME, "&Resume", "F6", "Reads selection or from cursor", false},
      {ID_STOP, "&Stop", "F7", "Stops reading", false},
      {ID_SKIP_SENTENCE, "S&kip a sentence", "F8", "Skips a sentence", false},
      {ID_JUMP_TO_CURRENT, "Jump to &Current", "", "Jumps to current position", false},
      {ID_ENABLE_TAGS, "&Enable/Disable tags", "", "Enables/Disables the tags", true},
      {ID_FULL_SCREEN, "F&ull screen", "F11", "Full screen mode", true},
      {ID_AUTO_SCROLL, "&Auto scrolling", "F9", "Auto scrolling", true},
      {ID_EFFECT_SETTINGS, "&Effect settings", "", "", false},
      {ID_VOICE_SETTINGS, "&Voice settings", "", "Voice settings", false},
      {ID_FONTS_SETTINGS, "&Fonts settings", "", "Fonts settings", false},
      {ID_LANGUAGE, "Language", "", "", false},
      {ID_SOUND_RECORDER, "&Sound Recorder", "", "", false},
      {ID_MORVICK, "Mor&vick", "", "Updates the speech engines and tokens online", false},
      {ID_GET_MORE_VOICES, "&Get more voices", "", "", false},
      {ID_OPTIONS, "&Options", "", "Options", false},
      {ID_USER_MANUAL, "&User manual", "", "", false},
      {ID_ONLINE_FAQ, "&Online FAQ", "", "", false},
      {ID_GET_SUPPORT, "&Get support", "", "", false},
      {ID_ABOUT, "&About", "", "About", false},
      {ID_SHOW_HIDE, "&Show/Hide window", "", "", false},
  };
  return table;
}

const CommandInfo* FindCommand(int id) {
  const auto& table = CommandTable();
  // A linear search; an id that is not in the table, such as 0 for a separator or ID_SYSTEM_ABOUT,
  // gives nullptr.
  const auto it = std::find_if(table.begin(), table.end(), [id](const CommandInfo& c) { return c.id == id; });
  // The pointer points into the static table and stays valid for the program's life.
  return it == table.end() ? nullptr : &*it;
}

std::string_view AcceleratorLabel(std::string_view englishText) {
  // This table is independent of CommandTable's key column: "&Delete" gets "Del" and "Jump to
  // &Current" gets "Space" though their keys there are empty. "N&ext Tag" and "F&ull Screen" still
  // match the table's lower-case texts through SameText.
  static const std::pair<std::string_view, std::string_view> labels[] = {
      {"&New...", "Ctrl+N"},       {"&Open...", "Ctrl+O"},       {"&Save", "Ctrl+S"},
      {"&Print...", "Ctrl+P"},     {"&Undo", "Ctrl+Z"},          {"Cu&t", "Ctrl+X"},
      {"&Copy", "Ctrl+C"},         {"&Paste", "Ctrl+V"},         {"&Delete", "Del"},
      {"&Find...", "Ctrl+F"},      {"Insert/Modify &Tags", "Ctrl+Q"},
      {"Find &Next", "F3"},        {"N&ext Tag", "F4"},          {"F&ull Screen", "F11"},
      {"S&tart", "F5"},            {"&Resume", "F6"},            {"&Stop", "F7"},
      {"S&kip a sentence", "F8"},  {"&Auto scrolling", "F9"},    {"Jump to &Current", "Space"},
      {"&Replace...", "Ctrl+H"},
  };
  // Texts are compared whole, ampersand included, so "Next tag" without its mnemonic gets no
  // label.
  for (const auto& [text, label] : labels) {
    if (SameText(text, englishText)) return label;
  }
  // An empty view, for example for "Save &As..." or a menu caption such as "&File".
  return {};
}

const std::vector<MenuLayout>& MainMenuLayout() {
  // Every command of CommandTable except Show/Hide appears in exactly one of these menus. A 0 puts
  // a separator between groups, so in File the Build item stands between two separators.
  static const std::vector<MenuLayout> menus = {
      {"&File", {ID_NEW, ID_OPEN, ID_SAVE, ID_SAVE_AS, 0, ID_BUILD, 0, ID_PRINT, 0, ID_EXIT}},
      {"&Edit",
       {ID_UNDO, 0, ID_CUT, ID_COPY, ID_PASTE, ID_DELETE, 0, ID_FIND, ID_FIND_NEXT, ID_REPLACE, 0,
        ID_INSERT_TAGS, ID_NEXT_TAG, ID_PREVIOUS_TAG}},
      {"&Reading",
       {ID_START, ID_RESUME, ID_STOP, ID_SKIP_SENTENCE, ID_JUMP_TO_CURRENT, 0, ID_ENABLE_TAGS}},
      {"&View", {ID_FULL_SCREEN, ID_AUTO_SCROLL}},
      {"&Settings", {ID_EFFECT_SETTINGS, ID_VOICE_SETTINGS, ID_FONTS_SETTINGS, 0, ID_LANGUAGE}},
      {"&Tools", {ID_SOUND_RECORDER, ID_MORVICK, ID_GET_MORE_VOICES, 0, ID_OPTIONS}},
      {"&Help", {ID_USER_MANUAL, ID_ONLINE_FAQ, ID_GET_SUPPORT, 0, ID_ABOUT}},
  };
  return menus;
}

const MenuLayout& EditorMenuLayout() {
  // Repeats commands of the menu bar by id, in groups split by separators.
  static const MenuLayout menu = {
      "Editor",
      {ID_START, ID_RESUME, ID_STOP, 0, ID_CUT, ID_COPY, ID_PASTE, 0, ID_INSERT_TAGS, 0,
       ID_SKIP_SENTENCE, ID_JUMP_TO_CURRENT, 0, ID_FULL_SCREEN, ID_AUTO_SCROLL, 0,
       ID_VOICE_SETTINGS, ID_FONTS_SETTINGS}};
  return menu;
}

const MenuLayout& TrayMenuLayout() {
  // The tray menu puts Show/Hide first; it is the one command that no menu-bar menu holds.
  static const MenuLayout menu = {
      "Tray", {ID_SHOW_HIDE, 0, ID_START, ID_RESUME, ID_STOP, 0, ID_OPTIONS, 0, ID_EXIT}};
  return menu;
}

const std::vector<int>& ToolbarLayout() {
  // The toolbar has no caption, only ids; a 0 is a separator, as in the menus.
  static const std::vector<int> buttons = {
      ID_NEW, ID_OPEN, ID_SAVE, 0,
      ID_BUILD, ID_PRINT, ID_FIND, 0,
      ID_CUT, ID_COPY, ID_PASTE, ID_UNDO, ID_INSERT_TAGS, 0,
      ID_START, ID_RESUME, ID_STOP, ID_JUMP_TO_CURRENT, ID_SKIP_SENTENCE, ID_ENABLE_TAGS, 0,
      ID_AUTO_SCROLL, ID_FULL_SCREEN, ID_VOICE_SETTINGS, ID_FONTS_SETTINGS, 0,
      ID_OPTIONS, ID_MORVICK, 0,
      ID_ABOUT, ID_EXIT};
  return buttons;
}
