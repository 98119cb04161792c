#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audioout.h"

namespace plat::audio {
namespace {

std::mutex g_initMu;
int g_initState = 0;  // 0 not tried, 1 up, -1 failed

bool InitSdlAudio() {
  std::lock_guard lock(g_initMu);
  if (g_initState == 0) {
    SDL_SetMainReady();
    // The programs end on SIGTERM and SIGINT through their own Exit; SDL's handlers would
    // swallow those signals once audio has started.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_initState = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : -1;
  }
  return g_initState == 1;
}

// Devices are opened and closed one at a time, whichever thread asks: SDL keeps its list of open
// devices without a lock of its own.
std::mutex g_deviceMu;
int g_openDevices = 0;
std::function<void()> g_idleCloseHook;

// A device for format, paused; 0 when SDL cannot open one.
SDL_AudioDeviceID OpenDevice(const PcmFormat& format) {
  SDL_AudioSpec want{}, have{};
  want.freq = int(format.rate);
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = Uint8(format.channels);
  want.samples = 1024;
  std::lock_guard lock(g_deviceMu);
  // No allowed changes: SDL converts our format to the device's.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev != 0) ++g_openDevices;
  return dev;
}

// Blocks until SDL's audio thread for dev has ended: never called under a sink's lock.
void CloseDevice(SDL_AudioDeviceID dev) {
  std::lock_guard lock(g_deviceMu);
  SDL_CloseAudioDevice(dev);
  --g_openDevices;
}

class SdlSink : public IAudioSink {
 public:
  using Clock = std::chrono::steady_clock;

  SdlSink(SDL_AudioDeviceID dev, const PcmFormat& format) : dev_(dev), format_(format) {
    clock_ = std::thread([this] { ClockLoop(); });
  }
  ~SdlSink() override {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    clock_.join();
    if (dev_ != 0) CloseDevice(dev_);
  }

  const PcmFormat& Format() const override { return format_; }

  HRESULT Write(const void* data, std::size_t bytes) override {
    const std::size_t align = format_.BlockAlign();
    bytes -= bytes % align;
    {
      std::lock_guard lock(mu_);
      if (dev_ != 0 && SDL_GetAudioDeviceStatus(dev_) == SDL_AUDIO_STOPPED) return SPERR_DEVICE_NOT_ENABLED;
      if (bytes == 0) return S_OK;
      if (dev_ != 0) {
        if (SDL_QueueAudio(dev_, data, Uint32(bytes)) != 0) return SPERR_DEVICE_NOT_ENABLED;
      } else {
        // The idle device was let go: the sink's thread opens it again and hands this on.
        const auto* p = static_cast<const std::uint8_t*>(data);
        pending_.insert(pending_.end(), p, p + bytes);
      }
      written_ += bytes / align;
      lastSound_ = Clock::now();
    }
    cv_.notify_all();
    return S_OK;
  }

  std::uint64_t WrittenFrames() const override {
    std::lock_guard lock(mu_);
    return written_;
  }

  std::uint64_t PlayedFrames() const override {
    std::lock_guard lock(mu_);
    return PlayedLocked();
  }

  void Stop() override {
    std::lock_guard lock(mu_);
    if (dev_ != 0) SDL_ClearQueuedAudio(dev_);
    pending_.clear();
    stopped_ = written_;
  }

  void SetClockListener(std::function<void()> listener) override {
    std::lock_guard call(callMu_);
    std::lock_guard lock(mu_);
    listener_ = std::move(listener);
  }

 private:
  std::uint64_t PlayedLocked() const {
    std::uint64_t queuedBytes = pending_.size();
    if (dev_ != 0) queuedBytes += SDL_GetQueuedAudioSize(dev_);
    const std::uint64_t queued = queuedBytes / format_.BlockAlign();
    std::uint64_t played = written_ >= queued ? written_ - queued : 0;
    played = std::max({played, stopped_, lastPlayed_});
    lastPlayed_ = played;
    return played;
  }

  // Tells the listener whenever the played position moves (polling while audio is queued), lets
  // the device go once it has been idle for sdlIdleCloseMs and opens it again for sound written
  // meanwhile. While the sink lives, only this thread opens and closes, so a sound that comes as
  // the device goes never meets a half-closed one.
  void ClockLoop() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mu_);
    while (!quit_) {
      if (dev_ == 0 && !pending_.empty()) {
        Reopen(lock);
        continue;
      }
      const std::uint64_t played = PlayedLocked();
      if (played != seen) {
        seen = played;
        lock.unlock();
        {
          std::lock_guard call(callMu_);
          std::function<void()> l;
          {
            std::lock_guard again(mu_);
            l = listener_;
          }
          if (l) l();
        }
        lock.lock();
        continue;
      }
      if (played < written_) {
        lastSound_ = Clock::now();
        cv_.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
      if (dev_ == 0) {
        cv_.wait(lock);
        continue;
      }
      const Clock::time_point idleEnd = lastSound_ + std::chrono::milliseconds(sdlIdleCloseMs.load());
      if (Clock::now() < idleEnd) {
        cv_.wait_until(lock, idleEnd);
        continue;
      }
      LetGo(lock);
    }
  }

  // Sound written while no device was open: a new device plays it. mu_ held on entry and return.
  void Reopen(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    const SDL_AudioDeviceID dev = OpenDevice(format_);
    lock.lock();
    if (dev != 0) {
      dev_ = dev;
      // Everything written meanwhile goes in before the device starts, in the order written.
      if (!pending_.empty() && SDL_QueueAudio(dev_, pending_.data(), Uint32(pending_.size())) != 0)
        stopped_ = written_;
      SDL_PauseAudioDevice(dev_, 0);
    } else {
      // Nobody can hear it: it counts as played, so that its marks and its end still come.
      stopped_ = written_;
    }
    pending_.clear();
    lastSound_ = Clock::now();
  }

  // The device has been idle long enough. Sound written while it closes waits in pending_ and
  // opens a new one. mu_ held on entry and return, not while SDL closes the device (that waits
  // for SDL's audio thread).
  void LetGo(std::unique_lock<std::mutex>& lock) {
    const SDL_AudioDeviceID dev = dev_;
    dev_ = 0;
    lock.unlock();
    std::function<void()> hook;
    {
      std::lock_guard hookLock(g_deviceMu);
      hook = g_idleCloseHook;
    }
    if (hook) hook();
    CloseDevice(dev);
    lock.lock();
  }

  SDL_AudioDeviceID dev_;  // 0 while the device is let go
  PcmFormat format_;
  mutable std::mutex mu_;
  std::recursive_mutex callMu_;
  std::condition_variable cv_;
  std::thread clock_;
  std::vector<std::uint8_t> pending_;  // written while no device was open
  std::uint64_t written_ = 0, stopped_ = 0;
  mutable std::uint64_t lastPlayed_ = 0;
  Clock::time_point lastSound_ = Clock::now();  // when sound was last written or still queued
  bool quit_ = false;
  std::function<void()> listener_;
};

}  // namespace

bool SdlAudioAvailable() { return InitSdlAudio(); }

int OpenSdlDevices() {
  std::lock_guard lock(g_deviceMu);
  return g_openDevices;
}

void SetSdlIdleCloseHook(std::function<void()> hook) {
  std::lock_guard lock(g_deviceMu);
  g_idleCloseHook = std::move(hook);
}

std::unique_ptr<IAudioSink> OpenSdlSink(const PcmFormat& format, HRESULT* hr) {
  HRESULT local = S_OK;
  if (!hr) hr = &local;
  if (!format.Valid()) {
    *hr = SPERR_DEVICE_NOT_SUPPORTED;
    return nullptr;
  }
  if (!InitSdlAudio()) {
    *hr = SPERR_NO_DRIVER;
    return nullptr;
  }
  if (SDL_GetNumAudioDevices(0) == 0 && SDL_GetCurrentAudioDriver() == nullptr) {
    *hr = SPERR_NO_DRIVER;
    return nullptr;
  }
  const SDL_AudioDeviceID dev = OpenDevice(format);
  if (dev == 0) {
    *hr = SPERR_DEVICE_BUSY;
    return nullptr;
  }
  SDL_PauseAudioDevice(dev, 0);
  *hr = S_OK;
  return std::make_unique<SdlSink>(dev, format);
}

}  // namespace plat::audio
