// Dravelin: encodes the one wave file its caller placed in the registry into an MP3 file.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravelindlg.h"
#include "encodemp3.h"
#include "engineservices.h"
#include "files.h"
#include "messagebox.h"
#include "sessionend.h"
#include "storewarning.h"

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
    CDravelinDlg dlg({store.get(), messenger.get(), &files, &EncodeWaveToMp3});
    running = &dlg;
    const int result = dlg.RunHidden();
    running = nullptr;
    return result == IDOK ? 0 : 1;
  }
};

int main(int, char** argv) {
  CDravelinApp theApp;
  return theApp.InitInstance(argv[0]);
}
