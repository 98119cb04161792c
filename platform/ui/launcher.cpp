#include "launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <optional>

extern char** environ;

namespace plat::ui {

namespace {

// Long enough for a launcher that tries every browser it knows on a busy machine before it gives up.
int g_verdictWait = 5000;

// The launcher's end, when it has ended: true when it opened the target.
std::optional<bool> Verdict(pid_t pid) {
  int status = 0;
  pid_t ended = ::waitpid(pid, &status, WNOHANG);
  while (ended < 0 && errno == EINTR) ended = ::waitpid(pid, &status, WNOHANG);
  if (ended == 0) return std::nullopt;
  if (ended < 0) return false;  // not ours to wait for any more: nothing to say it worked
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A launcher that runs on with its program is collected once it ends, so that it leaves nothing
// behind; the program is never stopped for it, not even when this one ends first.
void CollectLater(pid_t pid) {
  auto* poll = new QTimer(QCoreApplication::instance());
  poll->setInterval(1000);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, pid] {
    if (Verdict(pid)) poll->deleteLater();
  });
  poll->start();
}

}  // namespace

int SetLauncherVerdictWait(int milliseconds) {
  const int old = g_verdictWait;
  g_verdictWait = milliseconds;
  return old;
}

bool OpenWithLauncher(const QUrl& url) {
  const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  // Without it Qt knows the few other launchers there are, and says false when there is none.
  if (launcher.isEmpty() || !QCoreApplication::instance()) return QDesktopServices::openUrl(url);

  // An absolute name, so that no file name is ever read as one of the launcher's options.
  const QString target = url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath()
                                           : url.toString(QUrl::FullyEncoded);
  const QByteArray program = QFile::encodeName(launcher);
  const QByteArray argument = url.isLocalFile() ? QFile::encodeName(target) : target.toUtf8();
  char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its complaints still reach the terminal the program was started from; it reads nothing.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;

  std::optional<bool> verdict = Verdict(pid);
  if (!verdict) {
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QEventLoop loop;
    QTimer bound, poll;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      verdict = Verdict(pid);
      if (verdict) loop.quit();
    });
    bound.start(g_verdictWait);
    poll.start(10);
    // Input waits meanwhile, so nothing the user does can act on a window the caller is using.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (gui) QGuiApplication::restoreOverrideCursor();
  }
  if (verdict) return *verdict;
  CollectLater(pid);
  return true;
}

}  // namespace plat::ui
