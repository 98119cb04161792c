#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "readersettings.h"
#include "regsettings.h"
#include "runninginstance.h"
#include "testenv.h"

namespace {

bool HasAudioThread(long long pid) {
  const std::vector<std::string> names = testenv::ThreadNames(pid);
  return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("SDLAudio", 0) == 0; });
}

// Sends SIGTERM and waits for the end: a normal exit with code 0 (killed when it does not end).
::testing::AssertionResult EndsCleanlyOnSigterm(QProcess& reader) {
  ::kill(static_cast<pid_t>(reader.processId()), SIGTERM);
  const bool ended = testenv::SpinUntil([&] { return reader.state() == QProcess::NotRunning; }, 30000);
  if (!ended) {
    reader.kill();
    reader.waitForFinished();
    return ::testing::AssertionFailure() << "SIGTERM did not end the reader";
  }
  if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
    return ::testing::AssertionFailure() << "the reader ended with status " << reader.exitStatus() << ", code "
                                         << reader.exitCode();
  return ::testing::AssertionSuccess();
}

}  // namespace

// A reader that is reading through SDL (its dummy driver, as in every test) ends on SIGTERM as
// Exit leaves it: exit code 0, the running-instance value gone, the window state stored. Before,
// SDL took the signal for itself once audio had started and the reader ran on. The same with a
// flite voice in a long run of digits without blanks, where flite makes minutes of speech out of
// a few hundred bytes.
TEST(ReaderSessionEnd, SigtermWhileReadingEndsAsExitDoes) {
  struct Case {
    const char* voice;  // as the voice box lists it; empty: the language's default
    std::string text;
  };
  std::string story, digits;
  for (int i = 0; i < 200; ++i) story += "This sentence is read while the reader is told to end. ";
  for (int i = 0; i < 20000; ++i) digits += char('0' + (i * 7 + i / 10) % 10);
  const std::vector<Case> cases = {{"", story}, {"slt", digits}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("voice \"") + c.voice + "\"");
    const std::string dir = testenv::MakeTempDir("kill");
    const std::string path = testenv::WriteFile(dir + "/story.txt", c.text);
    // The reader gets a store and runtime folder of its own, which this test reads too: whatever
    // an earlier test of this process left registered cannot take its document or answer for it.
    testenv::OwnStore own;
    // Straight into reading, with no voice question in between.
    RegWriteValue("Parlanto\\Action", "Show Voice Settings", "0", REG_SZ);
    if (*c.voice) RegWriteValue("General\\Voice Settings\\1033", "Voice", c.voice, REG_SZ);

    QProcess reader;
    reader.start(QString(PARLANTO_BIN_DIR) + "/parlanto", {QString::fromStdString(path)});
    ASSERT_TRUE(reader.waitForStarted(10000));
    const long long pid = reader.processId();
    const bool speaking = testenv::SpinUntil(
        [&] { return reader.state() == QProcess::NotRunning || (HasAudioThread(pid) && reader::ReadRunningHandle() != 0); },
        45000);
    if (!speaking || reader.state() == QProcess::NotRunning) {
      reader.kill();
      reader.waitForFinished();
      FAIL() << "the reader never started speaking: " << reader.readAllStandardError().toStdString();
    }
    ASSERT_TRUE(testenv::CatchesSignal(pid, SIGTERM));

    ASSERT_TRUE(EndsCleanlyOnSigterm(reader));
    EXPECT_EQ(RegReadValue("Parlanto\\Running", "Handle"), "");
    EXPECT_NE(RegReadValue("Parlanto\\Main Frame", "Window State"), "");
    EXPECT_EQ(testenv::ReadFile(path), c.text);
  }
}

// A kill while the start-up's warning about the runtime folder is up closes the box and starts
// nothing more: no speech, no window, no document, nothing stored. Before, the start-up went on
// to show the window (waiting for it to appear) and did not end.
TEST(ReaderSessionEnd, SigtermDuringTheStartUpWarningStartsNothingMore) {
  const std::string dir = testenv::MakeTempDir("warned");
  const std::string notAFolder = testenv::WriteFile(dir + "/not a folder", "a file, not a folder");
  const std::string path = testenv::WriteFile(dir + "/story.txt", "Never opened.");
  testenv::OwnStore own;

  QProcess reader;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HALVORN_RUNTIME_DIR"), QString::fromStdString(notAFolder));
  reader.setProcessEnvironment(env);
  reader.start(QString(PARLANTO_BIN_DIR) + "/parlanto", {QString::fromStdString(path)});
  ASSERT_TRUE(reader.waitForStarted(10000));
  const long long pid = reader.processId();
  ASSERT_TRUE(testenv::SpinUntil([&] { return testenv::CatchesSignal(pid, SIGTERM); }, 10000));

  ASSERT_TRUE(EndsCleanlyOnSigterm(reader));
  EXPECT_EQ(RegReadValue("Parlanto\\Main Frame", "Window State"), "");
}
