/*
 * Implements the fake engine's synthesis: each call is logged first, then the shared SpeakWords
 * helper makes every word's block of samples. Each block goes to fn with a word mark, and the
 * first word of each sentence also gets a sentence mark spanning that sentence.
 */
#include "fake_speech5.h"

#include "speech5.h"

namespace plat::speech5::fake {

namespace {
using audio::fake::IsBlank;

// Counts bytes that are not UTF-8 continuation bytes: "wörld" has 6 bytes and 5 code points.
std::size_t CodePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

HRESULT FakeEngine::Synthesize(std::string_view text, const EngineParams& params, const AudioFn& fn) {
  Record({std::string(text), params});
  bool sentenceStart = true;
  return audio::fake::SpeakWords(
      text, o_.amplitude, o_.gapSamples, DelayPerWordMs(o_.delayPerWordMs),
      [&](std::size_t start, std::size_t end) {
        // With the default 100 samples per code point, "wörld" gives 500 samples.
        return std::size_t(o_.samplesPerChar * CodePoints(text.substr(start, end - start)));
      },
      [&](const std::int16_t* samples, std::size_t n, std::size_t start, std::size_t wordEnd,
          std::uint64_t sample) {
        const std::string_view word = text.substr(start, wordEnd - start);
        std::vector<EngineMark> marks;
        if (sentenceStart) {
          // The sentence runs to the end of the word that closes it.
          std::size_t end = start;
          // The sentence ends at its last non-blank byte before a closing mark: from "Hi there.
          // Yo" at 0 it ends after the period, length 9.
          for (std::size_t j = start; j < text.size(); ++j) {
            if (!IsBlank(text[j])) end = j + 1;
            char c = text[j];
            if ((c == '.' || c == '!' || c == '?') && (j + 1 == text.size() || IsBlank(text[j + 1]))) break;
          }
          marks.push_back({EngineMark::kSentence, start, end - start, sample});
        }
        marks.push_back({EngineMark::kWord, start, word.size(), sample});
        const char last = word.back();
        // A word ending in ".", "!" or "?" makes the next word start a sentence.
        sentenceStart = last == '.' || last == '!' || last == '?';
        return fn(samples, n, marks);
      });
}

std::shared_ptr<FakeEngine> Install(FakeEngineOptions options) {
  return audio::fake::InstallEngine<FakeEngine>(std::move(options), SetEngineFactory);
}

void Uninstall() { SetEngineFactory(nullptr); }

}  // namespace plat::speech5::fake
