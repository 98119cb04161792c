#pragma once
// A deterministic engine for tests: every word is a block of samples, so positions and lengths
// of the audio are known in advance.
#include "fake_engine.h"
#include "speech5_engine.h"

namespace plat::speech5::fake {

struct FakeEngineOptions {
  std::uint32_t sampleRate = 8000;
  std::uint32_t samplesPerChar = 100;  // per code point of a word
  std::uint32_t gapSamples = 50;       // silence after each word
  std::int16_t amplitude = 8000;       // value of every word sample
  int delayPerWordMs = 0;              // makes synthesis slow, for stop tests
  std::vector<EngineVoice> voices = {
      {"fake/en-us", "Fake English", {"en-us", "en"}, 2, 0},
      {"fake/de", "Fake German", {"de"}, 1, 0},
      {"fake/xx", "Fake Nowhere", {"qqq"}, 1, 0},  // no language id: never listed
      {"fake/fr", "Fake French", {"fr-fr", "fr"}, 2, 0},
  };
};

struct FakeCall {
  std::string text;  // UTF-8 as given
  EngineParams params;
};

// Words are split at blanks (space, tab, line breaks); a sentence ends after a word ending in
// ".", "!" or "?". Each word: samplesPerChar * code points samples of amplitude, then gapSamples
// zeros; audio and marks are handed over one word at a time.
class FakeEngine : public IEngine, public audio::fake::FakeEngineLog<FakeCall> {
 public:
  explicit FakeEngine(FakeEngineOptions options = {}) : o_(std::move(options)) {}
  HRESULT Init() override { return InitResult(); }
  std::vector<EngineVoice> Voices() override { return o_.voices; }
  std::uint32_t SampleRate() const override { return o_.sampleRate; }
  HRESULT Synthesize(std::string_view utf8, const EngineParams& params, const AudioFn& fn) override;

  const FakeEngineOptions& Options() const { return o_; }

 private:
  FakeEngineOptions o_;
};

// Makes voices and token lists use a new FakeEngine (returned) until Uninstall.
std::shared_ptr<FakeEngine> Install(FakeEngineOptions options = {});
void Uninstall();

}  // namespace plat::speech5::fake
