#pragma once
// A fake default output for tests: sinks that keep what is written and play only when the test
// moves their clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audioout.h"
#include "snapshot.h"

namespace plat::audio::fake {

// The state of one opened fake sink; stays readable after the sink is closed.
class FakeSinkState {
 public:
  explicit FakeSinkState(const PcmFormat& format) : format_(format) {}
  const PcmFormat& Format() const { return format_; }
  bool IsOpen() const;
  std::uint64_t WrittenFrames() const;
  std::uint64_t PlayedFrames() const;
  // Everything ever written (also what Stop dropped), and how many Stop calls there were.
  Snapshot<std::uint8_t> Bytes() const;
  int StopCount() const;
  // Moves the clock by up to n frames (not past what is written) and tells the listener.
  void Advance(std::uint64_t frames);
  void AdvanceMs(std::uint32_t ms) { Advance(std::uint64_t(ms) * format_.rate / 1000u); }
  void PlayAll();
  // Waits (without pumping events) until at least n frames have been written.
  bool WaitWritten(std::uint64_t frames, int timeoutMs = 5000) const;

 private:
  friend class FakeSink;
  PcmFormat format_;
  mutable std::mutex mu_;
  std::recursive_mutex callMu_;  // held while the listener runs
  std::vector<std::uint8_t> bytes_;
  std::uint64_t written_ = 0, played_ = 0;
  int stops_ = 0;
  bool open_ = true;
  std::function<void()> listener_;
};

class FakeDevice {
 public:
  // Installs the fake factory for the whole process (until Uninstall) and forgets old sinks.
  static FakeDevice& Install();
  static void Uninstall();

  // The next opens fail with hr (S_OK: they succeed again).
  void FailOpens(HRESULT hr);
  // Every sink opened since Install, oldest first; the latest one, or null.
  Snapshot<std::shared_ptr<FakeSinkState>> Sinks() const;
  std::shared_ptr<FakeSinkState> Last() const;
  int OpenCount() const;
  // Clock of every open sink.
  void AdvanceMs(std::uint32_t ms);
  void PlayAll();

 private:
  friend std::unique_ptr<IAudioSink> OpenFake(const PcmFormat&, HRESULT*);
  mutable std::mutex mu_;
  HRESULT fail_ = S_OK;
  std::vector<std::shared_ptr<FakeSinkState>> sinks_;
};

// Handles queued calls and, with play, plays all queued fake audio, until done() holds or the
// time runs out. True when done() held.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000, bool play = false);
inline bool PlayUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  return PumpUntil(done, timeoutMs, true);
}
// Handles the queued calls that are there now (and those they post), for a short while.
void Pump(int ms = 20);

}  // namespace plat::audio::fake
