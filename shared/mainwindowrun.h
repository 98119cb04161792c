#pragma once
// The start-up loop of a program whose one window is its whole life (the reader, the word bar):
// the window owns the message boxes while it runs, and a logout or kill that came while it
// started ends it at once instead of leaving it waiting.
#include <QEventLoop>
#include <QObject>
#include <functional>

class QWidget;

struct MainWindowSteps {
  std::function<void()> start;     // sets the window up and shows it
  std::function<void()> end;       // ends it as a logout does
  std::function<bool()> finished;  // whether it has ended already
};

void RunMainWindow(QWidget* window, QEventLoop& loop, const MainWindowSteps& steps);

// Runs the window until its signal `finished` comes.
template <typename Window, typename Signal>
void RunMainWindow(Window& window, Signal finished, const MainWindowSteps& steps) {
  QEventLoop loop;
  QObject::connect(&window, finished, &loop, &QEventLoop::quit);
  RunMainWindow(&window, loop, steps);
}
