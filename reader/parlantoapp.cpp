/*
 * Starts the reader. A second start hands its file, or a request to show the window, to the
 * running instance and then ends. Otherwise the interface language and settings are loaded, speech
 * is started, and the stored language and voice choices are repaired against the installed voices.
 * The main window then runs in a local event loop until it finishes. With no speech or no voice
 * the user is offered the updater and the program ends. Once the settings have loaded, every path
 * shuts speech down and unloads the language file.
 */
#include "parlantoapp.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include "commandline.h"
#include "editorformat.h"
#include "errortext.h"
#include "files.h"
#include "ipc.h"
#include "languagetable.h"
#include "maindialog.h"
#include "openrequest.h"
#include "readerfeatures.h"
#include "readerglue.h"
#include "regsettings.h"
#include "sessionend.h"
#include "settings.h"
#include "speechengine.h"
#include "utilities.h"

namespace {

// Offers the updater when there is no voice to read with; the program ends either way.
void OfferUpdater(const char* question) {
  // Any answer but Yes ends here and starts nothing.
  if (ShowMessage(question, MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES) return;
  const QString updater = QString::fromStdString(reader::MorvickPath());
  if (!QProcess::startDetached(updater, {})) {
    // The error code is set before ShowError and depends on whether the updater file exists, so a
    // missing updater and one that could not be started give different errors.
    SetLastError(QFileInfo::exists(updater) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    ShowError("Can not launch Morvick!", nullptr);
  }
}

}  // namespace

bool HandOverToRunningInstance(const std::vector<std::string>& arguments) {
  const plat::ipc::WindowHandle running = reader::ReadRunningHandle();
  // True means no live instance was found, so this start goes on; a stored handle whose window has
  // closed counts as none.
  if (running == 0 || !plat::ipc::IsWindow(running)) return true;

  // Without arguments the running instance is only asked to show its main window, and this start
  // ends.
  if (arguments.empty()) {
    plat::ipc::SendMessageTimeout(running, WM_SHOW_MAIN_WINDOW, 0, 0, kHandOverTimeoutMs, nullptr);
    plat::ipc::SetForegroundWindow(running);
    return false;
  }
  std::string path = CommandLinePath(arguments);
  // Arguments that give no path end this start without sending anything.
  if (path.empty()) return false;
  // The running reader's current folder is not this start's.
  path = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  plat::ipc::SetForegroundWindow(running);
  const std::vector<std::uint8_t> record = MakeOpenDocumentRequest(path);
  // The request record goes out as the copy-data payload, and the false result tells the caller to
  // quit.
  plat::ipc::SendCopyData(running, 0, 0, std::string(record.begin(), record.end()), kHandOverTimeoutMs, nullptr);
  return false;
}

void FixLanguageVoiceSettings(CSettings& settings) {
  // If the default language has no installed voice, it moves to the language of the first voice in
  // the table and is stored; with no voices it is left as it is.
  if (FindVoice(std::to_string(settings.defaultLanguage), kFindLanguage) < 0 && settings.voiceCount > 0) {
    settings.defaultLanguage = settings.Voice(0)->languageId;
    settings.Save(CSettings::kVoice);
  }
  std::int32_t height = 0;
  // Entry 0 keeps its stored height but takes the format held in the settings.
  LoadEditorSettings(0, &height);
  SaveEditorSettings(0, settings.editorFormat, height);
  settings.SaveLanguageRecord(0);

  for (int i = 0; i < settings.languageCount; ++i) {
    LanguageRecord* record = settings.Language(i);
    // A language whose voice is not installed takes the first table voice with the same language
    // id; if no voice matches, the name stays.
    if (FindVoice(record->voiceName, kFindVoiceName) < 0) {
      for (int v = 0; v < settings.voiceCount; ++v) {
        if (settings.Voice(v)->languageId == record->languageId) {
          record->voiceName = settings.Voice(v)->name;
          settings.SaveLanguageRecord(record->languageId);
          break;
        }
      }
    }
    // Each language's editor format and height are read and written back, and so is its record,
    // whether or not anything changed.
    std::int32_t lfHeight = 0;
    const CHARFORMAT format = LoadEditorSettings(record->languageId, &lfHeight);
    settings.SaveLanguageRecord(record->languageId);
    SaveEditorSettings(record->languageId, format, lfHeight);
  }
}

int CParlantoApp::InitInstance(const std::vector<std::string>& arguments) {
  // False means the running instance took over, so this start ends with 0.
  if (!HandOverToRunningInstance(arguments)) return 0;

  // The interface language: the stored one, else the user's own, else English.
  const int user = GetUserLanguageId();
  const std::string fallback = user != 0 ? std::to_string(user) : "1033";
  LoadLanguageFile(RegReadValue("General\\Language", "Default Language", nullptr, nullptr, fallback.c_str()).c_str());

  CSettings& settings = ReaderSettings();
  settings.Init();
  if (!settings.Load(CSettings::kAllGroups)) {
    ShowMessage("Failed to initialize Parlanto variables, please reinstall Parlanto and try again!", MB_ICONHAND,
                nullptr);
    // Returns 1 without shutting speech down or unloading the language file.
    return 1;
  }

  {
    // The dialog lives in this block, so it and the features are destroyed before speech shuts
    // down. The features are declared after the dialog and are destroyed first, while the dialog
    // still exists for their destructor.
    CMainDialog dialog;
    if (!StartSpeech(settings)) {
      OfferUpdater("Failed to initialize Speech Engines, do you want to run Morvick to get them from Internet?");
    } else if (settings.voiceCount == 0) {
      OfferUpdater("No voice has been installed on your system, do you want to run Morvick to get them from Internet?");
    } else {
      FixLanguageVoiceSettings(settings);
      // The document, tag and reading features plug their commands and hooks in here, before
      // the window's set-up runs.
      CReaderFeatures features(dialog, settings);
      SetMainWindow(&dialog);
      QEventLoop loop;
      QObject::connect(&dialog, &CMainDialog::finished, &loop, &QEventLoop::quit);
      dialog.OnInitDialog(arguments);
      dialog.show();
      // A logout or kill that came while starting ends the run here.
      if (plat::ui::SessionEnding()) dialog.EndSession();
      // A dialog that already finished during set-up or EndSession is not waited on, because a
      // quit sent before exec does not stop a loop started later.
      if (!dialog.Finished()) loop.exec();
      // Cleared before the dialog goes out of scope.
      SetMainWindow(nullptr);
    }
  }
  ShutdownSpeech();
  UnloadLanguageFile();
  return 0;
}
