#pragma once
// What both speech layers do the same way on Linux, whatever shape their own interface gives
// it: the check that the default output exists, the wave file that speech is written into from
// the synthesis thread, silence fed through the converter, and marks released as the output's
// clock reaches them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audioout.h"

namespace plat::audio {

// True when the default output can play format; *hr (when given) gets QueryFormat's result.
bool DefaultOutputPlays(const PcmFormat& format, HRESULT* hr);

// A wave file that speech is written into. Thread-safe: the caller's thread names and closes it
// while the synthesis thread writes.
class SpeechWaveFile {
 public:
  // Makes (or truncates) the file now, so that a bad name or a symbolic link at it fails here.
  // The name is kept even then: WriteAs tries it again.
  HRESULT Create(const std::string& path, const PcmFormat& format);
  // Appends; E_FAIL once closed.
  HRESULT Write(const void* data, std::size_t bytes);
  // Appends audio in format: a file that is closed or still holds no audio is made again in
  // that format first, so the first write settles it and a closed file starts anew.
  // E_FAIL when no name was given.
  HRESULT WriteAs(const PcmFormat& format, const void* data, std::size_t bytes);
  // Brings the header up to date; S_OK when closed.
  HRESULT Finish();
  HRESULT Close();
  std::string Path() const;
  PcmFormat Format() const;
  std::uint64_t DataBytes() const;
  // S_OK, or the result of the first write the file refused since Create (a full disk, sound
  // past what a wave file can hold): the file holds only what came before it.
  HRESULT WriteResult() const;

 private:
  HRESULT Note(HRESULT hr);

  mutable std::mutex mu_;
  std::string path_;
  WaveFileWriter writer_;
  HRESULT refused_ = S_OK;
};

// Feeds ms of silence at the engine's rate through conv in blocks, counting the engine samples
// in inSample; after each block put hands the bytes on and says whether to go on. False when put
// stopped it.
template <class Put>
bool ConvertSilence(PcmConverter& conv, std::uint32_t ms, std::uint32_t engineRate, std::uint64_t& inSample,
                    std::vector<std::uint8_t>& bytes, Put put) {
  std::uint64_t n = std::uint64_t(ms) * engineRate / 1000;
  const std::vector<std::int16_t> zeros(std::size_t(std::min<std::uint64_t>(n, 4096)), 0);
  while (n > 0) {
    const std::size_t k = std::size_t(std::min<std::uint64_t>(n, zeros.size()));
    conv.Process(zeros.data(), k, false, bytes);
    inSample += k;
    n -= k;
    if (!put()) return false;
  }
  return true;
}

// Takes off the front of marks (kept in frame order) each mark whose frame the clock has
// reached, and hands it to release, oldest first.
template <class Mark, class Release>
void ReleaseReached(std::deque<Mark>& marks, std::uint64_t played, Release release) {
  while (!marks.empty() && marks.front().frame <= played) {
    Mark m = std::move(marks.front());
    marks.pop_front();
    release(std::move(m));
  }
}

// Lets sink's clock call owner->ReleaseLocked() under owner->mu for as long as owner lives.
template <class Owner>
void ReleaseOnClock(IAudioSink& sink, std::weak_ptr<Owner> owner) {
  sink.SetClockListener([owner = std::move(owner)] {
    if (auto self = owner.lock()) {
      std::lock_guard lock(self->mu);
      self->ReleaseLocked();
    }
  });
}

}  // namespace plat::audio
