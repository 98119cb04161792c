#pragma once
// Sound files for the tests, made with libsndfile so that the code under test is not its own
// witness.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

struct Sound {
  SF_INFO info{};
  std::vector<double> samples;  // interleaved, as libsndfile normalises them
  std::vector<int> ints;        // interleaved, full 32-bit scale
};

// Writes frames whose samples come from gen(frame, channel) in -1..1 (or beyond for float).
inline bool WriteSound(const std::string& path, int rate, int channels, int format,
                       std::int64_t frames,
                       const std::function<double(std::int64_t, int)>& gen) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<double> block;
  for (std::int64_t done = 0; done < frames;) {
    std::int64_t n = std::min<std::int64_t>(4096, frames - done);
    block.resize(static_cast<std::size_t>(n * channels));
    for (std::int64_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) block[i * channels + c] = gen(done + i, c);
    sf_writef_double(f, block.data(), n);
    done += n;
  }
  return sf_close(f) == 0;
}

inline std::function<double(std::int64_t, int)> Sine(double hz, int rate, double amp = 0.5) {
  return [=](std::int64_t i, int) { return amp * std::sin(2 * M_PI * hz * i / rate); };
}

inline bool ReadSound(const std::string& path, Sound& out) {
  out = Sound{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &out.info);
  if (!f) return false;
  out.ints.resize(static_cast<std::size_t>(out.info.frames * out.info.channels));
  sf_readf_int(f, out.ints.data(), out.info.frames);
  sf_seek(f, 0, SEEK_SET);
  out.samples.resize(out.ints.size());
  sf_readf_double(f, out.samples.data(), out.info.frames);
  sf_close(f);
  return true;
}

// Frequency of a mono (or the first channel of a) signal from its rising zero crossings, over
// the middle half of the signal so that ramps at either end do not count.
inline double MeasureFrequency(const std::vector<double>& samples, int channels, int rate) {
  std::size_t frames = samples.size() / channels;
  std::size_t from = frames / 4, to = frames * 3 / 4;
  std::int64_t first = -1, last = -1, crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (samples[(i - 1) * channels] < 0 && samples[i * channels] >= 0) {
      if (first < 0) first = static_cast<std::int64_t>(i);
      last = static_cast<std::int64_t>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

}  // namespace fixtures

#include <unistd.h>

#include "audioout.h"
#include "testenv.h"
#include "waveheader.h"

namespace fixtures {
using testenv::FileSizeLimit;
// Lowers the most sound a wave file may hold for the object's life, so tests reach the limit
// without writing gigabytes.
class WaveLimit {
 public:
  explicit WaveLimit(std::uint64_t bytes) : old_(gWaveDataLimit.exchange(bytes)) {}
  ~WaveLimit() { gWaveDataLimit = old_; }
  WaveLimit(const WaveLimit&) = delete;
  WaveLimit& operator=(const WaveLimit&) = delete;

 private:
  std::uint64_t old_;
};

// The same for the wave files the speech layers write speech into.
class SpeechFileLimit {
 public:
  explicit SpeechFileLimit(std::uint64_t bytes) : old_(plat::audio::WaveFileWriter::dataLimit.exchange(bytes)) {}
  ~SpeechFileLimit() { plat::audio::WaveFileWriter::dataLimit = old_; }
  SpeechFileLimit(const SpeechFileLimit&) = delete;
  SpeechFileLimit& operator=(const SpeechFileLimit&) = delete;

 private:
  std::uint64_t old_;
};

// Makes `path`, a wave file, `bytes` long by a hole at its end: no disk space is used.
inline bool Lengthen(const std::string& path, std::uint64_t bytes) {
  return ::truncate(path.c_str(), static_cast<off_t>(bytes)) == 0;
}
}  // namespace fixtures
