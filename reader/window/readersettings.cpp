/*
 * Keeps the reader's only settings object as a function-local static, built on first use, and
 * gives the main window small accessors over it. Most accessors just read a field.
 * StoreWindowState writes fields and then saves the main-frame group through the store.
 * TakeFirstRunPath reads a stored path once and deletes it, so that a later start finds it gone.
 */
#include "readersettings.h"

#include <QFileInfo>

#include "documentfolders.h"
#include "files.h"
#include "regsettings.h"
#include "settings.h"
#include "speechengine.h"
#include "utilities.h"

namespace reader {
namespace {

constexpr const char* kPathKey = "Parlanto\\Path";

}  // namespace

void SetUntitledDocument() {
  CSettings& settings = ReaderSettings();
  settings.untitled = 1;
  settings.TagsEnabled = 0;
  settings.documentPath = UntitledDocumentPath().toStdString();
  // The title is the file name without its last suffix plus " - Parlanto", so a path ending in
  // "Untitled.txt" gives "Untitled - Parlanto".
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

bool StoreWindowState(int state, const std::string& frame) {
  CSettings& settings = ReaderSettings();
  settings.windowState = state;
  if (!frame.empty()) settings.frameRectangle = frame;
  // Save reports success as 1; any other value is read as the store keeping its old values.
  return settings.Save(CSettings::kMainFrame) == 1;
}

bool MinimizeToTray() { return ReaderSettings().minimizeToTray != 0; }

bool CloseMinimizes() { return ReaderSettings().closeMinimizes != 0; }

std::string TakeFirstRunPath() {
  const std::string path = RegReadValue(kPathKey, "FirstRun Path");
  // The entry is deleted only when something was read, so the path is handed out at most once.
  if (!path.empty()) RegDeleteEntry(kPathKey, "FirstRun Path");
  return path;
}

}  // namespace reader

CSettings& ReaderSettings() {
  static CSettings settings;
  return settings;
}
