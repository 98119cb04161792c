// One bar per user: the program itself is started (it inherits this process's store and runtime
// folder) while a bar answers here or in another process. Where no bar of this process takes
// part, the programs get a store and runtime folder of their own, which the test reads too: an
// earlier test of this process may still hold the bar's instance lock or have left a window.
#include <QProcess>
#include <csignal>
#include <optional>

#include "bar.h"
#include "ipc.h"
#include "programstarts.h"
#include "regsettings.h"
#include "testenv.h"

namespace {

const QString kProgram = QStringLiteral(PARLANTO_BIN_DIR "/glimra");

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
    EXPECT_EQ(testenv::RunToEnd(kProgram), 0);
    EXPECT_TRUE(testenv::SpinUntil([&] { return bar.ShowStateValue() == CGlimraDlg::kShown && bar.isVisible(); }, 5000));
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
  ASSERT_TRUE(testenv::SpinUntil([] { return RunningBar() != 0 && plat::ipc::IsWindow(RunningBar()); }, 30000));
  const plat::ipc::WindowHandle handle = RunningBar();

  EXPECT_EQ(testenv::RunToEnd(kProgram), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(RunningBar(), handle);

  ASSERT_TRUE(testenv::CatchesSignal(first.processId(), SIGTERM));
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(testenv::SpinUntil([&] { return first.state() == QProcess::NotRunning; }, 30000)) << "SIGTERM did not end the bar";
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
  EXPECT_TRUE(testenv::SpinUntil([&] { return RunningBar() != handle && plat::ipc::IsWindow(RunningBar()); }, 30000));
  ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
  if (!testenv::SpinUntil([&] { return next.state() == QProcess::NotRunning; }, 30000)) {
    next.kill();
    next.waitForFinished();
  }
}

// A bar that closes just as a second start asks it to show itself cannot show itself any more: the
// start waits for it to end and then runs as the bar. Here the closing bar is a window of this
// process that ends on the spot.
TEST(SingleInstance, AStartWhoseBarClosesAsItAsksRunsAsTheBar) {
  testenv::OwnStore own;
  ASSERT_EQ(plat::ipc::ClaimInstance("glimra", {}, 0, nullptr), plat::ipc::Instance::First);
  plat::ipc::MessageWindow closing;
  ASSERT_TRUE(closing.Create());
  closing.SetRaiseHandler([&] {
    closing.Destroy();
    plat::ipc::ReleaseInstance("glimra");
  });
  ASSERT_TRUE(closing.SetName(glimra::kWindowName));
  const plat::ipc::WindowHandle first = closing.Handle();

  QProcess start;
  start.start(kProgram, {});
  ASSERT_TRUE(start.waitForStarted(5000));
  EXPECT_EQ(testenv::EndOnceItRuns(start, [&] {
    return RunningBar() != 0 && RunningBar() != first && plat::ipc::IsWindow(RunningBar());
  }), 0) << start.readAllStandardError().toStdString();
  EXPECT_EQ(closing.Handle(), 0u);  // the request reached it
}

// Starts made at one moment leave one bar; every other start ends at once.
TEST(SingleInstance, OfManyStartsAtOnceOneBarRuns) {
  testenv::OwnStore own;
  testenv::ExpectOneOfManyStartsRuns(
      kProgram, 12, [](int) { return QStringList(); }, [] { return plat::ipc::IsWindow(RunningBar()); });
}

}  // namespace
