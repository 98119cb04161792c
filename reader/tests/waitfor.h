#pragma once
// Runs the event loop until a condition holds or the time is up.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "fake_audio.h"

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

// Lets the fake output play on in small steps, handling what the speech reports on the way,
// until done() holds or the time is up.
template <typename Pred>
bool PlayOnUntil(plat::audio::fake::FakeDevice& device, Pred done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    device.AdvanceMs(5);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}
