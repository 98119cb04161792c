#include "glimraapp.h"

#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstdlib>

#include "errortext.h"
#include "files.h"
#include "glimradlg.h"
#include "glimrasettings.h"
#include "ipc.h"
#include "languagerepair.h"
#include "languagetable.h"
#include "mainwindowrun.h"
#include "regsettings.h"
#include "runtimewarning.h"
#include "speechengine.h"

glimra::CSettings& GlimraSettings() {
  static glimra::CSettings settings;
  return settings;
}

namespace {

// The running bar's window: by its name in the runtime folder, else by the store's value.
plat::ipc::WindowHandle FindRunningBar() {
  if (const plat::ipc::WindowHandle named = plat::ipc::FindWindowByName(glimra::kWindowName)) return named;
  const auto stored =
      static_cast<plat::ipc::WindowHandle>(std::atoi(RegReadValue("Glimra\\Running", "Handle").c_str()));
  return stored != 0 && plat::ipc::IsWindow(stored) ? stored : 0;
}

// How long a second start waits for a bar that is still starting to show itself.
constexpr int kStartWaitMs = 30000;
// How often a start looks again for a bar after the one it found closed meanwhile.
constexpr int kActivateRounds = 3;

}  // namespace

bool CGlimraApp::ActivateRunningInstance() {
  // A bar that is closing shows itself no more; once it has gone this start looks again and, with
  // no bar left, becomes the bar itself. Bounded, for bars that keep closing.
  for (int round = 0;; ++round) {
    plat::ipc::WindowHandle running = 0;
    switch (plat::ipc::ClaimInstance("glimra", FindRunningBar, kStartWaitMs, &running)) {
      case plat::ipc::Instance::First:
      case plat::ipc::Instance::Unknown:  // said once the language is loaded
        return true;
      case plat::ipc::Instance::NoAnswer:
        // Another start holds the bar's place; a second bar is what the lock is there to prevent.
        std::fprintf(stderr, "glimra: the running bar does not answer\n");
        return false;
      case plat::ipc::Instance::Running:
        break;
    }
    if (plat::ipc::SetForegroundWindow(running) || round == kActivateRounds || !plat::ipc::WentAway(running))
      return false;
  }
}

void FixLanguageVoiceSettings(glimra::CSettings& settings) {
  // Every language's values, written at every start: one commit, not one per value (on a nearly
  // full disk the store's journal would otherwise take what is left). Should the store not take
  // them, the repaired values still hold for this run.
  RegWriteGroup defaults;
  if (FindVoice(std::to_string(settings.ReadingLanguageId), kFindLanguage) < 0 && settings.voiceCount > 0) {
    settings.ReadingLanguageId = settings.Voice(0)->languageId;
    // Now rather than at Exit, where it could undo a choice the reader makes meanwhile.
    settings.Changed(glimra::CSettings::kReadingLanguage);
    settings.Save();
  }
  RepairEachLanguage(settings, [&](LanguageRecord& record) {
    RepairLanguageVoice(settings, record);
    settings.SaveLanguageRecord(record.languageId);
  });
  defaults.Commit();
}

int CGlimraApp::InitInstance() {
  if (!ActivateRunningInstance()) return 0;
  // Hidden files that killed runs of the suite left beside the user's files.
  plat::files::RemoveLeftoverWorkingFiles();

  LoadLanguageFile(
      RegReadValue("General\\Language", "Default Language", nullptr, nullptr, glimra::DefaultInterfaceLanguage().c_str())
          .c_str());
  WarnAboutUnusableRuntimeFolder("Glimra");
  glimra::CSettings& settings = GlimraSettings();
  settings.Init();
  if (!settings.Load()) {
    ShowMessage("Failed to initialize Glimra variables, please reinstall Glimra and try again!", MB_ICONHAND, nullptr);
    UnloadLanguageFile();
    return 1;
  }

  // No voice to speak with is the same dead end as no speech at all.
  if (!StartSpeech(settings) || settings.voiceCount == 0) {
    if (ShowMessage("Failed to initialize Microsoft Speech Objects, do you want to run Morvick to get the latest "
                    "version SAPI components from Internet?",
                    MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES) {
      const QString updater = QString::fromStdString(settings.programFolder + "morvick");
      if (!QProcess::startDetached(updater, {})) {
        SetLastError(QFileInfo::exists(updater) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        ShowError("Can not start Morvick!", nullptr);
      }
    }
    ShutdownSpeech();
    UnloadLanguageFile();
    return 1;
  }
  FixLanguageVoiceSettings(settings);

  {
    CGlimraDlg dialog(settings);
    RunMainWindow(dialog, &QDialog::finished,
                  {[&] {
                     dialog.OnInitDialog();
                     dialog.ShowAtStart();
                   },
                   [&] { dialog.OnExit(); }, [&] { return dialog.Exited(); }});
  }
  ShutdownSpeech();
  UnloadLanguageFile();
  return 0;
}
