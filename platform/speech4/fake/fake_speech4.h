#pragma once
// A deterministic engine for tests: every word is a block of samples.
#include "fake_engine.h"
#include "speech4_engine.h"

namespace plat::speech4::fake {

struct FakeEngineOptions {
  std::uint32_t samplesPerChar = 100;  // per byte of a word, at 100% speed
  std::uint32_t gapSamples = 50;
  std::int16_t amplitude = 8000;
  int delayPerWordMs = 0;
  std::vector<EngineVoice> voices = {
      {"fake1", {0x11111111, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}}, GENDER_MALE, TTSAGE_ADULT, "Plain", 8000},
      {"fake2", {0x22222222, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}}, GENDER_FEMALE, TTSAGE_ADULT, "Plain", 16000},
      // A mode that cannot speak any word: the voice lists leave it out.
      {"fake3", {0x33333333, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8}}, GENDER_MALE, TTSAGE_ADULT, "Plain", 16000, 0},
  };
};

struct FakeCall {
  std::string voice, text;
  double stretch = 1.0;
};

// Words are split at blanks; each word is samplesPerChar * bytes * stretch samples of amplitude,
// then gapSamples zeros; handed over one word at a time.
class FakeEngine : public IEngine, public audio::fake::FakeEngineLog<FakeCall> {
 public:
  explicit FakeEngine(FakeEngineOptions o = {}) : o_(std::move(o)) {}
  HRESULT Init() override { return InitResult(); }
  std::vector<EngineVoice> Voices() override { return o_.voices; }
  HRESULT Synthesize(const std::string& voice, std::string_view text, double stretch,
                     const AudioFn& fn) override;

 private:
  FakeEngineOptions o_;
};

std::shared_ptr<FakeEngine> Install(FakeEngineOptions options = {});
void Uninstall();

}  // namespace plat::speech4::fake
