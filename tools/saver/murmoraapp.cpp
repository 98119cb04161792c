#include "murmoraapp.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "editorformat.h"
#include "errortext.h"
#include "files.h"
#include "languagerepair.h"
#include "languagetable.h"
#include "messagebox.h"
#include "murmorasettings.h"
#include "regsettings.h"
#include "saversettingsdlg.h"
#include "saverwnd.h"
#include "sessionend.h"
#include "speechengine.h"
#include "utilities.h"
#include "x11window.h"

murmora::CSettings& MurmoraSettings() {
  static murmora::CSettings settings;
  return settings;
}

void FixLanguageVoiceSettings(murmora::CSettings& settings) {
  // Every language's values, written at every start: one commit, not one per value (on a nearly
  // full disk the store's journal would otherwise take what is left). Should the store not take
  // them, the repaired values still hold for this run.
  RegWriteGroup defaults;
  if (FindVoice(std::to_string(settings.ReadingLanguageId), kFindLanguage) < 0 && settings.voiceCount > 0) {
    settings.ReadingLanguageId = settings.Voice(0)->languageId;
    settings.Save(murmora::CSettings::kVoice);
  }
  RepairEachLanguage(settings, [&](LanguageRecord& record) {
    if (RepairLanguageVoice(settings, record)) settings.SaveLanguageRecord(record.languageId);
    std::int32_t fontHeight = 0;
    const CHARFORMAT format = LoadEditorSettings(record.languageId, &fontHeight, true);
    settings.SaveLanguageRecord(record.languageId);
    SaveEditorSettings(record.languageId, format, fontHeight, true);
  });
  defaults.Commit();
}

namespace {

// Inside a screen-saver host nobody can answer a box: its text goes to the host's log, and a
// question is answered No.
void BoxesToStandardError() {
  plat::ui::SetMessageBoxHook([](const plat::ui::MessageBoxCall& call) {
    std::fprintf(stderr, "murmora: %s\n", call.text.toUtf8().constData());
    const std::vector<int> buttons = plat::ui::MessageBoxButtons(call.type);
    for (int answer : {IDNO, IDCANCEL, IDOK})
      if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) return answer;
    return buttons.empty() ? IDOK : buttons.front();
  });
}

// Offers the updater when speech cannot start; the program ends either way.
void OfferUpdater(const murmora::CSettings& settings, const char* question) {
  if (ShowMessage(question, MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES) return;
  const QString updater = QString::fromStdString(settings.programFolder + "morvick");
  if (!QProcess::startDetached(updater, {})) {
    SetLastError(QFileInfo::exists(updater) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    ShowError("Can not launch Morvick!", nullptr);
  }
}

}  // namespace

int CMurmoraApp::InitInstance(const SaverCommandLine& command) {
  const bool embedded = command.mode == SaverCommandLine::Preview || command.mode == SaverCommandLine::Hosted;
  // A window to draw into that is not there ends the start at once, with the reason.
  if (embedded && !x11::Available()) {
    std::fprintf(stderr, "murmora: drawing into another window needs an X11 display\n");
    return 2;
  }
  if (embedded && !x11::WindowSize(command.window)) {
    const QString given = QString::fromStdString(command.windowText).trimmed();
    if (given.isEmpty())
      std::fprintf(stderr, "murmora: no window to draw into was given\n");
    else
      std::fprintf(stderr, "murmora: \"%s\" names no window of this display\n", given.toUtf8().constData());
    return 2;
  }
  if (command.mode == SaverCommandLine::Hosted) BoxesToStandardError();
  // Hidden files that killed runs of the suite left beside the user's files.
  plat::files::RemoveLeftoverWorkingFiles();

  const int user = GetUserLanguageId();
  const std::string userLanguage = user != 0 ? std::to_string(user) : "1033";
  LoadSaverLanguageFile(
      RegReadValue("General\\Language", "Default Language", nullptr, nullptr, userLanguage.c_str()).c_str());
  murmora::CSettings& settings = MurmoraSettings();
  settings.Init();
  if (!settings.Load()) {
    ShowMessage("Failed to initialize Murmora variables, please reinstall Murmora and try again!", MB_ICONHAND,
                nullptr);
    UnloadLanguageFile();
    return 1;
  }
  if (!StartSpeech(settings)) {
    OfferUpdater(settings,
                 "Failed to initialize Microsoft Speech Objects, do you want to run Morvick to get the latest "
                 "version SAPI components from Internet?");
  } else if (settings.voiceCount == 0) {
    OfferUpdater(settings, "No voice has been installed on your system, do you want to run Morvick to get them from "
                           "Internet?");
  }
  if (settings.voiceCount == 0) {
    ShutdownSpeech();
    UnloadLanguageFile();
    return 1;
  }
  FixLanguageVoiceSettings(settings);

  int result = 0;
  if (command.mode == SaverCommandLine::Settings) {
    CSaverSettingsDlg dialog(settings);
    SetMainWindow(&dialog);
    if (!plat::ui::SessionEnding()) dialog.exec();
    SetMainWindow(nullptr);
  } else {
    auto window = std::make_unique<CSaverWnd>(settings);
    const bool created = command.mode == SaverCommandLine::FullScreen
                             ? window->Create(CSaverWnd::Kind::FullScreen)
                             : window->CreateIn(command.mode == SaverCommandLine::Preview ? CSaverWnd::Kind::Preview
                                                                                          : CSaverWnd::Kind::Hosted,
                                                command.window);
    if (!created) {
      std::fprintf(stderr, "murmora: the reading window could not be made\n");
      result = 1;
    } else {
      SetMainWindow(window.get());
      QEventLoop loop;
      QObject::connect(window.get(), &CSaverWnd::closed, &loop, &QEventLoop::quit);
      // A logout or kill that came while starting ends the run here.
      if (plat::ui::SessionEnding()) window->close();
      if (window->isVisible()) loop.exec();
      SetMainWindow(nullptr);
    }
  }
  ShutdownSpeech();
  UnloadLanguageFile();
  return result;
}
