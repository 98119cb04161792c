// The desktop launcher's verdict, with a stand-in xdg-open on PATH.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <signal.h>

#include "dialogservice.h"
#include "launcher.h"
#include "testenv.h"

using namespace plat::ui;

namespace {

// PATH holds only a folder with a launcher made of `script` (none when empty), for the life of
// the object.
class StandInLauncher {
 public:
  explicit StandInLauncher(const std::string& script) : m_old(qgetenv("PATH")) {
    m_folder = QString::fromStdString(testenv::MakeTempDir("launcher"));
    if (!script.empty()) {
      const std::string path = m_folder.toStdString() + "/xdg-open";
      testenv::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n" + script + "\n");
      QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The shell's own tools stay reachable for the script.
    qputenv("PATH", (m_folder + ":/usr/bin:/bin").toLocal8Bit());
    if (script.empty()) qputenv("PATH", m_folder.toLocal8Bit());
  }
  ~StandInLauncher() { qputenv("PATH", m_old); }
  QString Arguments() const { return File("arguments"); }
  QString File(const char* name) const {
    QFile file(m_folder + "/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QByteArray m_old;
  QString m_folder;
};

}  // namespace

TEST(Launcher, ItsExitStatusSaysWhetherAProgramWasFound) {
  const std::string document = testenv::WriteFile(testenv::MakeTempDir() + "/-song.mp3", "ID3");
  const int oldWait = SetLauncherVerdictWait(10000);
  // xdg-open's own exit codes: 0 opened, 2 no such file, 3 a tool it needs is missing, 4 no
  // program for the file ("no method available").
  const struct {
    const char* script;
    bool opened;
  } rows[] = {
      {"exit 0", true},
      {"echo 'xdg-open: no method available' >&2; exit 4", false},
      {"exit 3", false},
      {"exit 2", false},
      {"kill -9 $$", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    StandInLauncher launcher(row.script);
    EXPECT_EQ(Dialogs().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(document))), row.opened);
    // The file's whole name, which starts with a dash here, never an option.
    EXPECT_EQ(launcher.Arguments(), QString::fromStdString(document) + "\n");
  }
  SetLauncherVerdictWait(oldWait);
}

TEST(Launcher, OneStillRunningAfterTheWaitHasStartedTheProgram) {
  // A bare window manager's launcher runs the program in its place until the program ends.
  const int oldWait = SetLauncherVerdictWait(200);
  StandInLauncher launcher("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 60");
  EXPECT_TRUE(Dialogs().OpenUrl(QUrl("https://example.org/voices")));
  SetLauncherVerdictWait(oldWait);
  // The verdict may come before the launcher has got as far as its first line: its number,
  // written after its arguments, says it has.
  long long pid = 0;
  EXPECT_TRUE(testenv::SpinUntil([&] { return (pid = launcher.File("pid").trimmed().toLongLong()) > 0; }, 20000));
  EXPECT_EQ(launcher.Arguments(), "https://example.org/voices\n");
  // Its end is collected, so it leaves no zombie behind.
  ASSERT_GT(pid, 0);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_TRUE(testenv::SpinUntil([pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }));
}

TEST(Launcher, NoLauncherAtAllIsAFailure) {
  StandInLauncher none("");
  EXPECT_FALSE(Dialogs().OpenUrl(QUrl::fromLocalFile(QDir::tempPath())));
}
