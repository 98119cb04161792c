#pragma once
// Writes an uncompressed PCM wave file (8 or 16 bits per sample) from 16-bit samples. Problems
// are reported through the thread's last error, as with the reader.
#include <cstdint>
#include <string>
#include <vector>

#include "waveheader.h"

class CWaveWriter {
 public:
  // Creates (or truncates) the file and writes a provisional header. On failure the last error
  // is set and the object is unusable.
  CWaveWriter(const std::string& fileName, int sampleRate, int bits, int channels);
  // Completes the header and closes the file.
  ~CWaveWriter();
  CWaveWriter(const CWaveWriter&) = delete;
  CWaveWriter& operator=(const CWaveWriter&) = delete;

  // Bytes of an 8-bit file.
  void Write(const unsigned char* buffer, int count);
  // Samples (channels interleaved); narrowed to bytes for an 8-bit file.
  void Write(const std::int16_t* buffer, int count);

  void WriteHeader();
  // Puts the final sizes into the header and writes it.
  void FinishHeader();

 private:
  bool WriteDataBytes(const unsigned char* bytes, std::size_t size);

  int m_fd = -1;
  WaveHeader m_header{};
  std::uint64_t m_dataWritten = 0;
  std::vector<unsigned char> m_buffer;
};
