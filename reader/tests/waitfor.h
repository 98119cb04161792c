#pragma once
// Runs the event loop until a condition holds or the time is up.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <typename Pred>
bool WaitFor(Pred done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}
