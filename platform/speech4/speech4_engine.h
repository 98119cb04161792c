#pragma once
// What the engine central object needs of a synthesis engine: its voices, and speech of plain
// text as mono 16-bit samples with the byte offset of every word.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "speech4.h"

namespace plat::speech4 {

struct EngineVoice {
  std::string name;   // "kal"
  Guid modeId;
  std::uint16_t gender = GENDER_NEUTRAL;
  std::uint16_t age = TTSAGE_ADULT;
  std::string style = "Plain";
  std::uint32_t sampleRate = 16000;
  std::uint32_t features = TTSFEATURE_ANYWORD;
};

struct WordMark {
  std::size_t offset = 0;    // bytes into the text given
  std::uint64_t sample = 0;  // from the start of this Synthesize call
};

class IEngine {
 public:
  virtual ~IEngine() = default;
  virtual HRESULT Init() = 0;
  virtual std::vector<EngineVoice> Voices() = 0;
  // stretch > 1 speaks slower. fn gets samples and the words that start in or before them, in
  // order; returning false stops (Synthesize then returns S_FALSE). While a piece is being made
  // fn is also called with no samples and no words, only to ask whether to go on, so that a stop
  // is served within a fraction of a second whatever the text.
  using AudioFn = std::function<bool(const std::int16_t* samples, std::size_t n,
                                     const std::vector<WordMark>& words)>;
  virtual HRESULT Synthesize(const std::string& voice, std::string_view text, double stretch,
                             const AudioFn& fn) = 0;
};

// flite with every voice installed, one process-wide instance (calls are serialised).
std::shared_ptr<IEngine> FliteEngine();

}  // namespace plat::speech4
