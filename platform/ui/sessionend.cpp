#include "sessionend.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace plat::ui {
namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;
std::function<void()> g_end;
bool g_started = false;

// Only async-signal-safe calls here.
void OnSignal(int signal) {
  const int saved = errno;
  g_received = 1;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// A modal dialog (or an open menu) runs its own event loop inside whatever opened it; the
// program's end must wait until that loop has unwound, or it would run in the middle of the
// handler that asked.
constexpr int kMaxCloseRounds = 100;

void CloseModalsThenEnd(int round) {
  QWidget* open = QApplication::activePopupWidget();
  if (!open) open = QApplication::activeModalWidget();
  if (open && round < kMaxCloseRounds) {
    if (auto* dialog = qobject_cast<QDialog*>(open)) dialog->reject();
    else open->close();
    QTimer::singleShot(0, qApp, [round] { CloseModalsThenEnd(round + 1); });
    return;
  }
  if (g_end) g_end();
}

void OnPipeReadable() {
  char bytes[16];
  while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
  }
  if (g_started) return;
  g_started = true;
  CloseModalsThenEnd(0);
}

}  // namespace

void EndSessionOnSignals(std::function<void()> end) {
  g_end = std::move(end);
  if (g_pipe[0] >= 0) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { OnPipeReadable(); });

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool SessionEnding() { return g_received != 0; }

}  // namespace plat::ui
