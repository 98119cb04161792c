#include "wavewriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lasterror.h"

namespace {
// Writes all bytes at the offset; false with the last error set when the file takes fewer.
bool WriteAllAt(int fd, const unsigned char* bytes, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, bytes, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}
}  // namespace

CWaveWriter::CWaveWriter(const std::string& fileName, int sampleRate, int bits, int channels) {
  m_dataWritten = 0;
  if (bits != 8 && bits != 16) {
    // Only 8- and 16-bit data can be written from 16-bit samples.
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  m_fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (m_fd < 0) {
    SetLastErrorFromErrno(errno);
    return;
  }
  std::memcpy(m_header.riffTag, "RIFF", 4);
  m_header.riffSize = 0;
  std::memcpy(m_header.waveTag, "WAVE", 4);
  std::memcpy(m_header.fmtId, "fmt ", 4);
  m_header.fmtSize = 16;
  m_header.formatTag = kWaveFormatPcm;
  m_header.channels = static_cast<std::uint16_t>(channels);
  m_header.sampleRate = static_cast<std::uint32_t>(sampleRate);
  m_header.blockAlign = static_cast<std::uint16_t>((bits * channels) / 8);
  m_header.byteRate = static_cast<std::uint32_t>(m_header.blockAlign) * m_header.sampleRate;
  m_header.bitsPerSample = static_cast<std::uint16_t>(bits);
  std::memcpy(m_header.dataId, "data", 4);
  m_header.dataSize = 0;
  WriteHeader();
}

CWaveWriter::~CWaveWriter() {
  if (m_fd < 0) return;
  FinishHeader();
  ::close(m_fd);
}

void CWaveWriter::WriteHeader() {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return;
  }
  auto bytes = EncodeWaveHeader(m_header);
  WriteAllAt(m_fd, bytes.data(), bytes.size(), 0);
}

void CWaveWriter::FinishHeader() {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return;
  }
  m_header.dataSize = static_cast<std::uint32_t>(m_dataWritten);
  m_header.riffSize = static_cast<std::uint32_t>(m_dataWritten + 36);
  WriteHeader();
}

bool CWaveWriter::WriteDataBytes(const unsigned char* bytes, std::size_t size) {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!WaveDataSizeFits(m_dataWritten + size)) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  // Data always goes right behind the counted bytes, so the remains of a short write are
  // overwritten by the next one and the header's sizes match the data.
  if (!WriteAllAt(m_fd, bytes, size, static_cast<off_t>(kWaveHeaderSize + m_dataWritten)))
    return false;
  m_dataWritten += size;
  return true;
}

void CWaveWriter::Write(const unsigned char* buffer, int count) {
  if (m_header.bitsPerSample != 8) {
    SetLastError(ERROR_INVALID_TARGET_HANDLE);
    return;
  }
  if (count < 1) return;
  WriteDataBytes(buffer, static_cast<std::size_t>(count));
}

void CWaveWriter::Write(const std::int16_t* buffer, int count) {
  if (count < 1) return;
  if (m_header.bitsPerSample == 8) {
    m_buffer.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      m_buffer[i] = static_cast<unsigned char>((buffer[i] >> 8) + 128);
    WriteDataBytes(m_buffer.data(), m_buffer.size());
    return;
  }
  m_buffer.resize(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i)
    StoreLe16(&m_buffer[2 * static_cast<std::size_t>(i)], static_cast<std::uint16_t>(buffer[i]));
  WriteDataBytes(m_buffer.data(), m_buffer.size());
}
