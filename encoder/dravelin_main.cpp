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
  int InitInstance(int argc, char** argv) {
    // The engine shows no window, so it also runs where there is no display.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

int main(int argc, char** argv) {
  CDravelinApp theApp;
  return theApp.InitInstance(argc, argv);
}
