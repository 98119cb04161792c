#pragma once
// What one wave file can hold: its header counts the bytes of sound in 32 bits. Whoever writes
// a wave refuses sound past that, and whoever reads one refuses a file longer than its header
// can describe, with one message that names the file.
#include <atomic>
#include <cstdint>
#include <string>

// The RIFF size field holds data bytes + 36 in 32 bits: data beyond this cannot be described.
constexpr std::uint64_t kMaxWaveDataBytes = 0xFFFFFFFFull - 36;
// The most data bytes the suite puts into one wave file: kMaxWaveDataBytes, lowered only by
// tests, which cannot write gigabytes. Sound past it fails with ERROR_ARITHMETIC_OVERFLOW.
inline std::atomic<std::uint64_t> gWaveDataLimit{kMaxWaveDataBytes};
inline std::uint64_t WaveDataLimit() { return gWaveDataLimit.load(std::memory_order_relaxed); }
inline bool WaveDataSizeFits(std::uint64_t dataBytes) { return dataBytes <= WaveDataLimit(); }
// Bytes of a file from its data chunk's start on that no header can describe: its sizes would
// have been cut to 32 bits, and reading by them would lose the rest without a word.
inline bool WaveTailTooLong(std::uint64_t bytesFromDataStart) { return bytesFromDataStart > 0xFFFFFFFFull; }

// A PCM header's block align is its channels' samples side by side. One that says otherwise
// contradicts itself: readers would part ways over where each frame starts, so every reader of
// the suite refuses it.
inline bool PcmBlockAlignFits(unsigned channels, unsigned bits, unsigned blockAlign) {
  return blockAlign == channels * ((bits + 7) / 8);
}

// The context of a failure for sound a wave file cannot hold (ERROR_ARITHMETIC_OVERFLOW): names
// the file and the limit.
std::string WaveLimitContext(const std::string& file);
