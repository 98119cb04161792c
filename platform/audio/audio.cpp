/*
 * Checks PCM formats, opens output sinks through a process-wide factory that falls back to SDL,
 * and posts callbacks to the Qt main thread. WaveOut keeps a queue of written buffers, each tagged
 * with the sink's written-frame count after its write; the sink's clock listener compares played
 * frames against that queue and posts done notices in order. WaveFileWriter writes sample data at
 * offset 44 and rewrites the 44-byte header on each Finish. PcmConverter applies per-channel
 * gains, resamples through libsamplerate only when the rates differ, and packs the result as 8- or
 * 16-bit frames.
 */
#include "audioout.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

#include <samplerate.h>

namespace plat::audio {

bool PcmFormat::Valid() const {
  return (bits == 8 || bits == 16) && (channels == 1 || channels == 2) && rate >= 1000 &&
         rate <= 384000;
}

namespace {
// Shared by every sink open in the process; while empty, OpenDefaultSink uses OpenSdlSink.
ReplaceableFactory<SinkFactory> g_sinks;
}  // namespace

void SetSinkFactory(SinkFactory factory) { g_sinks.Set(std::move(factory)); }

std::unique_ptr<IAudioSink> OpenDefaultSink(const PcmFormat& format, HRESULT* hr) {
  HRESULT local = S_OK;
  // hr may be null, so results go to a local that the caller never reads.
  if (!hr) hr = &local;
  if (!format.Valid()) {
    *hr = SPERR_DEVICE_NOT_SUPPORTED;
    return nullptr;
  }
  return g_sinks.Make(OpenSdlSink, format, hr);
}

bool SdlAudioAvailable();  // sdl_sink.cpp

HRESULT QueryFormat(const PcmFormat& format) {
  if (!format.Valid()) return SPERR_DEVICE_NOT_SUPPORTED;
  // An installed factory is taken as able to play any valid format, so SDL is only probed when
  // none is installed.
  const bool sdl = !g_sinks.Get();
  if (sdl && !SdlAudioAvailable()) return SPERR_NO_DRIVER;
  return S_OK;
}

void PostToTarget(const QPointer<QObject>& target, std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // With no application or an empty fn, the call is dropped and nothing runs.
  if (!app || !fn) return;
  QMetaObject::invokeMethod(
      app,
      [target, fn = std::move(fn)] {
        // Tested when the queued call runs on the main thread, so a notice for a destroyed owner
        // never runs.
        if (target) fn();
      },
      Qt::QueuedConnection);
}

// ---- WaveOut ----

struct WaveOut::State {
  std::mutex mu;
  std::unique_ptr<IAudioSink> sink;
  QPointer<QObject> owner;
  Notice notice;
  // WrittenFrames only grows, so end frames rise from front to back, and Release can stop at the
  // first buffer that has not finished.
  std::deque<std::pair<std::uint64_t, std::uint64_t>> pending;  // buffer id, end frame
  std::uint64_t nextId = 1;

  void Post(std::uint32_t msg, std::uint64_t id) {
    // The Notice is copied into the queued call, so later changes to State do not affect a notice
    // already posted.
    Notice n = notice;
    PostToTarget(owner, [n, msg, id] { n(msg, id); });
  }
  // Reports every buffer whose last frame has played; mu held.
  void Release(std::uint64_t played) {
    // Example: end frames 100 and 250 with 180 played reports only the first buffer; the second
    // waits until played reaches 250.
    while (!pending.empty() && pending.front().second <= played) {
      Post(MM_WOM_DONE, pending.front().first);
      pending.pop_front();
    }
  }
};

WaveOut::WaveOut() : state_(std::make_shared<State>()) {}

WaveOut::~WaveOut() {
  std::unique_ptr<IAudioSink> sink;
  {
    std::lock_guard lock(state_->mu);
    sink = std::move(state_->sink);
    // Pending buffers are dropped without notices, and the sink is stopped outside the lock.
    state_->pending.clear();
  }
  if (sink) {
    sink->SetClockListener(nullptr);
    sink->Stop();
  }
}

HRESULT WaveOut::Open(const PcmFormat& format, QObject* owner, Notice notice) {
  if (!notice) return E_INVALIDARG;
  {
    std::lock_guard lock(state_->mu);
    // The lock is released before the sink opens, so two racing Opens can both get this far; the
    // last one to store its sink wins.
    if (state_->sink) return SPERR_DEVICE_BUSY;
  }
  HRESULT hr = S_OK;
  std::unique_ptr<IAudioSink> sink = OpenDefaultSink(format, &hr);
  // A factory that returns null but reports success still counts as busy.
  if (!sink) return Failed(hr) ? hr : SPERR_DEVICE_BUSY;
  std::weak_ptr<State> weak = state_;
  IAudioSink* raw = sink.get();
  // The weak pointer keeps the listener from holding State alive, and the raw comparison stops a
  // listener from a closed sink from releasing buffers of the sink that replaced it.
  sink->SetClockListener([weak, raw] {
    auto s = weak.lock();
    if (!s) return;
    std::lock_guard lock(s->mu);
    if (s->sink.get() == raw) s->Release(raw->PlayedFrames());
  });
  std::lock_guard lock(state_->mu);
  state_->sink = std::move(sink);
  state_->owner = owner;
  state_->notice = std::move(notice);
  state_->pending.clear();
  state_->Post(MM_WOM_OPEN, 0);
  return S_OK;
}

HRESULT WaveOut::Write(const void* data, std::size_t bytes, std::uint64_t* buffer) {
  std::lock_guard lock(state_->mu);
  if (!state_->sink) return E_FAIL;
  HRESULT hr = state_->sink->Write(data, bytes);
  if (Failed(hr)) return hr;
  std::uint64_t id = state_->nextId++;
  // Example: 1000 bytes of 16-bit mono are 500 frames, so on a fresh sink this buffer is done once
  // played reaches 500.
  state_->pending.emplace_back(id, state_->sink->WrittenFrames());
  if (buffer) *buffer = id;
  // A buffer that adds no whole frames already ends at or before the played count and is reported
  // at once.
  state_->Release(state_->sink->PlayedFrames());
  return S_OK;
}

HRESULT WaveOut::Reset() {
  IAudioSink* sink;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->sink) return S_OK;
    sink = state_->sink.get();
    // These notices are only queued here; they run later on the main thread, never inside Reset.
    for (auto& p : state_->pending) state_->Post(MM_WOM_DONE, p.first);
    state_->pending.clear();
  }
  sink->Stop();  // the sink stays alive: only Close or the destructor (this thread) free it
  return S_OK;
}

HRESULT WaveOut::Close() {
  std::unique_ptr<IAudioSink> sink;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->sink) return S_OK;
    for (auto& p : state_->pending) state_->Post(MM_WOM_DONE, p.first);
    state_->pending.clear();
    state_->Post(MM_WOM_CLOSE, 0);
    sink = std::move(state_->sink);
  }
  // The listener is removed before Stop, and once SetClockListener returns the old one no longer
  // runs, so it cannot touch a freed sink.
  sink->SetClockListener(nullptr);
  sink->Stop();
  return S_OK;
}

bool WaveOut::IsOpen() const {
  std::lock_guard lock(state_->mu);
  return state_->sink != nullptr;
}

std::uint64_t WaveOut::PlayedFrames() const {
  std::lock_guard lock(state_->mu);
  return state_->sink ? state_->sink->PlayedFrames() : 0;
}

// ---- WaveFileWriter ----

namespace {

HRESULT ErrnoResult(int err) {
  SetLastErrorFromErrno(err);
  return HResultFromWin32(ErrnoToWin32(err));
}

void Put16(std::uint8_t* p, std::uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// pwrite at an explicit offset leaves the file position alone; short writes move on and EINTR
// retries.
bool WriteAll(int fd, const void* data, std::size_t n, off_t at) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= std::size_t(w);
    at += w;
  }
  return true;
}

}  // namespace

WaveFileWriter::~WaveFileWriter() { Close(); }

HRESULT WaveFileWriter::Create(const std::string& path, const PcmFormat& format) {
  // Any file already open is finished and closed first.
  Close();
  if (!format.Valid()) return E_INVALIDARG;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoResult(errno);
  fd_ = fd;
  format_ = format;
  dataBytes_ = 0;
  // Writes a header with zero data bytes, so a freshly created file is already a valid empty wave.
  HRESULT hr = Finish();
  if (Failed(hr)) {
    ::close(fd_);
    fd_ = -1;
  }
  return hr;
}

HRESULT WaveFileWriter::Write(const void* data, std::size_t bytes) {
  if (fd_ < 0) return E_FAIL;
  const std::uint64_t limit = std::min(dataLimit.load(std::memory_order_relaxed), kMaxDataBytes);
  // Written as a subtraction so the sum cannot overflow. Example: limit 100, 90 written, 20 more
  // is refused, and nothing is written.
  if (dataBytes_ > limit || bytes > limit - dataBytes_) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return HResultFromWin32(ERROR_FILE_TOO_LARGE);
  }
  if (!WriteAll(fd_, data, bytes, off_t(44 + dataBytes_))) return ErrnoResult(errno);
  dataBytes_ += bytes;
  return S_OK;
}

HRESULT WaveFileWriter::Finish() {
  if (fd_ < 0) return E_FAIL;
  std::uint8_t h[44];
  // An odd data size gets a zero pad byte that counts in the RIFF size but not in the data size.
  // Example: 3 data bytes give RIFF size 40 and a 48-byte file.
  const std::uint32_t pad = dataBytes_ & 1u;
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, std::uint32_t(36 + dataBytes_ + pad));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, format_.channels);
  Put32(h + 24, format_.rate);
  Put32(h + 28, format_.BytesPerSecond());
  Put16(h + 32, std::uint16_t(format_.BlockAlign()));
  Put16(h + 34, format_.bits);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, std::uint32_t(dataBytes_));
  if (!WriteAll(fd_, h, sizeof h, 0)) return ErrnoResult(errno);
  const std::uint8_t zero = 0;
  if (pad && !WriteAll(fd_, &zero, 1, off_t(44 + dataBytes_))) return ErrnoResult(errno);
  // Cuts the file right after the data and its pad, removing bytes left from a longer earlier
  // file.
  if (::ftruncate(fd_, off_t(44 + dataBytes_ + pad)) != 0) return ErrnoResult(errno);
  return S_OK;
}

HRESULT WaveFileWriter::Close() {
  if (fd_ < 0) return S_OK;
  HRESULT hr = Finish();
  // A close error is reported only when Finish succeeded, so the first failure is kept.
  if (::close(fd_) != 0 && !Failed(hr)) hr = ErrnoResult(errno);
  fd_ = -1;
  return hr;
}

// ---- PcmConverter ----

PcmConverter::PcmConverter(std::uint32_t inRate, const PcmFormat& out) : inRate_(inRate), out_(out) {
  // With equal rates no resampler is made, and samples pass through at the same count.
  if (inRate_ != out_.rate) {
    int err = 0;
    src_ = src_new(SRC_SINC_FASTEST, 1, &err);
  }
}

PcmConverter::~PcmConverter() {
  if (src_) src_delete(static_cast<SRC_STATE*>(src_));
}

void PcmConverter::SetGains(float left, float right) {
  gainL_ = std::clamp(left, 0.0f, 1.0f);
  gainR_ = std::clamp(right, 0.0f, 1.0f);
}

std::uint64_t PcmConverter::MapPosition(std::uint64_t pos) const {
  if (inRate_ == out_.rate) return pos;
  // Example: 22050 in, 44100 out, position 100 maps to frame 200.
  return std::uint64_t(std::llround(double(pos) * out_.rate / inRate_));
}

void PcmConverter::Process(const std::int16_t* in, std::size_t n, bool last,
                           std::vector<std::uint8_t>& out) {
  // n of 0 with last still runs, so the resampler can flush its tail.
  if (n == 0 && !last) return;
  const bool unity = gainL_ == 1.0f && (out_.channels == 1 || gainR_ == 1.0f);
  if (!src_ && unity && out_.bits == 16 && out_.channels == 1) {
    // The engine's own format: the samples go out as they are.
    const std::size_t at = out.size();
    out.resize(at + n * 2);
    std::uint8_t* p = out.data() + at;
    for (std::size_t i = 0; i < n; ++i) {
      p[2 * i] = std::uint8_t(std::uint16_t(in[i]) & 0xFF);
      p[2 * i + 1] = std::uint8_t(std::uint16_t(in[i]) >> 8);
    }
    return;
  }
  auto emitFrames = [&](const float* f, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + count * out_.BlockAlign());
    std::uint8_t* p = out.data() + at;
    // Each mono input sample fills every output channel, scaled by that channel's gain.
    const float g[2] = {gainL_, gainR_};
    for (std::size_t i = 0; i < count; ++i) {
      for (int ch = 0; ch < out_.channels; ++ch) {
        const float v = std::clamp(f[i] * g[ch], -32768.0f, 32767.0f);
        const long s = std::lround(v);
        if (out_.bits == 16) {
          *p++ = std::uint8_t(s & 0xFF);
          *p++ = std::uint8_t((s >> 8) & 0xFF);
        } else {
          *p++ = std::uint8_t(std::clamp((s + 32768 + 128) >> 8, 0L, 255L));
        }
      }
    }
  };
  inBuf_.resize(n);
  for (std::size_t i = 0; i < n; ++i) inBuf_[i] = float(in[i]);
  if (!src_) {
    emitFrames(inBuf_.data(), n);
    return;
  }
  auto* st = static_cast<SRC_STATE*>(src_);
  const double ratio = double(out_.rate) / inRate_;
  std::size_t done = 0;
  // Sized for 4096 input frames; larger inputs take several passes of the loop below.
  outBuf_.resize(std::size_t(4096 * ratio) + 64);
  for (;;) {
    SRC_DATA d{};
    // libsamplerate works on floats in -1..1 but is linear, so the 16-bit scale passes through.
    d.data_in = inBuf_.data() + done;
    d.input_frames = long(n - done);
    d.data_out = outBuf_.data();
    d.output_frames = long(outBuf_.size());
    d.end_of_input = last ? 1 : 0;
    d.src_ratio = ratio;
    // On a converter error, the bytes already emitted stay in out.
    if (src_process(st, &d) != 0) return;
    done += std::size_t(d.input_frames_used);
    emitFrames(outBuf_.data(), std::size_t(d.output_frames_gen));
    // Ends when all input is consumed and, on the last call, only once the converter yields no
    // more output.
    if (done >= n && (!last || d.output_frames_gen == 0)) break;
  }
}

}  // namespace plat::audio
