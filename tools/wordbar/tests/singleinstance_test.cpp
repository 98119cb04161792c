// One bar per user: the program itself is started (it inherits this process's store and runtime
// folder) while a bar answers here or in another process. Where no bar of this process takes
// part, the programs get a store and runtime folder of their own, which the test reads too: an
// earlier test of this process may still hold the bar's instance lock or have left a window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <memory>
#include <vector>
#include <optional>

#include "bar.h"
#include "ipc.h"
#include "regsettings.h"
#include "testenv.h"

namespace {

template <typename Pred>
bool WaitFor(Pred done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

const QString kProgram = QStringLiteral(PARLANTO_BIN_DIR "/glimra");

// Starts the program and waits for it to end while this process keeps answering; its exit
// code, or -1 when it did not start and -2 when it did not end in time.
int RunSecondStart() {
  QProcess second;
  second.start(kProgram, {});
  if (!second.waitForStarted(5000)) return -1;
  if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000)) {
    second.kill();
    second.waitForFinished();
    return -2;
  }
  return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
}

plat::ipc::WindowHandle RunningBar() {
  return static_cast<plat::ipc::WindowHandle>(std::atoi(RegReadValue("Glimra\\Running", "Handle").c_str()));
}

TEST_F(BarTest, SecondStartEndsAndBringsTheRunningBarBackAlsoFromHiding) {
  Start();
  CGlimraDlg& bar = OpenBar();
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    if (hidden) bar.OnShowHide();
    ASSERT_EQ(bar.ShowStateValue(), hidden ? CGlimraDlg::kHidden : CGlimraDlg::kShown);
    EXPECT_EQ(RunSecondStart(), 0);
    EXPECT_TRUE(WaitFor([&] { return bar.ShowStateValue() == CGlimraDlg::kShown && bar.isVisible(); }, 5000));
    EXPECT_FALSE(bar.isMinimized());
    // The running bar still owns the value.
    EXPECT_EQ(RunningBar(), bar.WindowNumber());
  }
}

// The program itself: a second start ends at once, SIGTERM ends a bar as Exit does, and a value
// left by a bar that died does not stop the next start.
TEST(SingleInstance, TheProgramRunsOncePerUserEndsOnSigtermAndIgnoresAStaleValue) {
  testenv::OwnStore own;
  QProcess first;
  first.start(kProgram, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  ASSERT_TRUE(WaitFor([] { return RunningBar() != 0 && plat::ipc::IsWindow(RunningBar()); }, 30000));
  const plat::ipc::WindowHandle handle = RunningBar();

  EXPECT_EQ(RunSecondStart(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(RunningBar(), handle);

  ASSERT_TRUE(testenv::CatchesSignal(first.processId(), SIGTERM));
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return first.state() == QProcess::NotRunning; }, 30000)) << "SIGTERM did not end the bar";
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(store::Get("Glimra\\Running", "Handle"), std::nullopt);
  // Its place, where a new profile puts it.
  EXPECT_TRUE(store::Get("Glimra\\Main Frame", "Frame Rectangle").value_or("").starts_with("REG_SZ:0,0,"));

  // As a bar that was killed leaves it.
  const std::string stale = std::to_string(static_cast<std::int32_t>(handle));
  RegWriteValue("Glimra\\Running", "Handle", stale.c_str(), REG_SZ);
  QProcess next;
  next.start(kProgram, {});
  ASSERT_TRUE(next.waitForStarted(5000));
  EXPECT_TRUE(WaitFor([&] { return RunningBar() != handle && plat::ipc::IsWindow(RunningBar()); }, 30000));
  ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
  if (!WaitFor([&] { return next.state() == QProcess::NotRunning; }, 30000)) {
    next.kill();
    next.waitForFinished();
  }
}

// Starts made at one moment leave one bar; every other start ends at once.
TEST(SingleInstance, OfManyStartsAtOnceOneBarRuns) {
  testenv::OwnStore own;
  constexpr int kStarts = 12;
  std::vector<std::unique_ptr<QProcess>> starts;
  for (int i = 0; i < kStarts; ++i) {
    auto p = std::make_unique<QProcess>();
    p->start(kProgram, {});
    starts.push_back(std::move(p));
  }
  const auto ended = [&] {
    int n = 0;
    for (auto& p : starts) n += p->state() == QProcess::NotRunning;
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return ended() == kStarts - 1; }, 45000));
  // The one left is the bar that answers, not a start still on its way out.
  EXPECT_TRUE(WaitFor([] { return plat::ipc::IsWindow(RunningBar()); }, 10000));
  EXPECT_EQ(ended(), kStarts - 1);
  for (auto& p : starts) {
    if (p->state() != QProcess::NotRunning) continue;
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  EXPECT_TRUE(plat::ipc::IsWindow(RunningBar()));
  for (auto& p : starts) {
    if (p->state() == QProcess::NotRunning) continue;
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    if (!WaitFor([&] { return p->state() == QProcess::NotRunning; }, 30000)) {
      p->kill();
      p->waitForFinished();
    }
  }
}

}  // namespace
