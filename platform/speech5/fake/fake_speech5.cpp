#include "fake_speech5.h"

#include <chrono>
#include <thread>

#include "speech5.h"

namespace plat::speech5::fake {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::size_t CodePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

std::uint64_t FakeEngine::WordSamples(std::string_view w) const {
  return std::uint64_t(o_.samplesPerChar) * CodePoints(w) + o_.gapSamples;
}

std::vector<FakeCall> FakeEngine::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

HRESULT FakeEngine::Synthesize(std::string_view text, const EngineParams& params, const AudioFn& fn) {
  {
    std::lock_guard lock(mu_);
    calls_.push_back({std::string(text), params});
  }
  const int delay = delay_ >= 0 ? delay_.load() : o_.delayPerWordMs;
  std::uint64_t sample = 0;
  bool sentenceStart = true;
  std::size_t i = 0;
  std::vector<std::int16_t> buf;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    std::string_view word = text.substr(start, i - start);
    std::vector<EngineMark> marks;
    if (sentenceStart) {
      // The sentence runs to the end of the word that closes it.
      std::size_t end = start;
      for (std::size_t j = start; j < text.size(); ++j) {
        if (!IsBlank(text[j])) end = j + 1;
        char c = text[j];
        if ((c == '.' || c == '!' || c == '?') && (j + 1 == text.size() || IsBlank(text[j + 1]))) break;
      }
      marks.push_back({EngineMark::kSentence, start, end - start, sample});
    }
    marks.push_back({EngineMark::kWord, start, word.size(), sample});
    char last = word.back();
    sentenceStart = last == '.' || last == '!' || last == '?';
    const std::uint64_t voiced = std::uint64_t(o_.samplesPerChar) * CodePoints(word);
    buf.assign(voiced, o_.amplitude);
    buf.insert(buf.end(), o_.gapSamples, 0);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!fn(buf.data(), buf.size(), marks)) return S_FALSE;
    sample += buf.size();
  }
  return S_OK;
}

std::shared_ptr<FakeEngine> Install(FakeEngineOptions options) {
  auto engine = std::make_shared<FakeEngine>(std::move(options));
  SetEngineFactory([engine] { return engine; });
  return engine;
}

void Uninstall() { SetEngineFactory(nullptr); }

}  // namespace plat::speech5::fake
