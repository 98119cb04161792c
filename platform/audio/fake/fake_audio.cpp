/*
 * Backs tests with a default output that plays only when the test says so. OpenFake, set as the
 * sink factory by FakeDevice::Install, makes one FakeSinkState per open, records it in the
 * process-wide device, and returns a FakeSink that writes into it. The test keeps the shared state
 * and moves its clock with Advance, AdvanceMs or PlayAll. The listener runs outside mu_ but under
 * callMu_, so closing a sink or replacing its listener waits for a listener that is running.
 * PumpUntil and Pump run the Qt event queue so that notices posted from those listeners reach
 * their receivers.
 */
#include "fake_audio.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <thread>

namespace plat::audio::fake {

// The sink given to the code under test keeps everything in the shared FakeSinkState, so the
// test's handle stays readable after the sink is destroyed.
class FakeSink : public IAudioSink {
 public:
  explicit FakeSink(std::shared_ptr<FakeSinkState> s) : s_(std::move(s)) {}
  // callMu_ is taken first so that a listener running inside Advance finishes before the sink is
  // marked closed; after that, Advance finds no listener to call.
  ~FakeSink() override {
    std::lock_guard call(s_->callMu_);
    std::lock_guard lock(s_->mu_);
    s_->open_ = false;
    s_->listener_ = nullptr;
  }
  const PcmFormat& Format() const override { return s_->format_; }
  // A trailing partial frame is dropped. With 16-bit stereo (BlockAlign 4), 10 bytes keep 8 and
  // count 2 frames. Writes succeed even after Stop.
  HRESULT Write(const void* data, std::size_t bytes) override {
    const std::size_t align = s_->format_.BlockAlign();
    bytes -= bytes % align;
    std::lock_guard lock(s_->mu_);
    const auto* p = static_cast<const std::uint8_t*>(data);
    s_->bytes_.insert(s_->bytes_.end(), p, p + bytes);
    s_->written_ += bytes / align;
    return S_OK;
  }
  std::uint64_t WrittenFrames() const override { return s_->WrittenFrames(); }
  std::uint64_t PlayedFrames() const override { return s_->PlayedFrames(); }
  // Stop counts every written frame as played without calling the listener. bytes_ keeps what was
  // dropped.
  void Stop() override {
    std::lock_guard lock(s_->mu_);
    ++s_->stops_;
    s_->played_ = s_->written_;
  }
  void SetClockListener(std::function<void()> listener) override {
    std::lock_guard call(s_->callMu_);
    std::lock_guard lock(s_->mu_);
    s_->listener_ = std::move(listener);
  }

 private:
  std::shared_ptr<FakeSinkState> s_;
};

bool FakeSinkState::IsOpen() const { std::lock_guard lock(mu_); return open_; }
std::uint64_t FakeSinkState::WrittenFrames() const { std::lock_guard lock(mu_); return written_; }
std::uint64_t FakeSinkState::PlayedFrames() const { std::lock_guard lock(mu_); return played_; }
Snapshot<std::uint8_t> FakeSinkState::Bytes() const { std::lock_guard lock(mu_); return bytes_; }
int FakeSinkState::StopCount() const { std::lock_guard lock(mu_); return stops_; }

// The clock stops at written_. With 100 played and 150 written, Advance(999) moves it to 150, and
// a second call returns without calling the listener. The listener is copied under mu_ and called
// after mu_ is released, so it can read PlayedFrames.
void FakeSinkState::Advance(std::uint64_t frames) {
  std::lock_guard call(callMu_);
  std::function<void()> l;
  {
    std::lock_guard lock(mu_);
    std::uint64_t next = std::min(written_, played_ + frames);
    if (next == played_) return;
    played_ = next;
    l = listener_;
  }
  if (l) l();
}

// This is half the largest value, so played_ + frames cannot wrap while played_ stays below 2^63,
// and min then picks written_.
void FakeSinkState::PlayAll() { Advance(~0ull / 2); }

// The loop polls every millisecond without pumping events, so only writes from another thread can
// end the wait.
bool FakeSinkState::WaitWritten(std::uint64_t frames, int timeoutMs) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (WrittenFrames() < frames) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {
FakeDevice* g_device = nullptr;
std::mutex g_deviceMu;
}  // namespace

// Checks run in this order: no device installed gives SPERR_NO_DRIVER, then a FailOpens code, then
// an invalid format. hr may be null.
std::unique_ptr<IAudioSink> OpenFake(const PcmFormat& format, HRESULT* hr) {
  std::lock_guard glock(g_deviceMu);
  if (!g_device) {
    if (hr) *hr = SPERR_NO_DRIVER;
    return nullptr;
  }
  std::lock_guard lock(g_device->mu_);
  if (g_device->fail_ != S_OK) {
    if (hr) *hr = g_device->fail_;
    return nullptr;
  }
  if (!format.Valid()) {
    if (hr) *hr = SPERR_DEVICE_NOT_SUPPORTED;
    return nullptr;
  }
  auto state = std::make_shared<FakeSinkState>(format);
  g_device->sinks_.push_back(state);
  if (hr) *hr = S_OK;
  return std::make_unique<FakeSink>(state);
}

// A second Install reuses the same device and drops its list of old sinks. Sinks still open keep
// their own state.
FakeDevice& FakeDevice::Install() {
  std::lock_guard glock(g_deviceMu);
  if (!g_device) g_device = new FakeDevice;  // lives for the process: sinks may outlive a test
  {
    std::lock_guard lock(g_device->mu_);
    g_device->sinks_.clear();
    g_device->fail_ = S_OK;
  }
  SetSinkFactory(&OpenFake);
  return *g_device;
}

// Only the factory is cleared. g_device stays, so PumpUntil with play still plays its sinks.
void FakeDevice::Uninstall() { SetSinkFactory(nullptr); }

void FakeDevice::FailOpens(HRESULT hr) { std::lock_guard lock(mu_); fail_ = hr; }

Snapshot<std::shared_ptr<FakeSinkState>> FakeDevice::Sinks() const {
  std::lock_guard lock(mu_);
  return sinks_;
}

std::shared_ptr<FakeSinkState> FakeDevice::Last() const {
  std::lock_guard lock(mu_);
  return sinks_.empty() ? nullptr : sinks_.back();
}

int FakeDevice::OpenCount() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (auto& s : sinks_) n += s->IsOpen();
  return n;
}

// The loop runs over a snapshot, so the device's mu_ is not held while the listeners run.
void FakeDevice::AdvanceMs(std::uint32_t ms) {
  for (auto& s : Sinks())
    if (s->IsOpen()) s->AdvanceMs(ms);
}

void FakeDevice::PlayAll() {
  for (auto& s : Sinks())
    if (s->IsOpen()) s->PlayAll();
}

// Each pass handles events before checking done(), and plays only after that check. Notices posted
// by a listener are therefore handled on the next pass, and done() is checked at least once even
// with a zero timeout.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs, bool play) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    if (play && g_device) g_device->PlayAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace plat::audio::fake
