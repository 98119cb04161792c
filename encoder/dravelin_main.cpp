// Dravelin: encodes the one wave file its caller placed in the registry into an MP3 file.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravelindlg.h"
#include "encodemp3.h"
#include "engineprotocol.h"
#include "engineservices.h"
#include "files.h"
#include "lasterror.h"
#include "messagebox.h"
#include "registry.h"
#include "regsettings.h"
#include "sessionend.h"
#include "storewarning.h"
#include "translatedformat.h"

class CDravelinApp {
 public:
  int InitInstance(char* programPath) {
    // The engine shows no window: it never depends on a display, not even on one named in the
    // environment that does not answer. Its command line is ignored, Qt's options included.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char* argv[] = {programPath, nullptr};
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    CDravelinDlg* running = nullptr;
    plat::ui::EndSessionOnSignals([&running] {
      if (running) running->EndSession();
    });
    // Its job and its answer travel through the store; with no window to show, the reason the
    // store cannot be used goes to standard error.
    if (const std::string problem = StoreProblemText("Dravelin"); !problem.empty())
      std::fprintf(stderr, "dravelin: %s\n", problem.c_str());
    // Hidden files that killed runs of the suite left beside the user's files.
    plat::files::RemoveLeftoverWorkingFiles();
    auto store = MakeRegistryJobStore();
    auto messenger = MakeIpcMessenger();
    IFileSystem files;
    const bool haveJob = !store->Read(kEngineFilesKey, kEngineWaveValue).empty();
    CDravelinDlg dlg({store.get(), messenger.get(), &files, &EncodeWaveToMp3});
    running = &dlg;
    const int result = dlg.RunHidden();
    running = nullptr;
    // Started by hand: the failure went where only a caller looks. Say what the program is for
    // and where it left its answer, or that it could not leave it there, and why.
    if (result != IDOK && !haveJob) {
      const std::string store = plat::registry::StorePath();
      const std::string key = RegKeyPath(kEngineRunningKey, HKEY_CURRENT_USER);
      const std::string failure = dlg.StatusText().toStdString();
      std::string said;
      if (dlg.ReportError() == ERROR_SUCCESS) {
        said = FormatTranslated("Dravelin runs the MP3 job that Parlanto leaves in the settings file %s, and found "
                                "none there. It reported the failure in that file, under HKEY_CURRENT_USER\\%s "
                                "as \"%s\": %s",
                                store.c_str(), key.c_str(), kEngineErrorValue, failure.c_str());
      } else {
        const std::string reason = SystemErrorLine(dlg.ReportError());
        said = FormatTranslated("Dravelin runs the MP3 job that Parlanto leaves in the settings file %s, and found "
                                "none there: %s It could not leave that report in the file, under "
                                "HKEY_CURRENT_USER\\%s as \"%s\": %s",
                                store.c_str(), failure.c_str(), key.c_str(), kEngineErrorValue, reason.c_str());
      }
      std::fprintf(stderr, "dravelin: %s\n", said.c_str());
    }
    return result == IDOK ? 0 : 1;
  }
};

int main(int, char** argv) {
  CDravelinApp theApp;
  return theApp.InitInstance(argv[0]);
}
