#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testenv {
// A folder of this test process, removed when the process ends.
const std::string& ScratchDir();
// A new empty folder below ScratchDir().
std::string MakeTempDir(const std::string& hint = "t");
// Writes bytes to a file, creating folders; returns the path.
std::string WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Runs the event loop until done() holds or ms pass; returns done().
bool SpinUntil(const std::function<bool()>& done, int ms = 5000);
// Handles every call queued to this thread before now (a report of a worker that has been joined,
// the notices a stop posted), however long the machine takes: afterwards none of them can still
// come. False when that takes more than ms.
bool HandleQueuedCalls(int ms = 5000);
// The file mode bits of path (0 when it is missing).
unsigned ModeOf(const std::string& path);
// Runs work in a child process that then ends as a killed run does, removing and forgetting
// nothing, and returns what work returned; "" when work returned that or the child failed.
std::string InAKilledRun(const std::function<std::string()>& work);

// Sets the process's umask while it lives, so that the modes of new files are known.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned old_;
};

// Lets writes beyond `bytes` per file fail with EFBIG while it lives, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_{};
};

// While it lives, this process and every program it starts use a new settings store and runtime
// folder: nothing an earlier test of the process left in the usual ones (a value, a registered
// window, an instance lock the process holds until it ends) is seen by either.
class OwnStore {
 public:
  OwnStore();
  ~OwnStore();
  OwnStore(const OwnStore&) = delete;
  OwnStore& operator=(const OwnStore&) = delete;

 private:
  std::string savedRegistry_, savedRuntime_;
};

// For tests that run a program of the suite as a process of its own (read from /proc).
// True once the process handles the signal itself (it has installed a handler).
bool CatchesSignal(long long pid, int signal);
// The names of the process's threads.
std::vector<std::string> ThreadNames(long long pid);

// For tests of the real speech engines. From now on the sound this process plays goes to the file
// at `path` through SDL's disk driver, as fast as it is made. SDL keeps the driver of its first
// start for the life of a process, so unless the test is the only one the process runs, it runs
// again in a process of its own (this test program started for it alone) and false comes back
// once that has ended, its verdict taken as this test's: the test then returns at once.
[[nodiscard]] bool PlayIntoFile(const std::string& path);
// The sound SDL's disk driver wrote to a file in the default output format (16-bit stereo at
// 48 kHz): how long it lasts and how loud it is (the root mean square of its samples).
struct FileSound {
  double seconds = 0;
  double rms = 0;
};
FileSound SoundOf(const std::string& path);
// How many 16-bit samples of a file that SDL's disk driver wrote are exactly value (a test's
// tone, to tell whether all of it was played).
std::size_t SamplesOf(const std::string& path, std::int16_t value);
}  // namespace testenv
