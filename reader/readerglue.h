#pragma once
// What the main window needs from the settings, the registry, the language table and the desktop,
// in one place.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class CSettings;
class QWidget;

// The reader's one settings object.
CSettings& ReaderSettings();

namespace reader {

QString TranslateText(const QString& english);
void TranslateWidgetTree(QWidget* root);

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
// Keeps the state (and, unless empty, the frame rectangle) and saves the window group.
void StoreWindowState(int state, const std::string& frame);
bool MinimizeToTray();
bool CloseMinimizes();

// The main window's name among the user's windows, by which a second start finds it even when
// the settings store cannot be written.
inline constexpr const char* kMainWindowName = "Parlanto Class";

// "Parlanto\Running" "Handle".
std::uint32_t ReadRunningHandle();
void WriteRunningHandle(std::uint32_t handle);
// Deletes the value when it still names this window (a later instance may have taken it over).
void RemoveRunningHandle(std::uint32_t handle);

// Reads and deletes "Parlanto\Path" "FirstRun Path".
std::string TakeFirstRunPath();

// The arguments after the program name, kept for the document named on the command line.
void SetCommandLineArguments(const std::vector<std::string>& arguments);
const std::vector<std::string>& CommandLineArguments();

// The last error text in an exclamation box owned by the window (a document that did not open).
void ShowLastErrorText(QWidget* owner);
// The error box of a failed outside start: the context, then the last error's text.
void ShowErrorBox(const std::string& context);
// Opens a document, web page or mail link with the desktop's program for it; false with a last
// error set when nothing could be started.
bool OpenWithDesktop(const QString& target);

}  // namespace reader
