#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

class SdlSink : public IAudioSink {
 public:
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
    SDL_CloseAudioDevice(dev_);
  }

  const PcmFormat& Format() const override { return format_; }

  HRESULT Write(const void* data, std::size_t bytes) override {
    const std::size_t align = format_.BlockAlign();
    bytes -= bytes % align;
    {
      std::lock_guard lock(mu_);
      if (SDL_GetAudioDeviceStatus(dev_) == SDL_AUDIO_STOPPED) return SPERR_DEVICE_NOT_ENABLED;
      if (bytes && SDL_QueueAudio(dev_, data, Uint32(bytes)) != 0) return SPERR_DEVICE_NOT_ENABLED;
      written_ += bytes / align;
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
    SDL_ClearQueuedAudio(dev_);
    stopped_ = written_;
  }

  void SetClockListener(std::function<void()> listener) override {
    std::lock_guard call(callMu_);
    std::lock_guard lock(mu_);
    listener_ = std::move(listener);
  }

 private:
  std::uint64_t PlayedLocked() const {
    const std::uint64_t queued = SDL_GetQueuedAudioSize(dev_) / format_.BlockAlign();
    std::uint64_t played = written_ >= queued ? written_ - queued : 0;
    played = std::max({played, stopped_, lastPlayed_});
    lastPlayed_ = played;
    return played;
  }

  // Tells the listener whenever the played position moves; polls while audio is queued.
  void ClockLoop() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mu_);
    while (!quit_) {
      std::uint64_t played = PlayedLocked();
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
      if (played < written_)
        cv_.wait_for(lock, std::chrono::milliseconds(5));
      else
        cv_.wait(lock);
    }
  }

  SDL_AudioDeviceID dev_;
  PcmFormat format_;
  mutable std::mutex mu_;
  std::recursive_mutex callMu_;
  std::condition_variable cv_;
  std::thread clock_;
  std::uint64_t written_ = 0, stopped_ = 0;
  mutable std::uint64_t lastPlayed_ = 0;
  bool quit_ = false;
  std::function<void()> listener_;
};

}  // namespace

bool SdlAudioAvailable() { return InitSdlAudio(); }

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
  SDL_AudioSpec want{}, have{};
  want.freq = int(format.rate);
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = Uint8(format.channels);
  want.samples = 1024;
  // No allowed changes: SDL converts our format to the device's.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    *hr = SPERR_DEVICE_BUSY;
    return nullptr;
  }
  SDL_PauseAudioDevice(dev, 0);
  *hr = S_OK;
  return std::make_unique<SdlSink>(dev, format);
}

}  // namespace plat::audio
