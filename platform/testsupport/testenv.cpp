/*
 * Helpers for test processes: scratch folders and files, file modes and umask, runs in a forked
 * child, waits with the event loop running, a settings store per test, reads from /proc and
 * capture of sound to a file. ScratchDir is the root below which MakeTempDir and OwnStore make
 * their folders. HandleQueuedCalls waits through SpinUntil. PlayIntoFile either sends this
 * process's sound to a file or, when other tests share the process, reruns the test alone through
 * RunAlone. SoundOf and SamplesOf then read the written file as little-endian 16-bit samples.
 */
#include "testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace testenv {

const std::string& ScratchDir() {
  // The folder is made on the first call and removed when the static QTemporaryDir is destroyed at
  // exit; the cached string keeps the returned reference valid.
  static QTemporaryDir dir(QDir::tempPath() + "/parlanto-test-XXXXXX");
  static const std::string path = dir.path().toStdString();
  return path;
}

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  // The atomic counter gives each call its own name, even across threads: hint t gives t1, t2 and
  // so on.
  std::string path = ScratchDir() + "/" + hint + std::to_string(++counter);
  std::filesystem::create_directories(path);
  return path;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Truncates any file already at the path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ReadFile(const std::string& path) {
  // A missing file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// umask returns the mask it replaced, which is kept for the destructor to restore.
ScopedUmask::ScopedUmask(unsigned mask) : old_(::umask(static_cast<mode_t>(mask))) {}
ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(old_)); }

std::string InAKilledRun(const std::function<std::string()>& work) {
  int report[2];
  // With no pipe the result is empty, the same as for a failed child.
  if (::pipe(report) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string text = work();
    // The child exits with 0 only when it sent the whole text and the text was not empty.
    const bool sent = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(sent && !text.empty() ? 0 : 1);  // no destructors, no exit handlers
  }
  ::close(report[1]);
  std::string text;
  char chunk[1024];
  // The parent closed its write end, so read returns 0 once the child's end closes; a failed fork,
  // with child negative, skips the loop.
  for (ssize_t n; child > 0 && (n = ::read(report[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  // The text counts only when the child exited normally with 0; a signal or any other code gives
  // an empty string.
  const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ended ? text : std::string();
}

bool SpinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    // Each turn handles events for up to 10 ms and then sleeps 1 ms; done is asked once more at
    // the end, so the result is the final state.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done();
}

bool HandleQueuedCalls(int ms) {
  // Calls queued to one thread are handled in the order they were queued: once this one has
  // been, so has every call before it.
  auto reached = std::make_shared<bool>(false);
  // The shared flag stays alive if the wait times out and the call runs later.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
  return SpinUntil([reached] { return *reached; }, ms);
}

namespace {
std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
}  // namespace

// The current values are saved before they are overwritten; an unset variable is saved as empty
// and comes back set but empty.
OwnStore::OwnStore() : savedRegistry_(EnvText("HALVORN_REGISTRY")), savedRuntime_(EnvText("HALVORN_RUNTIME_DIR")) {
  const std::string dir = MakeTempDir("own");
  std::filesystem::create_directories(dir + "/runtime");
  // The runtime folder is left to its owner alone (mode 0700).
  std::filesystem::permissions(dir + "/runtime", std::filesystem::perms::owner_all);
  setenv("HALVORN_REGISTRY", (dir + "/registry.sqlite").c_str(), 1);
  setenv("HALVORN_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
}

OwnStore::~OwnStore() {
  setenv("HALVORN_REGISTRY", savedRegistry_.c_str(), 1);
  setenv("HALVORN_RUNTIME_DIR", savedRuntime_.c_str(), 1);
}

bool CatchesSignal(long long pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Only the SigCgt line counts. After its 7-character label comes a hex mask in which bit n-1
    // stands for signal n: signal 15 is bit 14.
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1u;
  }
  // False when the process or the line is missing.
  return false;
}

std::vector<std::string> ThreadNames(long long pid) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form, a process that has gone yields no entries instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name = ReadFile(task.path().string() + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

namespace {
// Runs the current test alone in a new process of this test program and takes its verdict.
void RunAlone() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name = QString::fromUtf8(test->test_suite_name()) + '.' + QString::fromUtf8(test->name());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Only the filter chooses what the child runs: no shard, repeat or report file of this run.
  for (const QString& key : env.keys())
    if (key.startsWith("GTEST_")) env.remove(key);
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Runs this same program with a filter that names only this test.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + name});
  const int limitMs = 300000;
  // Five-minute limit: a child still running then is killed and waited for before its output is
  // read.
  const bool ended = child.waitForFinished(limitMs);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const std::string out = child.readAll().toStdString();
  if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
    // The output decides: a skip carries over as a skip and a pass returns; anything else reaches
    // the failure below with the child's whole output.
    if (out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << "in its own process:\n" << out;
    if (out.find("[  PASSED  ] 1 test.") != std::string::npos) return;
  }
  const std::string how = !ended ? "did not end within " + std::to_string(limitMs / 1000) + " s"
                          : child.exitStatus() != QProcess::NormalExit ? "crashed"
                          : "ended with status " + std::to_string(child.exitCode());
  ADD_FAILURE() << name.toStdString() << " in a process of its own " << how << ":\n" << out;
}
}  // namespace

bool PlayIntoFile(const std::string& path) {
  // The child runs this one test alone, so there it takes the other branch.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
    RunAlone();
    return false;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  return true;
}

FileSound SoundOf(const std::string& path) {
  const std::string bytes = ReadFile(path);
  // Two bytes per sample, low byte first; an odd last byte is left out.
  const size_t samples = bytes.size() / 2;
  double sum = 0;
  for (size_t i = 0; i < samples; ++i) {
    const auto s = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                             (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    sum += double(s) * s;
  }
  // Seconds divide by 2 channels and 48000 frames a second: 384000 bytes are 192000 samples, 2 s.
  // The max with 1 keeps an empty file from dividing by zero, giving rms 0.
  return {samples / 2 / 48000.0, std::sqrt(sum / std::max<size_t>(samples, 1))};
}

std::size_t SamplesOf(const std::string& path, std::int16_t value) {
  const std::string bytes = ReadFile(path);
  std::size_t n = 0;
  // Stops before a lone last byte, so it counts the same samples as SoundOf.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    n += std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8) == value;
  return n;
}

}  // namespace testenv
