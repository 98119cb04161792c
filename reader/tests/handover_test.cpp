#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include "editorcontrol.h"
#include <QThread>

#include "maindialog.h"
#include "waitfor.h"
#include "readerglue.h"
#include "settings.h"
#include "testenv.h"

namespace {

// Runs a second reader (it inherits this process's registry and runtime folder) while this
// process's window keeps answering.
int RunSecondStart(const QStringList& arguments, const QString& folder = {}) {
  QProcess second;
  if (!folder.isEmpty()) second.setWorkingDirectory(folder);
  second.start(QString(PARLANTO_BIN_DIR) + "/parlanto", arguments);
  if (!second.waitForStarted(5000)) return -1;
  if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000)) {
    second.kill();
    second.waitForFinished();
    return -2;
  }
  return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
}

}  // namespace

TEST(HandOver, SecondStartHandsItsPathToTheRunningWindowAndQuits) {
  const std::string folder = testenv::MakeTempDir("handover");
  const std::string path = folder + "/my book.txt";
  testenv::WriteFile(path, "Once upon a time.");

  CMainDialog first;
  int started = 0;
  first.hooks().onStart = [&] { ++started; };
  first.OnInitDialog();
  first.show();

  // The shell split the unquoted path at its blank.
  EXPECT_EQ(RunSecondStart({QString::fromStdString(folder + "/my"), "book.txt"}), 0);
  ASSERT_TRUE(WaitFor([&] { return first.Editor()->toPlainText() == "Once upon a time."; }, 5000));
  EXPECT_EQ(started, 1);

  // Without arguments the running window comes back from the tray.
  ReaderSettings().minimizeToTray = 1;
  first.OnSysCommand(SC_MINIMIZE);
  EXPECT_EQ(first.SizeState(), SIZE_MINIMIZED);
  EXPECT_EQ(RunSecondStart({}), 0);
  EXPECT_TRUE(WaitFor([&] { return first.SizeState() != SIZE_MINIMIZED && first.isVisible(); }, 5000));
  ReaderSettings().minimizeToTray = 0;
  first.Exit();
}

// A name relative to the folder the second start was made in names the file there, whatever the
// running reader's own current folder.
TEST(HandOver, ARelativePathIsTakenFromTheSecondStartsFolder) {
  const std::string folder = testenv::MakeTempDir("relative");
  testenv::WriteFile(folder + "/story.txt", "Told from here.");
  CMainDialog first;
  QString loaded;
  first.hooks().loadDocument = [&](const QString& path) {
    loaded = path;
    return true;
  };
  first.OnInitDialog();
  first.show();
  EXPECT_EQ(RunSecondStart({"story.txt"}, QString::fromStdString(folder)), 0);
  ASSERT_TRUE(WaitFor([&] { return !loaded.isEmpty(); }, 5000));
  EXPECT_EQ(loaded.toStdString(), folder + "/story.txt");
  first.Exit();
}
