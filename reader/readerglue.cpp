/*
 * Keeps the reader's settings, its registry values and its error reporting behind plain free
 * functions. Most of them read or write the one CSettings object that ReaderSettings creates on
 * first use. Two registry keys hold the running window's handle and a first-run path. The
 * command-line arguments are kept in a file-level vector until the window asks for them. Failures
 * are reported by setting the last error, so callers can show its text later.
 */
#include "readerglue.h"

#include <QFileInfo>
#include <QUrl>
#include <cstdlib>

#include "dialogservice.h"
#include "documentfolders.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "regsettings.h"
#include "settings.h"
#include "speechengine.h"
#include "utilities.h"

namespace reader {
namespace {

constexpr const char* kRunningKey = "Parlanto\\Running";
constexpr const char* kPathKey = "Parlanto\\Path";

// Empty until SetCommandLineArguments is called, and CommandLineArguments hands out a reference to
// this same vector.
std::vector<std::string> g_arguments;

}  // namespace

QString TranslateText(const QString& english) { return Translate(english); }

void TranslateWidgetTree(QWidget* root) { TranslateWindowText(root); }

void SetUntitledDocument() {
  CSettings& settings = ReaderSettings();
  settings.untitled = 1;
  settings.TagsEnabled = 0;
  settings.documentPath = UntitledDocumentPath().toStdString();
  // completeBaseName drops only the last suffix, so a path ending in "Doc.old.txt" gives the title
  // "Doc.old" followed by the suffix text.
  settings.windowTitle = QFileInfo(QString::fromStdString(settings.documentPath)).completeBaseName().toStdString() +
                         " - Parlanto";
}

QString WindowTitleText() { return QString::fromStdString(ReaderSettings().windowTitle); }

std::string MorvickPath() { return plat::files::ProgramFolder() + "/morvick"; }

int DefaultReadingLanguage() { return ReaderSettings().defaultLanguage; }

int UserLanguage() { return GetUserLanguageId(); }

int InterfaceLanguage() { return ReaderSettings().interfaceLanguage; }

bool TagsOn() { return ReaderSettings().TagsEnabled != 0; }

int SpeakingKind() { return SpeakState.load(); }

int StoredWindowState() { return ReaderSettings().windowState; }

std::string StoredFrameRectangle() { return ReaderSettings().frameRectangle; }

void StoreWindowState(int state, const std::string& frame) {
  CSettings& settings = ReaderSettings();
  settings.windowState = state;
  // An empty frame keeps the rectangle already stored, so a caller with no rectangle to give only
  // changes the state.
  if (!frame.empty()) settings.frameRectangle = frame;
  settings.Save(CSettings::kMainFrame);
}

bool MinimizeToTray() { return ReaderSettings().minimizeToTray != 0; }

bool CloseMinimizes() { return ReaderSettings().closeMinimizes != 0; }

std::uint32_t ReadRunningHandle() {
  // atoi gives 0 for a missing value or one without leading digits. A handle written as a negative
  // number comes back whole: 0xFFFFFFFF is stored as "-1", read as -1, and cast back to
  // 0xFFFFFFFF.
  return static_cast<std::uint32_t>(std::atoi(RegReadValue(kRunningKey, "Handle").c_str()));
}

void WriteRunningHandle(std::uint32_t handle) {
  const std::string text = std::to_string(static_cast<std::int32_t>(handle));
  RegWriteValue(kRunningKey, "Handle", text.c_str(), REG_SZ);
}

void RemoveRunningHandle(std::uint32_t handle) {
  // A handle of 0 deletes the value whatever it holds.
  if (handle != 0 && ReadRunningHandle() != handle) return;
  RegDeleteEntry(kRunningKey, "Handle");
}

std::string TakeFirstRunPath() {
  const std::string path = RegReadValue(kPathKey, "FirstRun Path");
  // Deleted only once something was read, so each stored path is handed out once.
  if (!path.empty()) RegDeleteEntry(kPathKey, "FirstRun Path");
  return path;
}

void SetCommandLineArguments(const std::vector<std::string>& arguments) { g_arguments = arguments; }

const std::vector<std::string>& CommandLineArguments() { return g_arguments; }

void ShowLastErrorText(QWidget* owner) { ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, owner); }

void ShowErrorBox(const std::string& context) { ShowError(context.c_str(), nullptr); }

bool OpenWithDesktop(const QString& target) {
  const QUrl url(target);
  // Only local files are checked, so a missing file reports file-not-found instead of
  // no-association; web and mail links go straight to the desktop.
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!plat::ui::Dialogs().OpenUrl(url)) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return false;
  }
  return true;
}

}  // namespace reader

// A function-local static, built on the first call; every caller gets this same object.
CSettings& ReaderSettings() {
  static CSettings settings;
  return settings;
}
