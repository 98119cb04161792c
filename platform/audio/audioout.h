#pragma once
// PCM wave output over SDL2's audio subsystem: a sink with a clock for the speech layers, a
// buffered wave output with per-buffer done notices, and the few PCM helpers both need.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lasterror.h"

#include <QPointer>

namespace plat::audio {

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// Device failures, numbered as the speech interface numbers them.
inline constexpr HRESULT SPERR_DEVICE_BUSY = static_cast<HRESULT>(0x80045006u);
inline constexpr HRESULT SPERR_DEVICE_NOT_SUPPORTED = static_cast<HRESULT>(0x80045007u);
inline constexpr HRESULT SPERR_DEVICE_NOT_ENABLED = static_cast<HRESULT>(0x80045008u);
inline constexpr HRESULT SPERR_NO_DRIVER = static_cast<HRESULT>(0x80045009u);

// A Win32 error code as a failure result (0x8007xxxx); 0 stays S_OK.
constexpr HRESULT HResultFromWin32(std::uint32_t code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// 8-bit samples are unsigned, 16-bit samples signed little-endian; frames interleaved.
struct PcmFormat {
  std::uint32_t rate = 22050;
  std::uint16_t channels = 1;
  std::uint16_t bits = 16;

  std::uint32_t BlockAlign() const { return channels * (bits / 8u); }
  std::uint32_t BytesPerSecond() const { return rate * BlockAlign(); }
  // 8 or 16 bits, 1 or 2 channels, 1000..384000 Hz.
  bool Valid() const;
  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// A PCM output with a clock. All methods are thread-safe.
class IAudioSink {
 public:
  virtual ~IAudioSink() = default;
  virtual const PcmFormat& Format() const = 0;
  // Queues whole frames (a trailing part frame is dropped); returns at once.
  virtual HRESULT Write(const void* data, std::size_t bytes) = 0;
  // Frames queued since the sink opened, and frames of them played; played <= written.
  virtual std::uint64_t WrittenFrames() const = 0;
  virtual std::uint64_t PlayedFrames() const = 0;
  // Drops what has not been played, at once; afterwards PlayedFrames() == WrittenFrames().
  // Does not call the clock listener itself.
  virtual void Stop() = 0;
  // Called whenever PlayedFrames() moves (on the sink's own thread or inside a fake's clock
  // call, never while the sink holds a lock of its own, never inside Write or Stop). Null
  // removes it; once SetClockListener returns, the old listener is no longer running.
  virtual void SetClockListener(std::function<void()> listener) = 0;
};

using SinkFactory = std::function<std::unique_ptr<IAudioSink>(const PcmFormat&, HRESULT* hr)>;

// The factory a layer makes its device or engine with, which a test may replace for the whole
// process (the sink here, each speech layer's engine). Empty means the real one. Get hands out
// a copy, so that the factory runs outside the lock.
template <class Factory>
class ReplaceableFactory {
 public:
  void Set(Factory factory) {
    std::lock_guard lock(mu_);
    factory_ = std::move(factory);
  }
  Factory Get() const {
    std::lock_guard lock(mu_);
    return factory_;
  }
  // Makes with the installed factory, or with real when none is installed.
  template <class Real, class... Args>
  auto Make(Real&& real, Args&&... args) const {
    const Factory f = Get();
    return f ? f(std::forward<Args>(args)...) : real(std::forward<Args>(args)...);
  }

 private:
  mutable std::mutex mu_;
  Factory factory_;
};

// Opens the default output through the installed factory (SDL unless a test installed a fake).
// Null with *hr set to one of the device codes above on failure.
std::unique_ptr<IAudioSink> OpenDefaultSink(const PcmFormat& format, HRESULT* hr);
// S_OK when the default output can play the format (nothing is opened for long).
HRESULT QueryFormat(const PcmFormat& format);
// Replaces the factory behind OpenDefaultSink for the whole process; null restores SDL.
void SetSinkFactory(SinkFactory factory);
// The SDL sink itself, whatever factory is installed. It holds its SDL device only while there is
// sound to play: once the last sound has played and sdlIdleCloseMs more have passed, the device
// goes (an open one streams silence, keeps the sound card awake and, with ALSA alone, keeps other
// programs off it), and the next Write opens it again on the sink's own thread. The sink's clock
// and Write go on as before meanwhile; if the device cannot be opened again, the sound counts as
// played.
std::unique_ptr<IAudioSink> OpenSdlSink(const PcmFormat& format, HRESULT* hr);
// How long an idle SDL device is kept, in ms; lowered only by tests.
inline std::atomic<std::uint32_t> sdlIdleCloseMs{1000};
// SDL devices this process holds open now (a device being closed still counts).
int OpenSdlDevices();
// Runs on an SDL sink's own thread each time it lets its idle device go, just before SDL closes
// it, with no lock held (tests send sound at that moment). Null removes it.
void SetSdlIdleCloseHook(std::function<void()> hook);

// Runs fn on the application's main thread as a queued call, only if target still exists then.
// The QPointer must have been made on that thread (where the target lives); it is only tested
// there. Never calls fn inside this call. Callable from any thread.
void PostToTarget(const QPointer<QObject>& target, std::function<void()> fn);

// The wave output device's notices, numbered as the desktop platform numbers them.
inline constexpr std::uint32_t MM_WOM_OPEN = 0x3BB;
inline constexpr std::uint32_t MM_WOM_CLOSE = 0x3BC;
inline constexpr std::uint32_t MM_WOM_DONE = 0x3BD;

// Buffered wave output: each written buffer is reported done to its owner exactly once, when it
// has played or when Reset/Close drops it; notices are queued calls on the UI thread, never
// made inside Reset or Close, and never made once the owner is destroyed.
class WaveOut {
 public:
  using Notice = std::function<void(std::uint32_t message, std::uint64_t buffer)>;
  WaveOut();
  ~WaveOut();  // closes without notices
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // owner lives on the UI thread; notice gets MM_WOM_OPEN, MM_WOM_DONE (with the buffer's id)
  // and MM_WOM_CLOSE.
  HRESULT Open(const PcmFormat& format, QObject* owner, Notice notice);
  // Copies and queues the bytes; *buffer (when given) receives the buffer's id (1, 2, ...).
  HRESULT Write(const void* data, std::size_t bytes, std::uint64_t* buffer = nullptr);
  // Stops at once; every buffer not yet reported done is reported done.
  HRESULT Reset();
  // Reset, then MM_WOM_CLOSE; the output can be opened again.
  HRESULT Close();
  bool IsOpen() const;
  std::uint64_t PlayedFrames() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// RIFF/WAVE PCM writer. The header is correct after every Finish() and after Close(), so a
// stopped write leaves a valid shorter file.
class WaveFileWriter {
 public:
  // The largest data chunk a RIFF file can hold.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36u - 1u;
  // The most data bytes Write takes: kMaxDataBytes, lowered only by tests, which cannot write
  // gigabytes.
  static inline std::atomic<std::uint64_t> dataLimit{kMaxDataBytes};
  WaveFileWriter() = default;
  ~WaveFileWriter();
  WaveFileWriter(const WaveFileWriter&) = delete;
  WaveFileWriter& operator=(const WaveFileWriter&) = delete;

  // Creates or truncates the file; a symbolic link at that name is refused, not followed.
  HRESULT Create(const std::string& path, const PcmFormat& format);
  // Appends; a write that would take the file past dataLimit writes nothing and fails with
  // HResultFromWin32(ERROR_FILE_TOO_LARGE).
  HRESULT Write(const void* data, std::size_t bytes);
  // Brings the header up to date and flushes.
  HRESULT Finish();
  HRESULT Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t DataBytes() const { return dataBytes_; }
  const PcmFormat& Format() const { return format_; }

 private:
  int fd_ = -1;
  PcmFormat format_;
  std::uint64_t dataBytes_ = 0;
};

// Turns mono 16-bit engine samples into a PCM format: volume, rate (libsamplerate's fastest
// sinc converter), channels and sample size.
class PcmConverter {
 public:
  PcmConverter(std::uint32_t inRate, const PcmFormat& out);
  ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  // Gains 0..1 for the left and right (or only) channel.
  void SetGains(float left, float right);
  // Appends the converted bytes of n input samples to out; last flushes the converter.
  void Process(const std::int16_t* in, std::size_t n, bool last, std::vector<std::uint8_t>& out);
  // The output frame that input sample position pos lands on.
  std::uint64_t MapPosition(std::uint64_t pos) const;

 private:
  std::uint32_t inRate_;
  PcmFormat out_;
  float gainL_ = 1.0f, gainR_ = 1.0f;
  void* src_ = nullptr;
  std::vector<float> inBuf_, outBuf_;
};

}  // namespace plat::audio
