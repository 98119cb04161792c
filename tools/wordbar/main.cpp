#include <QApplication>

#include "glimraapp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Glimra");
  // The bar may sit in the tray with no window shown; only Exit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  CGlimraApp theApp;
  return theApp.InitInstance();
}
