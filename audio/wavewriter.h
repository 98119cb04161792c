#pragma once
// Writes an uncompressed PCM wave file (8 or 16 bits per sample) from 16-bit samples. Problems
// are reported through the thread's last error, as with the reader. Data is gathered into large
// writes; a failed one is reported by the call that makes it (a later Write or FinishHeader).
// Only whole frames that reached the file are counted, so the finished header describes exactly
// the data in the file. Data past WaveDataLimit is refused (ERROR_ARITHMETIC_OVERFLOW).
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
  // Writes what is gathered, puts the final sizes into the header and writes it.
  void FinishHeader();

 private:
  // Room for `size` more data bytes at the end of the buffer; nullptr with the last error set
  // when the file cannot take them.
  unsigned char* Reserve(std::size_t size);
  bool Flush();

  int m_fd = -1;
  WaveHeader m_header{};
  std::uint64_t m_dataWritten = 0;      // data bytes in the file
  std::vector<unsigned char> m_buffer;  // data bytes that follow them, not yet written
  bool m_tailLeft = false;              // a failed write may have left bytes past the data
};
