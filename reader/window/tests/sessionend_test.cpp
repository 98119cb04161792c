#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>

#include "readersettings.h"
#include "regsettings.h"
#include "runninginstance.h"
#include "testenv.h"

namespace {

bool HasAudioThread(long long pid) {
  const std::vector<std::string> names = testenv::ThreadNames(pid);
  return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("SDLAudio", 0) == 0; });
}

}  // namespace

// A reader that is reading through SDL (its dummy driver, as in every test) ends on SIGTERM as
// Exit leaves it: exit code 0, the running-instance value gone, the window state stored. Before,
// SDL took the signal for itself once audio had started and the reader ran on.
TEST(ReaderSessionEnd, SigtermWhileReadingEndsAsExitDoes) {
  const std::string dir = testenv::MakeTempDir("kill");
  std::string story;
  for (int i = 0; i < 200; ++i) story += "This sentence is read while the reader is told to end. ";
  const std::string path = testenv::WriteFile(dir + "/story.txt", story);
  // Straight into reading, with no voice question in between.
  RegWriteValue("Parlanto\\Action", "Show Voice Settings", "0", REG_SZ);
  RegDeleteEntry("Parlanto\\Main Frame", "Window State");

  QProcess reader;
  reader.start(QString(PARLANTO_BIN_DIR) + "/parlanto", {QString::fromStdString(path)});
  ASSERT_TRUE(reader.waitForStarted(10000));
  const long long pid = reader.processId();
  const bool speaking = testenv::SpinUntil(
      [&] { return reader.state() == QProcess::NotRunning || (HasAudioThread(pid) && reader::ReadRunningHandle() != 0); },
      60000);
  if (!speaking || reader.state() == QProcess::NotRunning) {
    reader.kill();
    reader.waitForFinished();
    FAIL() << "the reader never started speaking: " << reader.readAllStandardError().toStdString();
  }
  ASSERT_TRUE(testenv::CatchesSignal(pid, SIGTERM));

  ::kill(static_cast<pid_t>(pid), SIGTERM);
  const bool ended = testenv::SpinUntil([&] { return reader.state() == QProcess::NotRunning; }, 30000);
  if (!ended) {
    reader.kill();
    reader.waitForFinished();
  }
  ASSERT_TRUE(ended) << "SIGTERM did not end the reader";
  EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(reader.exitCode(), 0);
  EXPECT_EQ(RegReadValue("Parlanto\\Running", "Handle"), "");
  EXPECT_NE(RegReadValue("Parlanto\\Main Frame", "Window State"), "");
  EXPECT_EQ(testenv::ReadFile(path), story);
}
