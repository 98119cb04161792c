/*
 * Drives espeak-ng in synchronous mode as an engine: it is started on first use under a mutex,
 * lists its voices with their language names, and speaks one request at a time. Synthesize fixes
 * the voice, speed and volume, then espeak_Synth calls the static Callback with each block of
 * audio and its events. Callback finds the request through current_, turns espeak's 1-based
 * character positions into byte offsets and its millisecond positions into samples, and hands both
 * to the caller's fn. A false from fn makes Callback ask espeak to abort, and Synthesize then
 * returns S_FALSE.
 */
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "speech5_engine.h"
#include "speech5.h"

namespace plat::speech5 {
namespace {

class Espeak : public IEngine {
 public:
  HRESULT Init() override {
    std::lock_guard lock(mu_);
    return InitLocked();
  }

  std::vector<EngineVoice> Voices() override {
    std::lock_guard lock(mu_);
    std::vector<EngineVoice> out;
    if (audio::Failed(InitLocked())) return out;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (; list && *list; ++list) {
      const espeak_VOICE* v = *list;
      EngineVoice ev;
      ev.identifier = v->identifier ? v->identifier : "";
      ev.name = v->name ? v->name : ev.identifier;
      ev.gender = v->gender;
      ev.age = v->age;
      // languages: a priority byte, a zero-terminated name, ... and a final zero.
      for (const char* p = v->languages; p && *p;) {
        // Skips the priority byte; an empty name is not kept, but the loop still steps past it.
        const char* name = p + 1;
        if (*name) ev.languages.emplace_back(name);
        p = name + std::strlen(name) + 1;
      }
      if (!ev.identifier.empty()) out.push_back(std::move(ev));
    }
    return out;
  }

  std::uint32_t SampleRate() const override { return rate_ > 0 ? std::uint32_t(rate_) : 22050u; }

  HRESULT Synthesize(std::string_view utf8, const EngineParams& params, const AudioFn& fn) override {
    std::lock_guard lock(mu_);
    HRESULT hr = InitLocked();
    if (audio::Failed(hr)) return hr;
    // No voice named: the engine's English one.
    const std::string want = params.voice.empty() ? "en" : params.voice;
    // The voice is changed only when it differs from the last one set; on failure voice_ keeps the
    // old name.
    if (want != voice_) {
      if (espeak_SetVoiceByName(want.c_str()) != EE_OK && espeak_SetVoiceByFile(want.c_str()) != EE_OK)
        return SPERR_NOT_FOUND;
      voice_ = want;
    }
    // Each 10 steps of rate are a factor 3 in speed.
    const long wpm = std::lround(espeakRATE_NORMAL * std::pow(3.0, std::clamp(params.rate, -10L, 10L) / 10.0));
    espeak_SetParameter(espeakRATE, int(std::clamp(wpm, long(espeakRATE_MINIMUM), long(espeakRATE_MAXIMUM))), 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);

    Context ctx;
    ctx.fn = &fn;
    ctx.text = utf8;
    ctx.rate = SampleRate();
    // Character index -> byte offset.
    for (std::size_t i = 0; i < utf8.size(); ++i)
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ctx.charStart.push_back(i);
    ctx.charStart.push_back(utf8.size());
    // A copy with its terminating zero, which the size passed to espeak_Synth includes.
    std::string text(utf8);
    espeak_SetSynthCallback(&Callback);
    current_ = &ctx;
    espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                    espeakCHARS_UTF8, nullptr, &ctx);
    current_ = nullptr;
    if (err != EE_OK) return SPERR_TTS_ENGINE_EXCEPTION;
    return ctx.stopped ? S_FALSE : S_OK;
  }

 private:
  struct Context {
    const AudioFn* fn = nullptr;
    std::string_view text;
    std::vector<std::size_t> charStart;
    std::uint32_t rate = 22050;
    std::uint64_t samples = 0;
    bool stopped = false;
  };

  static int Callback(short* wav, int n, espeak_EVENT* events) {
    // Calls are serialised, so the request being spoken is the one in current_.
    Context* c = current_;
    if (!c) return 0;
    if (c->stopped) return 1;
    std::vector<EngineMark> marks;
    for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
      if (e->type != espeakEVENT_WORD && e->type != espeakEVENT_SENTENCE) continue;
      EngineMark m;
      m.kind = e->type == espeakEVENT_WORD ? EngineMark::kWord : EngineMark::kSentence;
      // text_position is 1-based; an index past the text is clamped to the entry for its end.
      const std::size_t from = c->charStart[std::min<std::size_t>(e->text_position > 0 ? e->text_position - 1 : 0, c->charStart.size() - 1)];
      std::size_t to = c->text.size();
      if (m.kind == EngineMark::kWord) {
        // A word ends length characters after its start, at least one: "aö" at position 1 with
        // length 2 gives bytes 0 to 3.
        const std::size_t last = std::size_t(std::max(e->text_position - 1, 0) + std::max(e->length, 1));
        to = c->charStart[std::min(last, c->charStart.size() - 1)];
      }
      m.offset = from;
      m.length = to > from ? to - from : 0;
      // audio_position is in milliseconds: 500 ms at 22050 Hz is sample 11025.
      m.sample = std::uint64_t(e->audio_position) * c->rate / 1000;
      marks.push_back(m);
    }
    // Nothing to hand over, so espeak carries on without fn being called.
    if (n <= 0 && marks.empty()) return 0;
    if (!(*c->fn)(reinterpret_cast<const std::int16_t*>(wav), n > 0 ? std::size_t(n) : 0, marks)) {
      c->stopped = true;
      // A return of 1 asks espeak to abort, and any later callback of the same run returns 1 as
      // well.
      return 1;
    }
    c->samples += std::uint64_t(std::max(n, 0));
    return 0;
  }

  HRESULT InitLocked() {
    if (rate_ == 0) {
      // Tried only once: a failure is kept as -1, so later calls return SPERR_UNINITIALIZED
      // without retrying.
      rate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 300, nullptr, espeakINITIALIZE_DONT_EXIT);
      if (rate_ <= 0) rate_ = -1;
    }
    return rate_ > 0 ? S_OK : SPERR_UNINITIALIZED;
  }

  static inline Context* current_ = nullptr;
  std::mutex mu_;
  int rate_ = 0;
  std::string voice_;
};

}  // namespace

std::shared_ptr<IEngine> EspeakEngine() {
  // One engine object for the whole process, so all requests share mu_ and current_.
  static std::shared_ptr<IEngine> engine = std::make_shared<Espeak>();
  return engine;
}

}  // namespace plat::speech5
