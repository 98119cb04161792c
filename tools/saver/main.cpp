#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandline.h"
#include "errortext.h"
#include "murmoraapp.h"
#include "programicons.h"
#include "saverwnd.h"
#include "sessionend.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Murmora");
  QGuiApplication::setDesktopFileName(QStringLiteral("murmora"));
  QApplication::setWindowIcon(ProgramIcon(QStringLiteral("murmora")));
  // The reading window may be a child of another program's window; its own close ends the run.
  QApplication::setQuitOnLastWindowClosed(false);
  plat::ui::EndSessionOnSignals([] {
    if (auto* window = qobject_cast<CSaverWnd*>(MainWindow())) window->close();
  });
  CMurmoraApp theApp;
  return theApp.InitInstance(ParseCommandLine(args, std::getenv("XSCREENSAVER_WINDOW")));
}
