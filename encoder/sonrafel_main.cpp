// Sonrafel: converts a list of wave files into MP3 files.
#include <QApplication>

#include <string>

#include "files.h"
#include "languagetable.h"
#include "programicons.h"
#include "regsettings.h"
#include "sessionend.h"
#include "sonrafeldlg.h"
#include "storewarning.h"
#include "utilities.h"

class CSonrafelApp {
 public:
  int InitInstance(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonrafel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("sonrafel"));
    QApplication::setWindowIcon(ProgramIcon(QStringLiteral("sonrafel")));
    CSonrafelDlg* running = nullptr;
    plat::ui::EndSessionOnSignals([&running] {
      if (running) running->EndSession();
    });
    const int id = GetUserLanguageId();
    const std::string defaultText = id ? std::to_string(id) : std::string("1033");
    const std::string language =
        RegReadValue("General\\Language", "Default Language", nullptr, nullptr, defaultText.c_str());
    LoadLanguageFile(language.c_str());
    WarnAboutUnusableStore("Sonrafel");
    // MP3 files a killed run left half written under their hidden names, and what killed runs of
    // the other programs left.
    plat::files::RemoveLeftoverWorkingFiles();
    {
      CSonrafelDlg dlg;
      running = &dlg;
      if (!plat::ui::SessionEnding()) dlg.exec();
      running = nullptr;
    }
    UnloadLanguageFile();
    return 0;
  }
};

int main(int argc, char** argv) {
  CSonrafelApp theApp;
  return theApp.InitInstance(argc, argv);
}
