/*
 * Turns text into speech and delivers it either to the default audio output or to a 16-bit PCM
 * file, reporting progress back to a notify sink. A caller gets an EngineCentral from Select,
 * queues texts with TextData, and cancels them with AudioReset. A worker thread in Impl takes the
 * queued texts one at a time. For each text it synthesizes the pieces that Split cut out, converts
 * the samples, and writes them out. Each start, word, bookmark and done event becomes a Mark held
 * against an output frame and is posted only once the sink reports that frame played. File output
 * has no playback clock, so its events are posted at once.
 */
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <thread>

#include "speech4_engine.h"
#include "speech4.h"
#include "speechout.h"

namespace plat::speech4 {

namespace {
constexpr std::uint32_t kMaxLeadMs = 20000;
constexpr int kResetWaitMs = 1000;

// steady_clock microseconds times ten, so the stamp counts 100-nanosecond units.
std::uint64_t TimeStamp() {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count()) * 10u;
}

// Returns -1 for anything that is not a hex digit, which is how FromString rejects bad input.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// ---- Guid ----

std::string Guid::ToString() const {
  // 38 visible characters plus the terminator fit in 40.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return buf;
}

bool Guid::FromString(std::string_view t, Guid* out) {
  // Only the braced, dashed 38-character form is accepted, so the dashes must sit at 9, 14, 19 and
  // 24.
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-')
    return false;
  // Reads the given number of hex digits from position at into v, failing on the first non-hex
  // character.
  auto hex = [&](std::size_t at, int digits, std::uint64_t* v) {
    *v = 0;
    for (int i = 0; i < digits; ++i) {
      int h = HexValue(t[at + std::size_t(i)]);
      if (h < 0) return false;
      *v = *v << 4 | std::uint64_t(h);
    }
    return true;
  };
  Guid g;
  std::uint64_t v;
  if (!hex(1, 8, &v)) return false;
  g.data1 = std::uint32_t(v);
  if (!hex(10, 4, &v)) return false;
  g.data2 = std::uint16_t(v);
  if (!hex(15, 4, &v)) return false;
  g.data3 = std::uint16_t(v);
  // The first two data4 bytes come before the dash at 24; the other six follow it without
  // separators.
  const std::size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(pos[i], 2, &v)) return false;
    g.data4[i] = std::uint8_t(v);
  }
  *out = g;
  return true;
}

// ---- engine factory and modes ----

namespace {
audio::ReplaceableFactory<std::function<std::shared_ptr<IEngine>()>> g_engines;
}  // namespace

void SetEngineFactory(std::function<std::shared_ptr<IEngine>()> factory) { g_engines.Set(std::move(factory)); }
std::shared_ptr<IEngine> DefaultEngine() { return g_engines.Make(FliteEngine); }

// Each mode gets fresh Init output; hr receives the Init result even when the list comes back
// empty.
std::vector<ModeInfo> EnumModes(HRESULT* hr) {
  auto engine = DefaultEngine();
  HRESULT r = engine->Init();
  if (hr) *hr = r;
  std::vector<ModeInfo> out;
  if (audio::Failed(r)) return out;
  for (const EngineVoice& v : engine->Voices()) {
    ModeInfo m;
    m.engineId = {0x6C1A7E20, 0x4F11, 0x4B2C, {0x9A, 0x51, 0x46, 0x4C, 0x49, 0x54, 0x45, 0x32}};
    m.manufacturer = "Carnegie Mellon University";
    m.product = "Flite";
    m.modeId = v.modeId;
    m.modeName = v.name;
    m.languageId = 1033;
    m.dialect = "General American";
    m.speaker = v.name;
    m.style = v.style;
    m.gender = v.gender;
    m.age = v.age;
    m.features = v.features;
    out.push_back(std::move(m));
  }
  return out;
}

// ---- destinations ----

std::shared_ptr<AudioDevice> AudioDevice::Create(HRESULT* hr) {
  // A device object is handed out only if the default output can play the stereo 16 kHz 16-bit
  // format.
  return audio::DefaultOutputPlays({16000, 2, 16}, hr) ? std::shared_ptr<AudioDevice>(new AudioDevice) : nullptr;
}

HRESULT AudioDevice::DeviceNumSet(std::uint32_t device) {
  // Zero and kDefaultDevice are the only device numbers accepted; any other is rejected.
  return device == kDefaultDevice || device == 0 ? S_OK : E_INVALIDARG;
}

std::shared_ptr<AudioFile> AudioFile::Create() { return std::shared_ptr<AudioFile>(new AudioFile); }

AudioFile::~AudioFile() { Flush(); }

HRESULT AudioFile::Set(const std::string& path, std::uint32_t type) {
  // Type 1 is the only file type accepted.
  if (type != 1 || path.empty()) return E_INVALIDARG;
  // Made now so that a bad name fails here; the format is settled by the first write.
  return file_.Create(path, {16000, 1, 16});
}

HRESULT AudioFile::RealTimeSet(std::uint16_t) { return S_OK; }
HRESULT AudioFile::Flush() { return file_.Close(); }

HRESULT AudioFile::Write(const audio::PcmFormat& format, const void* data, std::size_t bytes) {
  return file_.WriteAs(format, data, bytes);
}

HRESULT AudioFile::Finish() { return file_.Finish(); }
std::string AudioFile::Path() const { return file_.Path(); }
HRESULT AudioFile::WriteResult() const { return file_.WriteResult(); }

// ---- the engine central object ----

namespace {

struct Piece {
  enum Kind { kText, kSilence, kMark } kind = kText;
  std::string text;                  // kText
  std::vector<std::uint32_t> offset;  // kText: per byte, its offset in the text given
  std::uint32_t value = 0;            // kSilence: ms; kMark: the mark number
};

bool StartsNoCase(std::string_view s, std::string_view w) {
  if (s.size() < w.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != w[i]) return false;
  return true;
}

// In tagged text, a doubled backslash yields one literal backslash, and a backslash with no
// closing one is kept as plain text. A pau= or mrk= tag ends the current text piece and adds a
// silence or mark piece, and any other closed tag is dropped. For example, "Hi\pau=500\there"
// gives text "Hi" with offsets 0 and 1, then silence 500, then text "there" with offsets 11 to 15.
std::vector<Piece> Split(std::string_view text, bool tagged) {
  std::vector<Piece> out;
  Piece cur;
  auto flush = [&] {
    // Skipping empty text means back-to-back tags add no empty text pieces.
    if (!cur.text.empty()) out.push_back(std::move(cur));
    cur = Piece{};
  };
  for (std::size_t i = 0; i < text.size();) {
    if (tagged && text[i] == '\\') {
      if (i + 1 < text.size() && text[i + 1] == '\\') {
        cur.text += '\\';
        cur.offset.push_back(std::uint32_t(i));
        i += 2;
        continue;
      }
      std::size_t close = text.find('\\', i + 1);
      if (close != std::string_view::npos) {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        if (StartsNoCase(tag, "pau=") || StartsNoCase(tag, "mrk=")) {
          flush();
          Piece p;
          p.kind = StartsNoCase(tag, "pau=") ? Piece::kSilence : Piece::kMark;
          // strtoul stops at the first non-digit, so a value with no leading digits becomes 0.
          p.value = std::uint32_t(std::strtoul(std::string(tag.substr(4)).c_str(), nullptr, 10));
          out.push_back(std::move(p));
        }
        i = close + 1;
        continue;
      }
    }
    cur.text += text[i];
    cur.offset.push_back(std::uint32_t(i));
    ++i;
  }
  flush();
  return out;
}

struct Text {
  std::vector<Piece> pieces;
  // Held weakly, so a released sink simply gets no more callbacks.
  std::weak_ptr<IBufNotifySink> sink;
  QPointer<QObject> target;  // the application when none was given
  double stretch = 1.0;
  float gainL = 1.0f, gainR = 1.0f;
  // Guarded by Impl::mu.
  bool aborted = false;
  bool done = false;
  // frameBase is the sink's written-frame count when the text began, written counts the frames
  // this text wrote, and lastMark is the furthest frame any of its marks was queued at.
  std::uint64_t frameBase = 0, written = 0, lastMark = 0;
};

enum class Note { kStarted, kWord, kMark, kDone };

struct Mark {
  std::uint64_t frame;
  std::shared_ptr<Text> text;
  Note note;
  std::uint32_t value;
};

}  // namespace

struct EngineCentral::Impl : std::enable_shared_from_this<EngineCentral::Impl> {
  std::shared_ptr<IEngine> engine;
  EngineVoice voice;
  std::shared_ptr<AudioDestination> dest;
  mutable std::mutex mu;
  std::condition_variable cv;
  std::thread thread;
  bool quit = false;
  std::uint32_t speed = kNormalSpeed;
  std::uint32_t volume = 0xFFFFFFFFu;
  std::deque<std::shared_ptr<Text>> queued;
  std::shared_ptr<Text> current;
  std::set<std::shared_ptr<Text>> unfinished;
  std::unique_ptr<audio::IAudioSink> sink;
  std::deque<Mark> marks;

  audio::PcmFormat Format() const {
    return dest->IsFile() ? audio::PcmFormat{voice.sampleRate, 1, 16} : audio::PcmFormat{voice.sampleRate, 2, 16};
  }

  // Callers hold mu. Done is posted at most once per text, and posting it removes the text from
  // unfinished. The timestamp is taken here, not when the target thread runs the callback.
  void Post(const std::shared_ptr<Text>& t, Note note, std::uint32_t value) {
    if (note == Note::kDone) {
      if (t->done) return;
      t->done = true;
      unfinished.erase(t);
      cv.notify_all();
    }
    std::weak_ptr<IBufNotifySink> weak = t->sink;
    QPointer<QObject> target = t->target;
    const std::uint64_t ts = TimeStamp();
    audio::PostToTarget(target, [weak, note, value, ts] {
      auto s = weak.lock();
      if (!s) return;
      switch (note) {
        case Note::kStarted: s->TextDataStarted(ts); break;
        case Note::kWord: s->WordPosition(ts, value); break;
        case Note::kMark: s->BookMark(ts, value); break;
        case Note::kDone: s->TextDataDone(ts, value); break;
      }
    });
  }

  void ReleaseLocked() {
    if (!sink) return;
    // Each mark ReleaseReached gives back is posted, unless its text was aborted after the mark
    // was queued.
    audio::ReleaseReached(marks, sink->PlayedFrames(), [&](Mark m) {
      if (!m.text->aborted) Post(m.text, m.note, m.value);
    });
    cv.notify_all();
  }

  void AddMark(const std::shared_ptr<Text>& t, std::uint64_t frame, Note note, std::uint32_t value) {
    if (t->aborted) return;
    if (dest->IsFile()) {
      Post(t, note, value);
      return;
    }
    // Clamping to the last queued frame keeps marks in frame order even when texts overlap in the
    // sink.
    if (!marks.empty()) frame = std::max(frame, marks.back().frame);
    t->lastMark = std::max(t->lastMark, frame);
    marks.push_back({frame, t, note, value});
    ReleaseLocked();
  }

  void Run();
  void Speak(const std::shared_ptr<Text>& t);
};

void EngineCentral::Impl::Run() {
  std::unique_lock lock(mu);
  for (;;) {
    // current is set for the whole of Speak, so AudioReset can wait for the worker to leave that
    // text.
    cv.wait(lock, [&] { return quit || !queued.empty(); });
    if (quit) return;
    auto t = queued.front();
    queued.pop_front();
    current = t;
    // The sink is opened on first use, without mu held, and kept for later texts. If opening
    // fails, Speak reports the text started and done without sound.
    if (!dest->IsFile() && !sink) {
      lock.unlock();
      HRESULT hr = S_OK;
      auto s = audio::OpenDefaultSink(Format(), &hr);
      lock.lock();
      if (s) {
        // Passing only a weak reference lets the sink's clock reach this Impl without keeping it
        // alive.
        audio::ReleaseOnClock(*s, weak_from_this());
        sink = std::move(s);
      }
    }
    lock.unlock();
    Speak(t);
    lock.lock();
    current.reset();
    cv.notify_all();
  }
}

void EngineCentral::Impl::Speak(const std::shared_ptr<Text>& t) {
  const bool file = dest->IsFile();
  auto* fileDest = file ? static_cast<AudioFile*>(dest.get()) : nullptr;
  const audio::PcmFormat format = Format();
  const std::uint32_t block = format.BlockAlign();
  audio::PcmConverter conv(voice.sampleRate, format);
  // File output is mono, so both channel gains are averaged into one.
  if (file)
    conv.SetGains((t->gainL + t->gainR) / 2, (t->gainL + t->gainR) / 2);
  else
    conv.SetGains(t->gainL, t->gainR);
  std::vector<std::uint8_t> bytes;
  std::uint64_t inSample = 0;
  bool ok = true;
  bool refused = false;
  {
    std::lock_guard lock(mu);
    if (t->aborted) return;
    if (!file && !sink) {
      Post(t, Note::kStarted, 0);
      Post(t, Note::kDone, 0);
      return;
    }
    t->frameBase = file ? 0 : sink->WrittenFrames();
    AddMark(t, t->frameBase, Note::kStarted, 0);
  }
  // Writes the converted bytes with mu held, except that file writes happen unlocked. For a
  // device, it then blocks until less than kMaxLeadMs of audio is waiting; at 16000 Hz that is
  // 320000 frames. A false result stops synthesis because the text was aborted, the object is
  // quitting, or a file write failed.
  auto put = [&](std::unique_lock<std::mutex>& lock) -> bool {
    if (t->aborted) return false;
    if (bytes.empty()) return true;
    if (file) {
      lock.unlock();
      HRESULT hr = fileDest->Write(format, bytes.data(), bytes.size());
      lock.lock();
      if (audio::Failed(hr)) {
        // Nothing after a refused write may follow it into the file as if it fitted.
        refused = true;
        ok = false;
        return false;
      }
    } else if (sink) {
      sink->Write(bytes.data(), bytes.size());
    }
    t->written += bytes.size() / block;
    bytes.clear();
    if (!file && sink) {
      const std::uint64_t lead = std::uint64_t(format.rate) * kMaxLeadMs / 1000;
      cv.wait(lock, [&] { return quit || t->aborted || sink->WrittenFrames() - sink->PlayedFrames() < lead; });
    }
    return !t->aborted && !quit;
  };
  for (const Piece& p : t->pieces) {
    if (!ok) break;
    if (p.kind == Piece::kMark) {
      std::lock_guard lock(mu);
      // Marks are placed through MapPosition, which turns input samples counted at the voice rate
      // into output frames.
      AddMark(t, t->frameBase + conv.MapPosition(inSample), Note::kMark, p.value);
      continue;
    }
    if (p.kind == Piece::kSilence) {
      ok = audio::ConvertSilence(conv, p.value, voice.sampleRate, inSample, bytes, [&] {
        std::unique_lock lock(mu);
        return put(lock);
      });
      continue;
    }
    const std::uint64_t base = inSample;
    HRESULT hr = engine->Synthesize(
        voice.name, p.text, t->stretch,
        [&](const std::int16_t* samples, std::size_t n, const std::vector<WordMark>& words) -> bool {
          std::unique_lock lock(mu);
          if (t->aborted || quit) return false;
          for (const WordMark& w : words) {
            // w.offset indexes bytes of this piece, and p.offset maps it back to its position in
            // the caller's text; out-of-range offsets are skipped.
            if (w.offset >= p.offset.size()) continue;
            AddMark(t, t->frameBase + conv.MapPosition(base + w.sample), Note::kWord, p.offset[w.offset]);
          }
          lock.unlock();
          conv.Process(samples, n, false, bytes);
          lock.lock();
          inSample += n;
          return put(lock);
        });
    // Anything other than S_OK, including a stop asked for by the callback, skips the remaining
    // pieces.
    if (hr != S_OK) ok = false;
  }
  std::unique_lock lock(mu);
  if (!t->aborted && ok) {
    lock.unlock();
    // The final call drains whatever the converter still holds.
    conv.Process(nullptr, 0, true, bytes);
    lock.lock();
    // Pads with silence so that playback reaches at least the last queued mark's frame. Otherwise
    // marks beyond the audio would never be released. The padding is rounded to whole frames.
    if (!file && t->lastMark > t->frameBase + t->written + bytes.size() / block)
      bytes.resize(bytes.size() + (t->lastMark - t->frameBase - t->written) * block - bytes.size() % block, 0);
    put(lock);
  }
  // The file is finished even when the text was aborted or a write failed.
  if (file) {
    lock.unlock();
    fileDest->Finish();
    lock.lock();
  }
  if (t->aborted) return;
  // Done follows the text's last frame, so the device reports it only after all of the audio has
  // played.
  AddMark(t, t->frameBase + t->written, Note::kDone, refused ? kTextWriteRefused : 0);
}

HRESULT EngineCentral::Select(const Guid& modeId, std::shared_ptr<AudioDestination> destination,
                              std::shared_ptr<EngineCentral>* out, std::shared_ptr<IEngine> engine) {
  if (!out || !destination) return E_INVALIDARG;
  out->reset();
  if (!engine) engine = DefaultEngine();
  HRESULT hr = engine->Init();
  if (audio::Failed(hr)) return hr;
  for (const EngineVoice& v : engine->Voices()) {
    if (!(v.modeId == modeId)) continue;
    std::shared_ptr<EngineCentral> c(new EngineCentral);
    c->impl_ = std::make_shared<Impl>();
    c->impl_->engine = engine;
    c->impl_->voice = v;
    c->impl_->dest = std::move(destination);
    // The thread holds a raw Impl pointer, which is valid only because the destructor joins the
    // thread before impl_ goes away.
    c->impl_->thread = std::thread([impl = c->impl_.get()] { impl->Run(); });
    *out = std::move(c);
    return S_OK;
  }
  // Returned when Init succeeds but no voice has the requested mode id.
  return TTSERR_INVALIDMODE;
}

EngineCentral::~EngineCentral() {
  if (!impl_) return;
  std::unique_ptr<audio::IAudioSink> sink;
  {
    std::lock_guard lock(impl_->mu);
    impl_->quit = true;
    // Aborted texts get no done notification during teardown.
    for (auto& t : impl_->unfinished) t->aborted = true;
    impl_->queued.clear();
    impl_->marks.clear();
    if (impl_->sink) impl_->sink->Stop();
    impl_->cv.notify_all();
  }
  impl_->thread.join();
  {
    std::lock_guard lock(impl_->mu);
    sink = std::move(impl_->sink);
    impl_->unfinished.clear();
  }
  // The clock listener is cleared after the join and outside mu, before the sink is destroyed on
  // leaving scope.
  if (sink) sink->SetClockListener(nullptr);
}

HRESULT EngineCentral::TextData(std::uint32_t charset, std::uint32_t flags, std::string_view text,
                                std::shared_ptr<IBufNotifySink> sink, QObject* target) {
  // Only CHARSET_TEXT is accepted, with no flag except TTSDATAFLAG_TAGGED.
  if (charset != CHARSET_TEXT || (flags & ~TTSDATAFLAG_TAGGED)) return E_INVALIDARG;
  if (auto z = text.find('\0'); z != std::string_view::npos) text = text.substr(0, z);
  auto t = std::make_shared<Text>();
  t->pieces = Split(text, (flags & TTSDATAFLAG_TAGGED) != 0);
  t->sink = sink;
  t->target = target ? target : QCoreApplication::instance();
  std::lock_guard lock(impl_->mu);
  // Speed and volume are captured when a text is queued, so later SpeedSet and VolumeSet calls
  // affect only later texts. At twice kNormalSpeed, stretch is 0.5.
  t->stretch = double(kNormalSpeed) / double(impl_->speed);
  // The low 16 bits of volume set the left gain and the high 16 bits the right. For example,
  // 0x8000FFFF gives a left gain of 1.0 and a right gain of about 0.5.
  t->gainL = float(impl_->volume & 0xFFFF) / 65535.0f;
  t->gainR = float(impl_->volume >> 16) / 65535.0f;
  impl_->unfinished.insert(t);
  impl_->queued.push_back(t);
  impl_->cv.notify_all();
  return S_OK;
}

HRESULT EngineCentral::AudioReset() {
  std::unique_lock lock(impl_->mu);
  std::vector<std::shared_ptr<Text>> aborted(impl_->unfinished.begin(), impl_->unfinished.end());
  // In the order they were given.
  std::vector<std::shared_ptr<Text>> ordered;
  for (auto& m : impl_->marks)
    if (std::find(ordered.begin(), ordered.end(), m.text) == ordered.end()) ordered.push_back(m.text);
  if (impl_->current && std::find(ordered.begin(), ordered.end(), impl_->current) == ordered.end())
    ordered.push_back(impl_->current);
  for (auto& t : impl_->queued) ordered.push_back(t);
  for (auto& t : aborted)
    if (std::find(ordered.begin(), ordered.end(), t) == ordered.end()) ordered.push_back(t);
  for (auto& t : ordered) t->aborted = true;
  impl_->queued.clear();
  impl_->marks.clear();
  if (impl_->sink) impl_->sink->Stop();
  impl_->cv.notify_all();
  auto cur = impl_->current;
  if (cur)
    impl_->cv.wait_for(lock, std::chrono::milliseconds(kResetWaitMs), [&] { return impl_->current != cur; });
  // Texts that already posted done are skipped by Post.
  for (auto& t : ordered) impl_->Post(t, Note::kDone, TTSBNS_ABORTED);
  return S_OK;
}

HRESULT EngineCentral::SpeedGet(std::uint32_t* speed) const {
  if (!speed) return E_INVALIDARG;
  std::lock_guard lock(impl_->mu);
  *speed = impl_->speed;
  return S_OK;
}

HRESULT EngineCentral::SpeedSet(std::uint32_t speed) {
  std::lock_guard lock(impl_->mu);
  // Out-of-range speeds are clamped rather than rejected.
  impl_->speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
  return S_OK;
}

HRESULT EngineCentral::VolumeGet(std::uint32_t* volume) const {
  if (!volume) return E_INVALIDARG;
  std::lock_guard lock(impl_->mu);
  *volume = impl_->volume;
  return S_OK;
}

HRESULT EngineCentral::VolumeSet(std::uint32_t volume) {
  std::lock_guard lock(impl_->mu);
  // Any 32-bit value is stored as given, with 16 bits per channel.
  impl_->volume = volume;
  return S_OK;
}

}  // namespace plat::speech4
