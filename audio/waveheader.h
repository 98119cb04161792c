/*
 * Describes the 44-byte PCM wave header in memory and converts its numbers to and from
 * little-endian bytes. EncodeWaveHeader writes each field at its file offset instead of copying
 * the struct, so neither struct padding nor the machine's byte order reaches the file.
 */
#pragma once
// The canonical 44-byte header of a PCM wave file, as kept in memory by the wave reader and
// written by the wave writer. Every number in the file is little-endian.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "wavelimits.h"

struct WaveHeader {
  char riffTag[4];
  std::uint32_t riffSize;
  char waveTag[4];
  char fmtId[4];
  std::uint32_t fmtSize;
  std::uint16_t formatTag;
  std::uint16_t channels;
  std::uint32_t sampleRate;
  std::uint32_t byteRate;
  std::uint16_t blockAlign;
  std::uint16_t bitsPerSample;
  char dataId[4];
  std::uint32_t dataSize;
};

// 12 bytes of RIFF wrapper, 8 + 16 for the fmt chunk and 8 for the data chunk's label and size.
constexpr std::size_t kWaveHeaderSize = 44;
constexpr std::uint16_t kWaveFormatPcm = 1;

inline std::uint16_t LoadLe16(const unsigned char* p) {
  // The shift promotes to int, and the cast brings the result back to 16 bits.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void StoreLe16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void StoreLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The header's file bytes.
inline std::array<unsigned char, kWaveHeaderSize> EncodeWaveHeader(const WaveHeader& h) {
  // The bytes start zeroed, and each field then fills its own offset.
  std::array<unsigned char, kWaveHeaderSize> b{};
  std::memcpy(&b[0], h.riffTag, 4);
  StoreLe32(&b[4], h.riffSize);
  std::memcpy(&b[8], h.waveTag, 4);
  std::memcpy(&b[12], h.fmtId, 4);
  StoreLe32(&b[16], h.fmtSize);
  StoreLe16(&b[20], h.formatTag);
  StoreLe16(&b[22], h.channels);
  StoreLe32(&b[24], h.sampleRate);
  StoreLe32(&b[28], h.byteRate);
  StoreLe16(&b[32], h.blockAlign);
  StoreLe16(&b[34], h.bitsPerSample);
  std::memcpy(&b[36], h.dataId, 4);
  StoreLe32(&b[40], h.dataSize);
  return b;
}
