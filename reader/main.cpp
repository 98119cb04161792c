#include <QApplication>
#include <string>
#include <vector>

#include "parlantoapp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Parlanto");
  // The window may sit in the tray with no window shown; only closing it ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  CParlantoApp theApp;
  return theApp.InitInstance(arguments);
}
