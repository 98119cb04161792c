#pragma once
// Waits of the reader's tests: the event loop until a condition holds or the time is up, and a
// modal dialog acted on once it comes up.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>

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

// Once a modal window of type D comes up, act on it (act must end it).
template <typename D>
void WhenModal(std::function<void(D*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      act(d);
    }
  });
  poll->start();
}
