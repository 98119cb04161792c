#include "fake_speech4.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace plat::speech4::fake {

std::vector<FakeCall> FakeEngine::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

HRESULT FakeEngine::Synthesize(const std::string& voice, std::string_view text, double stretch,
                               const AudioFn& fn) {
  {
    std::lock_guard lock(mu_);
    calls_.push_back({voice, std::string(text), stretch});
  }
  const int delay = delay_ >= 0 ? delay_.load() : o_.delayPerWordMs;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::uint64_t sample = 0;
  std::size_t i = 0;
  std::vector<std::int16_t> buf;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    const std::size_t voiced = std::size_t(std::lround(double(o_.samplesPerChar) * double(i - start) * stretch));
    buf.assign(voiced, o_.amplitude);
    buf.insert(buf.end(), o_.gapSamples, 0);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!fn(buf.data(), buf.size(), {WordMark{start, sample}})) return S_FALSE;
    sample += buf.size();
  }
  return S_OK;
}

std::shared_ptr<FakeEngine> Install(FakeEngineOptions options) {
  auto e = std::make_shared<FakeEngine>(std::move(options));
  SetEngineFactory([e] { return e; });
  return e;
}

void Uninstall() { SetEngineFactory(nullptr); }

}  // namespace plat::speech4::fake
