#pragma once
// The reader's one settings object, and what the main window reads from it and keeps in it.
#include <QString>
#include <string>

class CSettings;

CSettings& ReaderSettings();

namespace reader {

// A new untitled document: path in the program folder, tags off, title "<name> - Parlanto".
void SetUntitledDocument();
QString WindowTitleText();

// The updater beside the program.
std::string MorvickPath();

int DefaultReadingLanguage();
// The language of the user's session (0 when it names none).
int UserLanguage();
int InterfaceLanguage();
bool TagsOn();
// The engine kind of the latest speak request (0, 4, 5).
int SpeakingKind();

int StoredWindowState();
std::string StoredFrameRectangle();
// Keeps the state (and, unless empty, the frame rectangle) and saves the window group; false,
// with the last error set, when the store kept what it had.
bool StoreWindowState(int state, const std::string& frame);
bool MinimizeToTray();
bool CloseMinimizes();

// Reads and deletes "Parlanto\Path" "FirstRun Path".
std::string TakeFirstRunPath();

}  // namespace reader
