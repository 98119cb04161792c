#include <QApplication>
#include <string>
#include <vector>

#include "errortext.h"
#include "maindialog.h"
#include "parlantoapp.h"
#include "programicons.h"
#include "sessionend.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Parlanto");
  QGuiApplication::setDesktopFileName(QStringLiteral("parlanto"));
  QApplication::setWindowIcon(ProgramIcon(QStringLiteral("parlanto")));
  // The window may sit in the tray with no window shown; only closing it ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  plat::ui::EndSessionOnSignals([] {
    if (auto* window = qobject_cast<CMainDialog*>(MainWindow())) window->EndSession();
  });
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  CParlantoApp theApp;
  return theApp.InitInstance(arguments);
}
