#include <QApplication>

#include "errortext.h"
#include "glimraapp.h"
#include "glimradlg.h"
#include "programicons.h"
#include "sessionend.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Glimra");
  QGuiApplication::setDesktopFileName(QStringLiteral("glimra"));
  QApplication::setWindowIcon(ProgramIcon(QStringLiteral("glimra")));
  // The bar may sit in the tray with no window shown; only Exit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  plat::ui::EndSessionOnSignals([] {
    if (auto* bar = qobject_cast<CGlimraDlg*>(MainWindow())) bar->OnExit();
  });
  CGlimraApp theApp;
  return theApp.InitInstance();
}
