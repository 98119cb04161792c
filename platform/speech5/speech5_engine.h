#pragma once
// What the voice object needs of a synthesis engine: its voices, and speech of plain UTF-8 text
// as mono 16-bit samples with word and sentence marks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lasterror.h"

namespace plat::speech5 {

struct EngineVoice {
  std::string identifier;              // the engine's own id ("gmw/en-US")
  std::string name;                    // as the engine names it
  std::vector<std::string> languages;  // language tags, the most fitting first ("en-us", "en")
  int gender = 0;                      // 0 unknown, 1 male, 2 female
  int age = 0;                         // years, 0 unknown
};

struct EngineMark {
  enum Kind { kWord, kSentence } kind = kWord;
  std::size_t offset = 0;  // UTF-8 bytes into the text given
  std::size_t length = 0;  // UTF-8 bytes
  std::uint64_t sample = 0;  // counted from the start of this Synthesize call
};

struct EngineParams {
  std::string voice;  // EngineVoice::identifier; empty: the engine's default
  long rate = 0;      // -10..10: each step 10 is a factor 3 in speed
};

class IEngine {
 public:
  virtual ~IEngine() = default;
  // Starts the engine if needed; a failure code when it cannot.
  virtual HRESULT Init() = 0;
  virtual std::vector<EngineVoice> Voices() = 0;
  virtual std::uint32_t SampleRate() const = 0;
  // Gets the samples as they are made, in order, with the marks that point into them or before
  // them; returning false stops the synthesis (Synthesize then returns S_FALSE).
  using AudioFn = std::function<bool(const std::int16_t* samples, std::size_t n,
                                     const std::vector<EngineMark>& marks)>;
  virtual HRESULT Synthesize(std::string_view utf8, const EngineParams& params, const AudioFn& fn) = 0;
};

// espeak-ng, one process-wide instance (calls into it are serialised).
std::shared_ptr<IEngine> EspeakEngine();

}  // namespace plat::speech5
