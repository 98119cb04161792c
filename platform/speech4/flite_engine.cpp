#include <flite/flite.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "speech4_engine.h"

extern "C" {
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
}

namespace plat::speech4 {
namespace {

struct Installed {
  const char* name;
  cst_voice* (*reg)(const char*);
  std::uint16_t gender;
  std::uint32_t rate;
  Guid mode;
};

// Best first, because a language's first listed voice is its default: the 16 kHz voices built
// from recorded speech, then the 16 kHz diphone voice, then the 8 kHz one. Mode ids are fixed so
// that stored settings find the same voice again, whatever the order.
const Installed kVoices[] = {
    {"slt", register_cmu_us_slt, GENDER_FEMALE, 16000,
     {0x6C1A7E23, 0x4F11, 0x4B2C, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x73, 0x6C, 0x74}}},
    {"rms", register_cmu_us_rms, GENDER_MALE, 16000,
     {0x6C1A7E24, 0x4F11, 0x4B2C, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x72, 0x6D, 0x73}}},
    {"awb", register_cmu_us_awb, GENDER_MALE, 16000,
     {0x6C1A7E25, 0x4F11, 0x4B2C, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x61, 0x77, 0x62}}},
    {"kal16", register_cmu_us_kal16, GENDER_MALE, 16000,
     {0x6C1A7E22, 0x4F11, 0x4B2C, {0x9A, 0x51, 0x6B, 0x61, 0x6C, 0x31, 0x36, 0x00}}},
    {"kal", register_cmu_us_kal, GENDER_MALE, 8000,
     {0x6C1A7E21, 0x4F11, 0x4B2C, {0x9A, 0x51, 0x00, 0x00, 0x00, 0x6B, 0x61, 0x6C}}},
};

// Pieces of at most this many bytes are synthesised at a time (cut after a sentence, at a blank
// line, or at a blank).
constexpr std::size_t kMaxChunk = 600;

// A piece whose sounds (segments) pass this, about 20 s of speech, is cut shorter before its
// waveform is made by a voice built from recorded speech (slt, rms, awb): those plan a whole
// piece's waveform in one call that cannot be stopped, and 600 digits said one by one are two
// and a half minutes of speech and seconds of work. Few sentences of plain text come near it.
constexpr std::size_t kMaxStepSegments = 240;
// Shorter than this a piece is made as it is.
constexpr std::size_t kMinChunk = 16;

std::size_t ChunkEnd(std::string_view text, std::size_t from, std::size_t maxChunk = kMaxChunk) {
  std::size_t lastBlank = std::string_view::npos;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    // A blank line ends a paragraph; a single line break inside a sentence does not.
    if (c == '\n' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) return i + 1;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      lastBlank = i;
      if (i > from) {
        const char p = text[i - 1];
        if (p == '.' || p == '!' || p == '?' || p == ';' || p == ':') return i + 1;
      }
    }
    // A run without blanks is cut too: the synthesiser's memory grows much faster than the text.
    if (i - from >= maxChunk) {
      if (lastBlank != std::string_view::npos) return lastBlank + 1;
      while (i > from + 1 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;  // whole characters
      return i;
    }
  }
  return text.size();
}

// One piece being made: asks the caller whether to go on while flite works, and refuses the
// waveform of a piece that came out too long.
struct Step {
  const IEngine::AudioFn* fn = nullptr;
  cst_uttfunc makeWave = nullptr;  // the voice's own waveform stage
  std::size_t maxSegments = 0;     // 0: no limit
  std::size_t segments = 0;
  bool stopped = false;
  bool tooLong = false;

  bool KeepGoing() {
    static const std::vector<WordMark> kNoWords;
    if (!stopped && !(*fn)(nullptr, 0, kNoWords)) stopped = true;
    return !stopped;
  }
};

// Calls into flite are serialised and a piece is made on the calling thread.
thread_local Step* t_step = nullptr;

cst_utterance* MakeWave(cst_utterance* u) {
  Step& step = *t_step;
  step.segments = 0;
  for (cst_item* s = relation_head(utt_relation(u, "Segment")); s; s = item_next(s)) ++step.segments;
  if (step.maxSegments && step.segments > step.maxSegments) {
    step.tooLong = true;
    return nullptr;
  }
  if (!step.KeepGoing()) return nullptr;
  return step.makeWave(u);
}

// Called as the waveform grows; the result is the same whole wave.
int OnWaveGrown(const cst_wave*, int, int, int, cst_audio_streaming_info* info) {
  auto* step = static_cast<Step*>(info->userdata);
  return step->KeepGoing() ? CST_AUDIO_STREAM_CONT : CST_AUDIO_STREAM_STOP;
}

class Flite : public IEngine {
 public:
  HRESULT Init() override {
    std::lock_guard lock(mu_);
    if (!started_) {
      flite_init();
      for (const Installed& v : kVoices) voices_.push_back(v.reg(nullptr));
      started_ = true;
    }
    return S_OK;
  }

  std::vector<EngineVoice> Voices() override {
    std::vector<EngineVoice> out;
    for (std::size_t i = 0; i < std::size(kVoices); ++i) {
      EngineVoice v;
      v.name = kVoices[i].name;
      v.modeId = kVoices[i].mode;
      v.gender = kVoices[i].gender;
      v.sampleRate = kVoices[i].rate;
      out.push_back(v);
    }
    return out;
  }

  HRESULT Synthesize(const std::string& voice, std::string_view text, double stretch,
                     const AudioFn& fn) override {
    Init();
    cst_voice* v = nullptr;
    for (std::size_t i = 0; i < std::size(kVoices); ++i)
      if (voice == kVoices[i].name) v = voices_[i];
    if (!v) return TTSERR_INVALIDMODE;
    std::uint64_t sample = 0;
    std::size_t maxChunk = kMaxChunk;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = ChunkEnd(text, from, maxChunk);
      std::string chunk(text.substr(from, end - from));
      std::vector<WordMark> words;
      std::vector<std::int16_t> samples;
      {
        std::lock_guard lock(mu_);
        feat_set_float(v->features, "duration_stretch", float(stretch));
        Step step;
        step.fn = &fn;
        step.makeWave = val_uttfunc(feat_val(v->features, "wave_synth_func"));
        // The diphone voices (kal) make their waveform as it grows, so a stop reaches them anyway.
        if (chunk.size() > kMinChunk && feat_present(v->features, "cg_db")) step.maxSegments = kMaxStepSegments;
        cst_utterance* u = new_utterance();
        utt_set_input_text(u, chunk.c_str());
        utt_init(u, v);
        // Both on this utterance only; the voice stays as it is.
        if (step.makeWave) feat_set(u->features, "wave_synth_func", uttfunc_val(&MakeWave));
        cst_audio_streaming_info* info = new_audio_streaming_info();
        info->asc = OnWaveGrown;
        info->min_buffsize = 2048;  // samples between two questions
        info->userdata = &step;
        feat_set(u->features, "streaming_info", audio_streaming_info_val(info));
        t_step = &step;
        const bool made = utt_synth(u) != nullptr;
        t_step = nullptr;
        if (step.stopped) {
          delete_utterance(u);
          return S_FALSE;
        }
        if (step.tooLong) {
          delete_utterance(u);
          // A little under the share that fits, so that the next try is likely the last.
          maxChunk = std::max(kMinChunk, chunk.size() * kMaxStepSegments * 9 / 10 / step.segments);
          continue;
        }
        if (!made) {
          delete_utterance(u);
          return E_FAIL;
        }
        cst_wave* w = utt_wave(u);
        const int rate = w ? w->sample_rate : 16000;
        if (w && w->num_channels == 1) samples.assign(w->samples, w->samples + w->num_samples);
        // Each token's first word starts where the segment before it ends.
        std::size_t cursor = 0;
        for (cst_item* t = relation_head(utt_relation(u, "Token")); t; t = item_next(t)) {
          const char* name = item_feat_string(t, "name");
          if (!name || !*name) continue;
          const std::size_t at = chunk.find(name, cursor);
          if (at == std::string::npos) continue;
          cursor = at + std::strlen(name);
          cst_item* word = item_daughter(t);
          float start = 0;
          if (word) start = ffeature_float(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
          words.push_back({from + at, sample + std::uint64_t(std::max(0.0f, start) * float(rate))});
        }
        delete_utterance(u);
      }
      std::sort(words.begin(), words.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
      if (!fn(samples.data(), samples.size(), words)) return S_FALSE;
      sample += samples.size();
      from = end;
      maxChunk = std::min(kMaxChunk, maxChunk * 2);
    }
    return S_OK;
  }

 private:
  std::mutex mu_;
  bool started_ = false;
  std::vector<cst_voice*> voices_;
};

}  // namespace

std::shared_ptr<IEngine> FliteEngine() {
  static std::shared_ptr<IEngine> engine = std::make_shared<Flite>();
  return engine;
}

}  // namespace plat::speech4
