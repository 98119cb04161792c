#pragma once
// Plays one PCM wave file on the default wave output and tells its owner once when the sound has
// been played (or stopped). The samples are streamed from the file a few buffers ahead of the
// output, so a long recording costs no more memory than a short one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audioout.h"

class QObject;

class CWavePlayer {
 public:
  // Bytes read from the file per output buffer, and the buffers queued ahead of the output.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  static constexpr int kBuffersAhead = 8;

  CWavePlayer();
  ~CWavePlayer();  // closes; no notice reaches an owner afterwards
  CWavePlayer(const CWavePlayer&) = delete;
  CWavePlayer& operator=(const CWavePlayer&) = delete;

  // Opens the file and checks its chunks. False for a name that is not a regular file, or a file
  // that is not RIFF/WAVE PCM or is shorter than its chunks claim; the player is then empty. A
  // file longer than its header can describe fails with ERROR_ARITHMETIC_OVERFLOW as the last
  // error, so that its owner can say why (WaveLimitContext).
  bool Open(const std::string& path);
  // Starts playing on the default output. onDone runs once on the owner's (UI) thread when the
  // sound has been played, stopped or closed, unless the owner is gone by then. False when
  // nothing is loaded or the output cannot play the format (the player is then closed).
  bool Play(QObject* owner, std::function<void()> onDone);
  // Ends playing at once; the play's done notice follows. 0 when done (or nothing loaded).
  int Stop();
  // Stops, releases the output and the file; the player is empty.
  void Close();

  bool IsOpen() const { return open_; }
  // From a successful Play until its done notice has been delivered.
  bool IsPlaying() const;
  const plat::audio::PcmFormat& Format() const { return format_; }
  std::uint32_t DataSize() const { return dataSize_; }

 private:
  struct Source;
  struct PlayState;
  bool open_ = false;
  plat::audio::PcmFormat format_;
  std::uint64_t dataAt_ = 0;
  std::uint32_t dataSize_ = 0;
  std::shared_ptr<Source> source_;
  std::unique_ptr<plat::audio::WaveOut> out_;
  std::shared_ptr<PlayState> play_;
};
