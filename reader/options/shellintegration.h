#pragma once
// The reader's entries outside itself:
//   - the "read" verb of text files in the settings store (HKCR\<class of .txt>\shell\speech),
//     and beside it a desktop entry in $XDG_DATA_HOME/applications for text/plain, which is what
//     a file manager's "Open With" offers on this desktop;
//   - the two browser menu items in the store (below the browser's "MenuExt" key of the current
//     user, named by their menu texts), which point to the pages beside the reader;
//   - the browser add-in beside the reader, registered whenever the items are written.
// The actions page keeps both states as it found them and writes them again with the texts of
// the interface language; the language page relabels them. The store's part is written whole or
// not at all, and only its failure is told (by the pages); the desktop entry follows silently.
#include <QString>
#include <string>

struct ShellIntegrationState {
  bool textFileVerb = false;
  bool browserItems = false;
};

// The class the store gives ".txt" ("txtfile" when it names none).
std::string FindTextFileClass();
// programFolder ends with "/".
ShellIntegrationState ReadShellIntegrationState(const std::string& programFolder);
// Removes the verb, the desktop entry and the reader's browser items, then writes what is wanted.
// False, with the last error set, when the store kept what it had.
bool ApplyShellIntegration(const std::string& programFolder, bool verbWanted, bool itemsWanted);
// Loads the add-in beside the program, when there is one, and calls its registration entry.
void RegisterBrowserAddIn(const std::string& programFolder);
// Writes the menu texts of the verb, the desktop entry and every browser item (the sibling's
// included) again in the given language; creates nothing. False, with the last error set, when
// the store kept what it had (the desktop entry is then left as it was).
bool RelabelShellIntegration(const std::string& programFolder, int languageId);

// Where the desktop entry lives.
QString DesktopEntryPath();
// The desktop entry's text: "Name" the menu text without its "&", starting the reader in the
// program folder with the chosen file.
QString DesktopEntryText(const std::string& programFolder, const QString& menuText);

// The file names beside the reader.
inline constexpr const char* kReaderProgram = "parlanto";
inline constexpr const char* kBrowserAddIn = "Tollin.so";
