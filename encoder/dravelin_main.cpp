// Dravelin: encodes the one wave file its caller placed in the registry into an MP3 file.
#include <QApplication>

#include <cstdlib>

#include "dravelindlg.h"
#include "encodemp3.h"
#include "engineservices.h"
#include "messagebox.h"
#include "sessionend.h"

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
