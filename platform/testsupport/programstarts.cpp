/*
 * Starts programs as child processes and waits on them through SpinUntil, so this process keeps
 * handling its own events while it waits. RunToEnd and EndOnceItRuns turn each outcome into a
 * number, with negative codes for no start, a timeout or a crash. ExpectOneOfManyStartsRuns
 * launches every copy before it waits, then checks the exits of those that ended and stops the one
 * left. AwaitEnd is the shared bounded wait that kills a process still running at its limit.
 */
#include "programstarts.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <memory>
#include <vector>

#include "testenv.h"

namespace testenv {

namespace {
// Waits for the process to end; kills it when it does not within `ms`. True when it ended by itself.
bool AwaitEnd(QProcess& process, int ms) {
  // The state is polled rather than waited on, so the event loop keeps running.
  if (SpinUntil([&] { return process.state() == QProcess::NotRunning; }, ms)) return true;
  process.kill();
  // An unbounded wait after the kill, so the process has ended before the QProcess goes.
  process.waitForFinished();
  return false;
}
}  // namespace

int RunToEnd(const QString& program, const QStringList& arguments, const QString& folder, int ms) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return -1;
  if (!AwaitEnd(process, ms)) return -2;
  // A crash gives -3, because the exit code means nothing when the exit status is CrashExit.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

int EndOnceItRuns(QProcess& process, const std::function<bool()>& isInstance) {
  // The wait also ends when the process quits on its own; the outcome is read from the state
  // afterwards, not from the wait's result.
  SpinUntil([&] { return isInstance() || process.state() == QProcess::NotRunning; }, 30000);
  if (process.state() == QProcess::NotRunning) return -1;
  process.terminate();
  return AwaitEnd(process, 30000) ? process.exitCode() : -2;
}

void ExpectOneOfManyStartsRuns(const QString& program, int count, const std::function<QStringList(int)>& arguments,
                               const std::function<bool()>& answers) {
  std::vector<std::unique_ptr<QProcess>> starts;
  for (int i = 0; i < count; ++i) {
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments(i));
    starts.push_back(std::move(process));
  }
  const auto ended = [&] {
    int n = 0;
    for (const auto& process : starts) n += process->state() == QProcess::NotRunning;
    return n;
  };
  // With count 5, this waits up to 45 s for four of the copies to have ended.
  EXPECT_TRUE(SpinUntil([&] { return ended() == count - 1; }, 45000)) << ended() << " of " << count << " ended";
  // The one left is the instance that answers, not a start still on its way out.
  EXPECT_TRUE(SpinUntil(answers, 10000));
  // Checked again after answers holds, so a copy that ended during that wait shows as a mismatch.
  EXPECT_EQ(ended(), count - 1);
  for (const auto& process : starts) {
    if (process->state() != QProcess::NotRunning) continue;
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    // The standard error of a copy that failed is added to the failure.
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
  }
  EXPECT_TRUE(answers());
  for (const auto& process : starts) {
    if (process->state() == QProcess::NotRunning) continue;
    process->terminate();
    EXPECT_TRUE(AwaitEnd(*process, 30000)) << "SIGTERM did not end the instance";
  }
}

}  // namespace testenv
