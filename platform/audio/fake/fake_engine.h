#pragma once
// What both speech layers' fake engines share: how words become samples, and what they keep for
// a test (the calls made, the result Init gives, and a delay per word that makes synthesis slow
// enough to stop halfway).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "audioout.h"
#include "snapshot.h"

namespace plat::audio::fake {

// Space, tab and line breaks split words.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// How a fake engine speaks: each word of text (split at blanks) is voiced(start, end) samples of
// amplitude, then gapSamples zeros, handed over after delayMs as hand(samples, n, start, end,
// sample), where sample counts from the start of text. S_FALSE once hand returns false.
template <class Voiced, class Hand>
HRESULT SpeakWords(std::string_view text, std::int16_t amplitude, std::uint32_t gapSamples, int delayMs,
                   Voiced voiced, Hand hand) {
  std::uint64_t sample = 0;
  std::vector<std::int16_t> buf;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    buf.assign(voiced(start, i), amplitude);
    buf.insert(buf.end(), gapSamples, 0);
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    if (!hand(buf.data(), buf.size(), start, i, sample)) return S_FALSE;
    sample += buf.size();
  }
  return S_OK;
}

// Makes a new Engine the one its layer speaks with by default (set is the layer's
// SetEngineFactory) and returns it for the test to steer.
template <class Engine, class Options, class SetFactory>
std::shared_ptr<Engine> InstallEngine(Options options, SetFactory set) {
  auto engine = std::make_shared<Engine>(std::move(options));
  set([engine] { return engine; });
  return engine;
}

template <class Call>
class FakeEngineLog {
 public:
  Snapshot<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  void FailInit(HRESULT hr) { init_ = hr; }
  // Overrides the options' delay until set again.
  void SetDelayPerWordMs(int ms) { delay_ = ms; }

 protected:
  HRESULT InitResult() const { return init_; }
  void Record(Call call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  int DelayPerWordMs(int fromOptions) const { return delay_ >= 0 ? delay_.load() : fromOptions; }

 private:
  std::atomic<HRESULT> init_{0};
  std::atomic<int> delay_{-1};
  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

}  // namespace plat::audio::fake
