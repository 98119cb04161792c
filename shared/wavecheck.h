#pragma once
// The one check of a wave file's header that every road to an audio tag's file takes: reading
// plays it, Insert Tags accepts it, a build copies it. Each says the fault the check finds.
#include <cstdint>

struct WaveLayout {
  std::uint16_t formatTag = 0;  // 1 for integer PCM
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::uint64_t dataAt = 0;    // where the samples start
  std::uint32_t dataSize = 0;  // the data chunk's size as the header gives it (it may pass the file's end)
};

// Reads the RIFF/WAVE header of an open regular file of fileSize bytes: the "fmt " chunk and the
// "data" chunk after it, every size checked against what is really there. 0 for a PCM wave,
// else the fault (header filled as far as it was read):
//   ERROR_BAD_FORMAT             no RIFF/WAVE file at all
//   ERROR_SOUND_HEADER_CUT       the file ends inside its header
//   ERROR_SOUND_HEADER_DAMAGED   the header describes no sound that can be read
//   ERROR_ARITHMETIC_OVERFLOW    more sound than a header can describe (its sizes were cut to 32 bits)
//   ERROR_UNSUPPORTED_WAVE_KIND  samples of another kind than integer PCM
//   a read error's code
std::uint32_t ReadWaveLayout(int fd, std::uint64_t fileSize, WaveLayout* header);

// Whether a fault is one of the file's header (cut, damaged, longer than it can describe), which
// no reader can get round, rather than the file being of another kind.
bool IsWaveHeaderFault(std::uint32_t code);
