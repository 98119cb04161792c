/*
 * Makes the window the boxes' owner, starts it, loops unless already finished, then clears the
 * owner.
 */
#include "mainwindowrun.h"

#include "errortext.h"
#include "sessionend.h"

void RunMainWindow(QWidget* window, QEventLoop& loop, const MainWindowSteps& steps) {
  SetMainWindow(window);
  steps.start();
  if (plat::ui::SessionEnding()) steps.end();
  if (!steps.finished()) loop.exec();
  SetMainWindow(nullptr);
}
