/*
 * Speaks parsed text on a worker thread, to an audio device or to a wave file, and reports
 * progress as events. Speak queues a Request, and Run takes requests in order once their output
 * can start, opening a device sink in the request's format. Synthesize converts engine samples,
 * writes them, and places start, word, sentence, bookmark and end events as marks on the device's
 * frame timeline. Marks become events when the played-frame clock reaches them, or at once for
 * files, and each event is posted to the request's notify target. Purge, Skip and the destructor
 * rework this state under the one mutex that the Impl methods work under.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <set>
#include <thread>

#include "speech5_engine.h"
#include "speech5_markup.h"
#include "speech5.h"
#include "speechout.h"

namespace plat::speech5 {

namespace {
// Synthesis waits while this much audio is queued ahead of playback.
constexpr std::uint32_t kMaxLeadMs = 20000;
// How long a purge waits for the synthesis thread to let go of the purged request.
constexpr int kPurgeWaitMs = 1000;
constexpr std::uint64_t kAllTtsEvents = 0xFFFEull;
}  // namespace

// Formats come in groups of four per rate: 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo.
// E.g. index 18 from the first format is 22050 Hz (18/4 = 4), 16-bit (18%4 = 2) and mono (18%2 =
// 0). An out-of-range format leaves out untouched.
bool StreamFormatToWave(int f, audio::PcmFormat* out) {
  static constexpr std::uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  if (f < kFirstStreamFormat || f > kLastStreamFormat) return false;
  const int i = f - kFirstStreamFormat;
  out->rate = kRates[i / 4];
  out->bits = (i % 4) < 2 ? 8 : 16;
  out->channels = std::uint16_t(i % 2 + 1);
  return true;
}

// ---- outputs ----

std::shared_ptr<AudioOutput> AudioOutput::Create(HRESULT* hr) {
  // An output is created only when the default device accepts this probe format; otherwise null is
  // returned.
  return audio::DefaultOutputPlays({22050, 1, 16}, hr) ? std::shared_ptr<AudioOutput>(new AudioOutput) : nullptr;
}

HRESULT AudioOutput::SetFormat(int streamFormat) {
  audio::PcmFormat f;
  if (!StreamFormatToWave(streamFormat, &f)) return SPERR_UNSUPPORTED_FORMAT;
  std::lock_guard lock(mu_);
  format_ = f;
  return S_OK;
}

audio::PcmFormat AudioOutput::Format() const {
  std::lock_guard lock(mu_);
  return format_;
}

std::shared_ptr<WaveFileStream> WaveFileStream::BindToFile(const std::string& path, int streamFormat,
                                                           HRESULT* hr) {
  HRESULT local;
  // hr may be null; a local then receives the result, so every path can set it.
  if (!hr) hr = &local;
  audio::PcmFormat f;
  if (!StreamFormatToWave(streamFormat, &f)) {
    *hr = SPERR_UNSUPPORTED_FORMAT;
    return nullptr;
  }
  std::shared_ptr<WaveFileStream> s(new WaveFileStream);
  s->path_ = path;
  *hr = s->file_.Create(path, f);
  if (audio::Failed(*hr)) return nullptr;
  return s;
}

WaveFileStream::~WaveFileStream() { Close(); }
audio::PcmFormat WaveFileStream::Format() const { return file_.Format(); }
HRESULT WaveFileStream::Close() { return file_.Close(); }
HRESULT WaveFileStream::WriteSamples(const void* data, std::size_t bytes) { return file_.Write(data, bytes); }
HRESULT WaveFileStream::Finish() { return file_.Finish(); }
std::uint64_t WaveFileStream::DataBytes() const { return file_.DataBytes(); }
HRESULT WaveFileStream::WriteResult() const { return file_.WriteResult(); }

// ---- engine factory ----

namespace {
// SetEngineFactory replaces the factory; DefaultEngine asks it for an engine, passing EspeakEngine
// as the default.
audio::ReplaceableFactory<std::function<std::shared_ptr<IEngine>()>> g_engines;
}  // namespace

void SetEngineFactory(std::function<std::shared_ptr<IEngine>()> factory) { g_engines.Set(std::move(factory)); }
std::shared_ptr<IEngine> DefaultEngine() { return g_engines.Make(EspeakEngine); }

// ---- the voice ----

struct Request {
  // Stream numbers start at 1; Speak reports 0 for empty text.
  std::uint32_t stream = 0;
  std::vector<Piece> pieces;
  EngineParams params;
  int volume = 100;
  std::shared_ptr<Output> output;
  audio::PcmFormat format;
  QPointer<QObject> target;
  std::function<void()> notify;
  // Tested with EventBit: an event outside this mask still updates status and end tracking, but it
  // is not queued or posted.
  std::uint64_t interest = kAllTtsEvents;
  // Guarded by Impl::mu.
  bool purged = false;
  bool endQueued = false;
  bool started = false;   // start event released
  HRESULT refused = S_OK; // the write its file refused, which ended it
  std::uint64_t frameBase = 0;   // sink frame of the stream's first frame (moves with a skip)
  std::uint64_t discard = 0;     // sentences still to drop while synthesising (skip ahead)
  std::uint64_t written = 0;     // frames of the stream written
  std::uint64_t lastMark = 0;    // frame of its latest mark
};

struct Mark {
  std::uint64_t frame = 0;
  std::shared_ptr<Request> req;
  Event ev;
};

struct Chunk {
  std::uint64_t frame;  // sink frame of the first byte
  std::vector<std::uint8_t> bytes;
};

// Held by shared_ptr so InstallSink can hand the sink's clock a weak reference to it.
struct Voice::Impl : std::enable_shared_from_this<Voice::Impl> {
  std::shared_ptr<IEngine> engine;
  mutable std::mutex mu;
  std::condition_variable cv;
  std::thread thread;
  bool quit = false;

  // Settings for the next request.
  long rate = 0;
  int volume = 100;
  std::string tokenId, engineVoice;
  std::shared_ptr<Output> output;
  QPointer<QObject> target;
  std::function<void()> notify;
  std::uint64_t eventInterest = kAllTtsEvents, queuedInterest = kAllTtsEvents;

  std::uint32_t nextStream = 1;
  std::deque<std::shared_ptr<Request>> queued;    // not started
  std::shared_ptr<Request> current;                // being synthesised
  // A request leaves this set only when its end event is queued; GetStatus and
  // WaitForSpeakComplete test this set.
  std::set<std::shared_ptr<Request>> unfinished;   // every request without its end yet
  std::deque<Event> events;
  Status status;

  // The device timeline.
  std::unique_ptr<audio::IAudioSink> sink;
  std::deque<Mark> marks;   // unreleased, in frame order
  std::deque<Chunk> chunks; // unplayed audio, kept for skips

  ~Impl() {}

  // Status is updated and the end is recorded before the interest filter, so an end outside the
  // mask still wakes a synchronous Speak and empties unfinished.
  void QueueEvent(const std::shared_ptr<Request>& r, Event ev) {
    if (ev.id == SPEI_START_INPUT_STREAM) r->started = true;
    if (ev.id == SPEI_WORD_BOUNDARY) {
      status.inputWordPos = ev.position;
      status.inputWordLen = ev.length;
    } else if (ev.id == SPEI_SENTENCE_BOUNDARY) {
      status.inputSentPos = ev.position;
      status.inputSentLen = ev.length;
    } else if (ev.id == SPEI_TTS_BOOKMARK) {
      status.lastBookmark = ev.bookmark;
      status.lastBookmarkNumber = ev.bookmarkNumber;
    }
    status.currentStream = r->stream;
    if (ev.id == SPEI_END_INPUT_STREAM) {
      r->endQueued = true;
      unfinished.erase(r);
      cv.notify_all();
    }
    if (!(r->interest & EventBit(ev.id))) return;
    events.push_back(std::move(ev));
    audio::PostToTarget(r->target, r->notify);
  }

  // Each request gets at most one end: Purge, the no-device path and released marks can each try,
  // and endQueued turns later tries into no-ops. The end carries refused as its result.
  void QueueEnd(const std::shared_ptr<Request>& r, std::uint64_t offset) {
    if (r->endQueued) return;
    Event e;
    e.id = SPEI_END_INPUT_STREAM;
    e.streamNumber = r->stream;
    e.audioOffset = offset;
    e.result = r->refused;
    QueueEvent(r, std::move(e));
  }

  // Releases the marks the clock has reached; mu held.
  void ReleaseLocked() {
    if (!sink) return;
    const std::uint64_t played = sink->PlayedFrames();
    audio::ReleaseReached(marks, played, [&](Mark m) {
      // Marks of purged requests are dropped without events.
      if (m.req->purged) return;
      if (m.ev.id == SPEI_END_INPUT_STREAM) {
        QueueEnd(m.req, m.ev.audioOffset);
      } else {
        QueueEvent(m.req, std::move(m.ev));
      }
    });
    // A chunk goes once all its frames have played, e.g. 4410 bytes at a 2-byte block is 2205
    // frames, so a chunk at frame 1000 stays until 3205 frames have played.
    while (!chunks.empty() && chunks.front().frame + chunks.front().bytes.size() / sink->Format().BlockAlign() <= played)
      chunks.pop_front();
    // Wakes the throttle wait and Run's CanStart check as playback advances.
    cv.notify_all();
  }

  void AddMark(const std::shared_ptr<Request>& r, std::uint64_t frame, Event ev) {
    if (r->purged) return;
    // File output has no clock, so its events go out at once.
    if (r->output->IsFile()) {
      if (ev.id == SPEI_END_INPUT_STREAM) QueueEnd(r, ev.audioOffset);
      else QueueEvent(r, std::move(ev));
      return;
    }
    // Keep frame order (a mark never goes before one already queued).
    if (!marks.empty()) frame = std::max(frame, marks.back().frame);
    // lastMark lets Synthesize pad the stream so its end never precedes this mark.
    r->lastMark = std::max(r->lastMark, frame);
    marks.push_back({frame, r, std::move(ev)});
    ReleaseLocked();
  }

  bool TimelineIdle() const {
    // Idle means no mark is waiting and the device has played everything written, or there is no
    // device.
    return marks.empty() && (!sink || sink->PlayedFrames() >= sink->WrittenFrames());
  }

  bool CanStart(const Request& r) const {
    // A file request starts only when the timeline is idle. A device request starts at once if the
    // open sink already has its format; otherwise it waits for idle, because Run then replaces the
    // sink.
    if (r.output->IsFile()) return TimelineIdle();
    return (sink && sink->Format() == r.format) || TimelineIdle();
  }

  void Run();
  void Synthesize(const std::shared_ptr<Request>& r);
  std::unique_ptr<audio::IAudioSink> TakeSinkLocked() {
    // Marks and chunks belong to this sink's timeline, so they go with it; callers detach the
    // clock listener after releasing mu.
    marks.clear();
    chunks.clear();
    return std::move(sink);
  }
  void Purge(std::unique_lock<std::mutex>& lock);
  // The synthesis thread is done with r; mu held. Done in the section that queues r's end, so that
  // whoever hears of the end finds the voice idle (its device can go at once).
  void LeaveLocked(const std::shared_ptr<Request>& r) {
    if (current == r) current.reset();
    cv.notify_all();
  }
  void InstallSink(std::unique_ptr<audio::IAudioSink> s) {
    audio::ReleaseOnClock(*s, weak_from_this());
    sink = std::move(s);
  }
};

void Voice::Impl::Run() {
  std::unique_lock lock(mu);
  for (;;) {
    // The predicate is checked again on each notify, and ReleaseLocked sends those as the clock
    // advances.
    cv.wait(lock, [&] { return quit || (!queued.empty() && CanStart(*queued.front())); });
    if (quit) return;
    auto r = queued.front();
    queued.pop_front();
    current = r;
    // Closing the old device and opening the new one happen with mu released, so other calls are
    // not blocked meanwhile.
    if (!r->output->IsFile() && (!sink || !(sink->Format() == r->format))) {
      std::unique_ptr<audio::IAudioSink> old = TakeSinkLocked();
      lock.unlock();
      if (old) old->SetClockListener(nullptr);
      old.reset();
      HRESULT hr = S_OK;
      std::unique_ptr<audio::IAudioSink> s = audio::OpenDefaultSink(r->format, &hr);
      lock.lock();
      // If the device fails to open, sink stays empty and Synthesize takes the silent path.
      if (s) InstallSink(std::move(s));
    }
    lock.unlock();
    Synthesize(r);
    lock.lock();
  }
}

void Voice::Impl::Synthesize(const std::shared_ptr<Request>& r) {
  const bool file = r->output->IsFile();
  auto* stream = file ? static_cast<WaveFileStream*>(r->output.get()) : nullptr;
  const std::uint32_t block = r->format.BlockAlign();
  // The converter maps engine-rate samples to the request's format, and all frame and offset
  // positions are mapped with it.
  audio::PcmConverter conv(engine->SampleRate(), r->format);
  conv.SetGains(r->volume / 100.0f, r->volume / 100.0f);
  std::vector<std::uint8_t> bytes;
  std::uint64_t inSample = 0;  // engine samples of the whole stream so far
  bool ok = true;

  {
    std::lock_guard lock(mu);
    // A request purged before it began only leaves; Purge queues its end.
    if (r->purged) return LeaveLocked(r);
    if (!file) {
      if (!sink) {
        // No device: the request still starts and ends, silently.
        Event s;
        s.streamNumber = r->stream;
        QueueEvent(r, s);
        QueueEnd(r, 0);
        return LeaveLocked(r);
      }
      // The stream begins at the sink's current write position; for files frameBase stays 0.
      r->frameBase = sink->WrittenFrames();
    }
    Event s;
    s.id = SPEI_START_INPUT_STREAM;
    s.streamNumber = r->stream;
    AddMark(r, r->frameBase, s);
  }

  // Writes converted bytes to the output; false when the request was purged or failed.
  auto put = [&](std::unique_lock<std::mutex>& lock) -> bool {
    if (r->purged) return false;
    if (bytes.empty()) return true;
    std::size_t frames = bytes.size() / block;
    if (file) {
      // The file write runs without mu.
      lock.unlock();
      HRESULT hr = stream->WriteSamples(bytes.data(), bytes.size());
      lock.lock();
      if (audio::Failed(hr)) {
        // Nothing after a refused write may follow it into the file as if it fitted.
        r->refused = hr;
        ok = false;
        return false;
      }
    } else if (sink) {
      // While a skip waits for a sentence, converted audio is not played; lowering frameBase by
      // its frames keeps frameOf pointing at where later audio really lands.
      if (r->discard == 0) {
        sink->Write(bytes.data(), bytes.size());
        // Each write is kept as a chunk so Skip can rewrite the unplayed part.
        chunks.push_back({sink->WrittenFrames() - frames, bytes});
      } else {
        r->frameBase -= frames;  // dropped by a skip: later marks move up
      }
    }
    // written also counts discarded frames, which the lowered frameBase offsets.
    r->written += frames;
    bytes.clear();
    return true;
  };

  auto throttle = [&](std::unique_lock<std::mutex>& lock) {
    if (file || !sink) return;
    // e.g. at 22050 Hz the lead is 441000 frames: synthesis pauses while that much is written but
    // unplayed, and a purge, quit or a lost sink also ends the wait.
    const std::uint64_t lead = std::uint64_t(r->format.rate) * kMaxLeadMs / 1000;
    cv.wait(lock, [&] {
      return quit || r->purged || !sink || sink->WrittenFrames() - sink->PlayedFrames() < lead;
    });
  };

  // frameOf places an engine sample on the sink timeline; offsetOf gives its byte offset in the
  // stream, e.g. a sample that maps to frame 100 at block 2 has offset 200.
  auto frameOf = [&](std::uint64_t engineSample) { return r->frameBase + conv.MapPosition(engineSample); };
  auto offsetOf = [&](std::uint64_t engineSample) { return conv.MapPosition(engineSample) * block; };

  for (const Piece& p : r->pieces) {
    if (!ok) break;
    if (p.kind == Piece::kBookmark) {
      std::unique_lock lock(mu);
      Event e;
      e.id = SPEI_TTS_BOOKMARK;
      e.streamNumber = r->stream;
      e.position = p.position;
      e.bookmark = p.mark;
      // bookmarkNumber is the mark's leading number as read by atol, 0 when it starts with no
      // digits.
      e.bookmarkNumber = std::atol(p.mark.c_str());
      e.audioOffset = offsetOf(inSample);
      // Bookmarks inside a stretch being skipped are dropped.
      if (r->discard == 0) AddMark(r, frameOf(inSample), e);
      continue;
    }
    if (p.kind == Piece::kSilence) {
      // The callback writes what has been converted and may block in throttle; ok takes
      // ConvertSilence's result.
      ok = audio::ConvertSilence(conv, p.ms, engine->SampleRate(), inSample, bytes, [&] {
        std::unique_lock lock(mu);
        const bool go = put(lock);
        throttle(lock);
        return go;
      });
      continue;
    }
    // Engine mark samples count from the start of this piece, so pieceBase turns them into stream
    // samples.
    const std::uint64_t pieceBase = inSample;
    HRESULT hr = engine->Synthesize(
        p.utf8, r->params,
        [&](const std::int16_t* samples, std::size_t n, const std::vector<EngineMark>& ms) -> bool {
          std::unique_lock lock(mu);
          // Returning false asks the engine to stop.
          if (r->purged || quit) return false;
          for (const EngineMark& m : ms) {
            // Marks past the text or of zero length are dropped, and the last byte is clamped,
            // e.g. offset 8 and length 5 in 10 bytes covers bytes 8 to 9.
            if (m.offset >= p.utf8.size() || m.length == 0) continue;
            const std::size_t last = std::min(m.offset + m.length, p.utf8.size()) - 1;
            Event e;
            e.id = m.kind == EngineMark::kWord ? SPEI_WORD_BOUNDARY : SPEI_SENTENCE_BOUNDARY;
            e.streamNumber = r->stream;
            // byteFrom and byteTo map UTF-8 bytes back to input positions, so the length runs from
            // the first byte's start to the last byte's end.
            e.position = p.byteFrom[m.offset];
            e.length = p.byteTo[last] - e.position;
            const std::uint64_t at = pieceBase + m.sample;
            if (m.kind == EngineMark::kSentence && r->discard > 0) {
              // A skip waits for this sentence: drop what came before it.
              if (--r->discard == 0) {
                // before is how many of this buffer's samples precede the sentence, e.g. a buffer
                // starting at sample 1000 with the sentence at 1300 loses 300. frameBase is then
                // set so that the sentence's frame is the sink's current write position.
                const std::uint64_t before = std::min<std::uint64_t>(n, at > inSample ? at - inSample : 0);
                inSample += before;
                samples += before;
                n -= before;
                r->frameBase = sink ? sink->WrittenFrames() - conv.MapPosition(inSample) : r->frameBase;
              }
            }
            e.audioOffset = offsetOf(at);
            if (r->discard == 0) AddMark(r, frameOf(at), std::move(e));
          }
          // Conversion runs without mu.
          lock.unlock();
          conv.Process(samples, n, false, bytes);
          lock.lock();
          inSample += n;
          if (!put(lock)) return false;
          throttle(lock);
          return !r->purged && !quit;
        });
    // Any engine result other than S_OK stops the remaining pieces, but the request's end is still
    // queued.
    if (hr != S_OK) ok = false;
  }

  std::unique_lock lock(mu);
  // The converter's tail is flushed only for a request that ran through.
  if (!r->purged && ok) {
    lock.unlock();
    conv.Process(nullptr, 0, true, bytes);
    lock.lock();
    // A mark may sit a few frames past the converter's last output: the end must not come before it.
    if (!file && r->discard == 0 && r->lastMark > r->frameBase + r->written + bytes.size() / block)
      bytes.resize(bytes.size() + (r->lastMark - r->frameBase - r->written) * block - bytes.size() % block, 0);
    put(lock);
  }
  // The file is finished even for a purged or failed request.
  if (file) {
    lock.unlock();
    stream->Finish();
    lock.lock();
  }
  if (r->purged) return LeaveLocked(r);  // the purge queued its end
  Event e;
  e.id = SPEI_END_INPUT_STREAM;
  e.streamNumber = r->stream;
  // The offset is the stream's size in bytes, e.g. 22050 frames at block 2 is 44100.
  e.audioOffset = r->written * block;
  AddMark(r, r->frameBase + r->written, e);
  LeaveLocked(r);
}

void Voice::Impl::Purge(std::unique_lock<std::mutex>& lock) {
  // Collects each request that could still produce events: queued ones, those with pending marks,
  // the current one and any unfinished. They are sorted by stream so their ends go out in stream
  // order.
  std::vector<std::shared_ptr<Request>> purged;
  for (auto& r : queued) purged.push_back(r);
  queued.clear();
  for (auto& m : marks)
    if (std::find(purged.begin(), purged.end(), m.req) == purged.end()) purged.push_back(m.req);
  if (current && std::find(purged.begin(), purged.end(), current) == purged.end()) purged.push_back(current);
  for (auto& r : unfinished)
    if (std::find(purged.begin(), purged.end(), r) == purged.end()) purged.push_back(r);
  std::sort(purged.begin(), purged.end(), [](auto& a, auto& b) { return a->stream < b->stream; });
  for (auto& r : purged) r->purged = true;
  marks.clear();
  chunks.clear();
  // The device stops, and the pending marks and chunks are discarded with it.
  if (sink) sink->Stop();
  // Undelivered start and word events of the purged streams go.
  std::erase_if(events, [&](const Event& e) {
    if (e.id != SPEI_START_INPUT_STREAM && e.id != SPEI_WORD_BOUNDARY) return false;
    for (auto& r : purged)
      if (r->stream == e.streamNumber) return true;
    return false;
  });
  cv.notify_all();
  // Let the synthesis thread leave the purged request, so a purged file is finished and no
  // longer written when the purge returns.
  std::shared_ptr<Request> cur = current;
  if (cur)
    cv.wait_for(lock, std::chrono::milliseconds(kPurgeWaitMs), [&] { return current != cur; });
  // Ends go out after the wait, and QueueEnd skips any that are already queued; the offset is what
  // the stream wrote before the purge.
  for (auto& r : purged) QueueEnd(r, r->written * r->format.BlockAlign());
}

Voice::Voice(std::shared_ptr<IEngine> engine) : impl_(std::make_shared<Impl>()) {
  impl_->engine = engine ? std::move(engine) : DefaultEngine();
  // The thread gets a raw Impl pointer; the destructor joins it while impl_ still lives.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

Voice::~Voice() {
  std::unique_ptr<audio::IAudioSink> sink;
  {
    std::unique_lock lock(impl_->mu);
    impl_->target = nullptr;
    // Marking requests purged makes Synthesize and its throttle stop; no end events are queued for
    // them.
    for (auto& r : impl_->queued) r->purged = true;
    for (auto& r : impl_->unfinished) r->purged = true;
    impl_->queued.clear();
    impl_->quit = true;
    if (impl_->sink) impl_->sink->Stop();
    impl_->cv.notify_all();
  }
  // Joined outside mu, because Run needs mu to see quit.
  impl_->thread.join();
  {
    std::lock_guard lock(impl_->mu);
    // The sink is taken only after the thread is gone, and its listener is detached outside mu.
    sink = impl_->TakeSinkLocked();
    impl_->unfinished.clear();
  }
  if (sink) sink->SetClockListener(nullptr);
}

// Speak combines the two masks with AND for each later request.
HRESULT Voice::SetInterest(std::uint64_t eventInterest, std::uint64_t queuedInterest) {
  std::lock_guard lock(impl_->mu);
  impl_->eventInterest = eventInterest;
  impl_->queuedInterest = queuedInterest;
  return S_OK;
}

HRESULT Voice::SetRate(long rate) {
  // Only -10 to 10 is accepted; the rate applies to requests queued afterwards.
  if (rate < -10 || rate > 10) return E_INVALIDARG;
  std::lock_guard lock(impl_->mu);
  impl_->rate = rate;
  return S_OK;
}

long Voice::GetRate() const {
  std::lock_guard lock(impl_->mu);
  return impl_->rate;
}

HRESULT Voice::SetVolume(int volume) {
  if (volume < 0 || volume > 100) return E_INVALIDARG;
  std::lock_guard lock(impl_->mu);
  impl_->volume = volume;
  return S_OK;
}

HRESULT Voice::SetVoice(std::string_view tokenId) {
  VoiceToken t;
  HRESULT hr = FindVoiceToken(tokenId, &t);
  if (audio::Failed(hr)) return hr;
  std::lock_guard lock(impl_->mu);
  impl_->tokenId = t.id;
  impl_->engineVoice = t.engineVoice;
  return S_OK;
}

// Until a voice is set, this reports the first enumerated token, or an empty string when there is
// none.
std::string Voice::GetVoice() const {
  {
    std::lock_guard lock(impl_->mu);
    if (!impl_->tokenId.empty()) return impl_->tokenId;
  }
  auto tokens = EnumVoiceTokens();
  return tokens.empty() ? std::string() : tokens.front().id;
}

HRESULT Voice::SetNotifyTarget(QObject* target, std::function<void()> notify) {
  std::lock_guard lock(impl_->mu);
  impl_->target = target;
  // Without a target the notify function is dropped.
  impl_->notify = target ? std::move(notify) : nullptr;
  return S_OK;
}

HRESULT Voice::SetOutput(std::shared_ptr<Output> output, bool) {
  std::lock_guard lock(impl_->mu);
  // With a null output, Speak creates a default audio output for each request.
  impl_->output = std::move(output);
  return S_OK;
}

std::shared_ptr<Output> Voice::GetOutputStream() const {
  std::lock_guard lock(impl_->mu);
  return impl_->output;
}

bool Voice::ReleaseDevice() {
  std::unique_ptr<audio::IAudioSink> sink;
  {
    std::lock_guard lock(impl_->mu);
    // Refused while anything is queued, being synthesised or still to play; otherwise the sink
    // closes, and Run reopens one for the next device request.
    if (!impl_->queued.empty() || impl_->current || !impl_->TimelineIdle()) return false;
    sink = impl_->TakeSinkLocked();
  }
  if (sink) sink->SetClockListener(nullptr);
  return true;
}

HRESULT Voice::Speak(std::u16string_view text, std::uint32_t flags, std::uint32_t* streamNumber) {
  constexpr std::uint32_t known = SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_XML | SPF_IS_NOT_XML;
  // Unknown flags, or both XML flags at once, are rejected.
  if ((flags & ~known) || ((flags & SPF_IS_XML) && (flags & SPF_IS_NOT_XML))) return E_INVALIDARG;
  auto r = std::make_shared<Request>();
  if (!text.empty()) {
    // Text is parsed before locking; empty text only purges when asked and reports stream 0.
    HRESULT hr = ParseSpeechText(text, (flags & SPF_IS_XML) != 0, &r->pieces);
    if (audio::Failed(hr)) return hr;
  }
  std::unique_lock lock(impl_->mu);
  if (flags & SPF_PURGEBEFORESPEAK) impl_->Purge(lock);
  if (text.empty()) {
    if (streamNumber) *streamNumber = 0;
    return S_OK;
  }
  if (impl_->engineVoice.empty()) {
    // The first voice until one is chosen.
    lock.unlock();
    auto tokens = EnumVoiceTokens();
    lock.lock();
    // Enumeration ran unlocked, so the check is repeated in case SetVoice ran meanwhile.
    if (impl_->engineVoice.empty() && !tokens.empty()) {
      impl_->tokenId = tokens.front().id;
      impl_->engineVoice = tokens.front().engineVoice;
    }
  }
  r->stream = impl_->nextStream++;
  r->params.voice = impl_->engineVoice;
  r->params.rate = impl_->rate;
  r->volume = impl_->volume;
  r->output = impl_->output;
  if (!r->output) {
    auto a = std::shared_ptr<AudioOutput>(AudioOutput::Create(nullptr));
    if (!a) {
      HRESULT hr = S_OK;
      // Create runs once more with hr only to learn why it failed; with no failure code,
      // SPERR_NO_DRIVER is returned.
      AudioOutput::Create(&hr);
      return audio::Failed(hr) ? hr : SPERR_NO_DRIVER;
    }
    r->output = a;
  }
  // The format is taken when the request is queued, so a later SetFormat affects only later
  // requests.
  r->format = r->output->Format();
  r->target = impl_->target;
  r->notify = impl_->notify;
  r->interest = impl_->eventInterest & impl_->queuedInterest;
  impl_->status.lastStreamQueued = r->stream;
  impl_->unfinished.insert(r);
  impl_->queued.push_back(r);
  impl_->cv.notify_all();
  if (streamNumber) *streamNumber = r->stream;
  if (!(flags & SPF_ASYNC)) {
    // A synchronous call waits for the end to be queued, which for a device is when playback
    // reaches it, and returns the refused write's result.
    impl_->cv.wait(lock, [&] { return r->endQueued; });
    return r->refused;
  }
  return S_OK;
}

HRESULT Voice::Skip(std::string_view type, long items, long* skipped) {
  if (skipped) *skipped = 0;
  std::string t(type);
  for (auto& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Only sentence skips are supported; e.g. items 2 seeks the second sentence mark past the played
  // position in the playing stream, or that stream's end if it comes first.
  if (t != "sentence") return E_INVALIDARG;
  if (items <= 0) return S_OK;
  std::unique_lock lock(impl_->mu);
  Impl& d = *impl_;
  if (!d.sink) return S_OK;
  // The stream that is playing: the one of the first unreleased mark.
  if (d.marks.empty()) return S_OK;
  std::shared_ptr<Request> r = d.marks.front().req;
  if (!r->started) return S_OK;
  const std::uint32_t block = d.sink->Format().BlockAlign();
  const std::uint64_t played = d.sink->PlayedFrames();
  // The n-th sentence start ahead, or the stream's end.
  std::uint64_t target = 0;
  long found = 0;
  bool atEnd = false, haveTarget = false;
  for (auto& m : d.marks) {
    if (m.req != r) continue;
    if (m.ev.id == SPEI_SENTENCE_BOUNDARY && m.frame > played && ++found == items) {
      target = m.frame;
      haveTarget = true;
      break;
    }
    if (m.ev.id == SPEI_END_INPUT_STREAM) {
      target = m.frame;
      atEnd = haveTarget = true;
      break;
    }
  }
  // When the sought sentence is not synthesised yet, the skip jumps to the end of what is written,
  // and discard makes Synthesize drop that many more sentences.
  const bool stillMaking = d.current == r && !atEnd && found < items;
  if (!haveTarget && !stillMaking) return S_OK;
  if (stillMaking) target = d.sink->WrittenFrames();
  // Audio from the target on is written again right after what has played.
  std::vector<std::uint8_t> rest;
  for (auto& c : d.chunks) {
    const std::uint64_t end = c.frame + c.bytes.size() / block;
    if (end <= target) continue;
    const std::uint64_t from = std::max(c.frame, target);
    rest.insert(rest.end(), c.bytes.begin() + std::ptrdiff_t((from - c.frame) * block), c.bytes.end());
  }
  // Playback stops and the kept audio is written again at the sink's write position.
  d.sink->Stop();
  const std::uint64_t now = d.sink->WrittenFrames();
  d.chunks.clear();
  if (!rest.empty()) {
    d.sink->Write(rest.data(), rest.size());
    d.chunks.push_back({now, std::move(rest)});
  }
  std::deque<Mark> kept;
  // Marks move onto the new timeline, e.g. with target 5000 and now 8000 a mark at 6000 moves to
  // 9000; earlier marks of the skipped stream are dropped, and other earlier marks move to now.
  for (auto& m : d.marks) {
    if (m.frame < target) {
      if (m.req == r && m.ev.id != SPEI_END_INPUT_STREAM) continue;  // skipped over
      m.frame = now;
    } else {
      m.frame = m.frame - target + now;
    }
    kept.push_back(std::move(m));
  }
  d.marks = std::move(kept);
  // Each unfinished request's frameBase shifts by the same amount, so its later marks line up.
  for (auto& q : d.unfinished) q->frameBase = q->frameBase + now - target;
  if (stillMaking) r->discard = std::uint64_t(items - found);
  if (skipped) *skipped = stillMaking ? items : found;
  d.ReleaseLocked();
  return S_OK;
}

HRESULT Voice::GetEvents(std::uint32_t count, std::vector<Event>* out) {
  out->clear();
  std::lock_guard lock(impl_->mu);
  // Moves up to count events in arrival order; S_FALSE means fewer were available.
  while (out->size() < count && !impl_->events.empty()) {
    out->push_back(std::move(impl_->events.front()));
    impl_->events.pop_front();
  }
  return out->size() == count ? S_OK : S_FALSE;
}

HRESULT Voice::GetStatus(Status* out) const {
  std::lock_guard lock(impl_->mu);
  *out = impl_->status;
  // The voice reads as speaking while any request still lacks its end event.
  out->runningState = impl_->unfinished.empty() ? SPRS_DONE : SPRS_IS_SPEAKING;
  return S_OK;
}

std::uint32_t Voice::WaitForSpeakComplete(std::uint32_t timeoutMs) {
  std::unique_lock lock(impl_->mu);
  // Waits until every request's end is queued, or returns WAIT_TIMEOUT when the time runs out.
  return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return impl_->unfinished.empty(); })
             ? WAIT_OBJECT_0
             : WAIT_TIMEOUT;
}

}  // namespace plat::speech5
