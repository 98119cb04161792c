#include "parlantoapp.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdio>

#include "commandline.h"
#include "editorformat.h"
#include "errortext.h"
#include "featurewiring.h"
#include "files.h"
#include "ipc.h"
#include "languagerepair.h"
#include "languagetable.h"
#include "maindialog.h"
#include "mainwindowrun.h"
#include "openrequest.h"
#include "readersettings.h"
#include "regsettings.h"
#include "runninginstance.h"
#include "runtimewarning.h"
#include "schemefile.h"
#include "sessionend.h"
#include "settings.h"
#include "speechengine.h"
#include "storewarning.h"
#include "utilities.h"

namespace {

// Offers the updater when there is no voice to read with; the program ends either way.
void OfferUpdater(const char* question) {
  if (ShowMessage(question, MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES) return;
  const QString updater = QString::fromStdString(reader::MorvickPath());
  if (!QProcess::startDetached(updater, {})) {
    SetLastError(QFileInfo::exists(updater) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    ShowError("Can not launch Morvick!", nullptr);
  }
}

}  // namespace

namespace {

void SayHandOverFailed(const std::string& what) {
  std::string reason = SystemErrorText(GetLastError());
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  std::fprintf(stderr, "parlanto: %s: %s\n", what.c_str(), reason.c_str());
}

}  // namespace

namespace {

// The running reader's window: by its name in the runtime folder, which needs no store, else by
// the store's value.
plat::ipc::WindowHandle FindRunningReader() {
  if (const plat::ipc::WindowHandle named = plat::ipc::FindWindowByName(reader::kMainWindowName)) return named;
  const plat::ipc::WindowHandle stored = reader::ReadRunningHandle();
  return stored != 0 && plat::ipc::IsWindow(stored) ? stored : 0;
}

}  // namespace

bool HandOverToRunningInstance(const std::vector<std::string>& arguments, int* exitCode) {
  if (exitCode) *exitCode = 0;
  const std::string path = arguments.empty() ? std::string() : CommandLinePath(arguments);
  // A reader that is closing takes nothing more; once it has gone this start looks again and,
  // with no reader left, becomes the reader itself. Bounded, for readers that keep closing.
  for (int round = 0;; ++round) {
    plat::ipc::WindowHandle running = 0;
    switch (plat::ipc::ClaimInstance(kInstanceName, FindRunningReader, kStartWaitMs, &running)) {
      case plat::ipc::Instance::First:
        return true;
      case plat::ipc::Instance::Unknown:
        // Said in a message box once the language is loaded (WarnAboutUnusableRuntimeFolder).
        return true;
      case plat::ipc::Instance::NoAnswer:
      case plat::ipc::Instance::Running:
        break;
    }
    if (!arguments.empty() && path.empty()) return false;
    if (running == 0) {
      // Another start holds the reader's place but never showed a window.
      if (path.empty()) {
        SayHandOverFailed("the running reader does not answer");
        if (exitCode) *exitCode = 1;
        return false;
      }
      SayHandOverFailed("the running reader did not take \"" + path + "\" (it is opened in a reader of its own)");
      if (exitCode) *exitCode = 1;
      return true;
    }

    if (arguments.empty()) {
      if (plat::ipc::SendMessageTimeout(running, WM_SHOW_MAIN_WINDOW, 0, 0, kHandOverTimeoutMs, nullptr)) {
        plat::ipc::SetForegroundWindow(running);
        return false;
      }
      if (round < kHandOverRounds && plat::ipc::WentAway(running)) continue;
      SayHandOverFailed("the running reader does not answer");
      if (exitCode) *exitCode = 1;
      return false;
    }
    // The running reader's current folder is not this start's.
    const std::string absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    plat::ipc::SetForegroundWindow(running);
    const std::vector<std::uint8_t> record = MakeOpenDocumentRequest(absolute);
    if (plat::ipc::SendCopyData(running, 0, 0, std::string(record.begin(), record.end()), kHandOverTimeoutMs,
                                nullptr))
      return false;
    if (round < kHandOverRounds && plat::ipc::WentAway(running)) continue;
    SayHandOverFailed("the running reader did not take \"" + absolute + "\" (it is opened in a reader of its own)");
    if (exitCode) *exitCode = 1;
    return true;
  }
}

void FixLanguageVoiceSettings(CSettings& settings) {
  // Every language's values, written at every start: one commit, not one per value (on a nearly
  // full disk the store's journal would otherwise take what is left). Should the store not take
  // them, the repaired values still hold for this run.
  RegWriteGroup defaults;
  if (FindVoice(std::to_string(settings.defaultLanguage), kFindLanguage) < 0 && settings.voiceCount > 0) {
    settings.defaultLanguage = settings.Voice(0)->languageId;
    settings.Save(CSettings::kVoice);
  }
  std::int32_t height = 0;
  LoadEditorSettings(0, &height);
  SaveEditorSettings(0, settings.editorFormat, height);
  settings.SaveLanguageRecord(0);

  RepairEachLanguage(settings, [&](LanguageRecord& record) {
    if (RepairLanguageVoice(settings, record)) settings.SaveLanguageRecord(record.languageId);
    std::int32_t lfHeight = 0;
    const CHARFORMAT format = LoadEditorSettings(record.languageId, &lfHeight);
    settings.SaveLanguageRecord(record.languageId);
    SaveEditorSettings(record.languageId, format, lfHeight);
  });
  defaults.Commit();
}

int CParlantoApp::InitInstance(const std::vector<std::string>& arguments) {
  int exitCode = 0;
  if (!HandOverToRunningInstance(arguments, &exitCode)) return exitCode;
  // Hidden files of a conversion or build, and the work folders of builds and previews, that a
  // killed run could not finish.
  plat::files::RemoveLeftoverWorkingFiles();

  // The interface language: the stored one, else the user's own, else English.
  const int user = GetUserLanguageId();
  const std::string fallback = user != 0 ? std::to_string(user) : "1033";
  LoadLanguageFile(RegReadValue("General\\Language", "Default Language", nullptr, nullptr, fallback.c_str()).c_str());
  WarnAboutUnusableStore("Parlanto");
  WarnAboutUnusableRuntimeFolder("Parlanto");
  // A logout or kill while a warning was up closed it: nothing more is started.
  if (plat::ui::SessionEnding()) {
    UnloadLanguageFile();
    return exitCode;
  }

  CSettings& settings = ReaderSettings();
  settings.Init();
  if (!settings.Load(CSettings::kAllGroups)) {
    ShowMessage("Failed to initialize Parlanto variables, please reinstall Parlanto and try again!", MB_ICONHAND,
                nullptr);
    return 1;
  }
  {
    CMainDialog dialog;
    // The speech layer starts from nothing, whatever a window before this one left in it.
    ResetSpeechState();
    if (!StartSpeech(settings)) {
      OfferUpdater("Failed to initialize Speech Engines, do you want to run Morvick to get them from Internet?");
    } else if (settings.voiceCount == 0) {
      OfferUpdater("No voice has been installed on your system, do you want to run Morvick to get them from Internet?");
    } else {
      FixLanguageVoiceSettings(settings);
      // A logout or kill during the repair ends the start-up here, before any window.
      if (!plat::ui::SessionEnding()) {
        // After the voices are listed and the default language repaired, so that the scheme's
        // voice, or its fallback, names an installed voice.
        settings.schemePath = settings.programFolder + "schemes/Default.sch";
        LoadScheme(settings.dubbingScheme, settings, settings.defaultLanguage, settings.schemePath);
        // The document, tag and reading features plug their commands and hooks in here, before
        // the window's set-up runs.
        CFeatureWiring features(dialog, settings);
        RunMainWindow(dialog, &CMainDialog::finished,
                      {[&] {
                         dialog.OnInitDialog(arguments);
                         dialog.show();
                       },
                       [&] { dialog.EndSession(); }, [&] { return dialog.Finished(); }});
      }
    }
  }
  ShutdownSpeech();
  UnloadLanguageFile();
  return exitCode;
}
