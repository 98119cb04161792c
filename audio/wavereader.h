#pragma once
// Reads an uncompressed PCM wave file (8 or 16 bits per sample) and hands out its data as 16-bit
// samples. A file longer than a header can describe is refused (ERROR_ARITHMETIC_OVERFLOW). Problems are reported through the thread's last error: a caller clears it, calls an
// operation and then looks at it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "waveheader.h"

class CWaveReader {
 public:
  // Opens and parses the file; on failure the last error is set and the object is unusable.
  explicit CWaveReader(const std::string& fileName);
  ~CWaveReader();
  CWaveReader(const CWaveReader&) = delete;
  CWaveReader& operator=(const CWaveReader&) = delete;

  int GetSampleRate() const;
  int GetBits() const;
  int GetChannels() const;
  // The data bytes to read: the header's size, or what the file holds of it when that is less.
  std::uint64_t GetDataSize() const;

  // Bytes of an 8-bit file; -1 on any other file.
  int Read(unsigned char* buffer, int maxCount);
  // Samples (channels interleaved, a count of samples, not frames); 8-bit data is widened.
  int Read(std::int16_t* buffer, int maxCount);

  // 1 when the data has been read completely, the file has ended or could not be read further.
  int IsEof() const;
  void Rewind();
  // 0 when the RIFF/WAVE headers up to the data chunk were read, else 1.
  int ReadHeaders();

 private:
  bool ReadExact(void* buffer, std::size_t size);
  bool Skip(std::uint32_t size);
  void SkipPadByte(std::uint32_t chunkSize);
  std::size_t ReadData(unsigned char* buffer, std::size_t count);
  void Close();

  static constexpr std::size_t kReadBuffer = 1 << 16;

  std::FILE* m_file = nullptr;
  std::unique_ptr<char[]> m_buffer;  // the stream's buffer; outlives it
  std::int64_t m_fileSize = 0;
  std::uint64_t m_dataRead = 0;
  std::uint64_t m_dataBytesThere = 0;  // from the data chunk's start to the file's end
  bool m_readFailed = false;
  WaveHeader m_header{};
};
