/*
 * Records each synthesis call, then has the shared fake word speaker turn the text into blocks of
 * samples; Install and Uninstall swap it in and out as the default engine factory.
 */
#include "fake_speech4.h"

#include <cmath>

namespace plat::speech4::fake {

HRESULT FakeEngine::Synthesize(const std::string& voice, std::string_view text, double stretch,
                               const AudioFn& fn) {
  Record({voice, std::string(text), stretch});
  return audio::fake::SpeakWords(
      text, o_.amplitude, o_.gapSamples, DelayPerWordMs(o_.delayPerWordMs),
      [&](std::size_t start, std::size_t end) {
        // A word's length in samples is samplesPerChar times its bytes times stretch, rounded: 100
        // × 5 bytes × 1.5 = 750.
        return std::size_t(std::lround(double(o_.samplesPerChar) * double(end - start) * stretch));
      },
      [&](const std::int16_t* samples, std::size_t n, std::size_t start, std::size_t, std::uint64_t sample) {
        // Each word's audio carries one mark: its byte offset and its first sample.
        return fn(samples, n, {WordMark{start, sample}});
      });
}

std::shared_ptr<FakeEngine> Install(FakeEngineOptions options) {
  return audio::fake::InstallEngine<FakeEngine>(std::move(options), SetEngineFactory);
}

void Uninstall() { SetEngineFactory(nullptr); }

}  // namespace plat::speech4::fake
