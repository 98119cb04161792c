#include "wavewriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

#include "lasterror.h"
#include "translatedformat.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

// Writes all bytes at the offset; false with the last error set when the file takes fewer.
// `written` (when given) gets the bytes that did reach the file.
bool WriteAllAt(int fd, const unsigned char* bytes, std::size_t size, off_t offset,
                std::size_t* written = nullptr) {
  if (written) *written = 0;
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
    if (written) *written += static_cast<std::size_t>(n);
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
  Flush();
  m_header.dataSize = static_cast<std::uint32_t>(m_dataWritten);
  m_header.riffSize = static_cast<std::uint32_t>(m_dataWritten + 36);
  WriteHeader();
  if (m_tailLeft) {
    // What a failed write left behind the counted data is no part of the file.
    if (::ftruncate(m_fd, static_cast<off_t>(kWaveHeaderSize + m_dataWritten)) == 0)
      m_tailLeft = false;
    else
      SetLastErrorFromErrno(errno);
  }
}

bool CWaveWriter::Flush() {
  if (m_buffer.empty()) return true;
  // Data always goes right behind the counted bytes. Of a failed write, the whole frames that
  // reached the file are kept and counted; the rest is dropped (and cut off when the header is
  // finished), so the header's sizes match the data.
  std::size_t written = 0;
  const bool ok = WriteAllAt(m_fd, m_buffer.data(), m_buffer.size(),
                             static_cast<off_t>(kWaveHeaderSize + m_dataWritten), &written);
  if (!ok) {
    const std::size_t frame = m_header.blockAlign > 0 ? m_header.blockAlign : 1;
    written -= written % frame;
    m_tailLeft = true;
  }
  m_dataWritten += written;
  m_buffer.clear();
  return ok;
}

unsigned char* CWaveWriter::Reserve(std::size_t size) {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!WaveDataSizeFits(m_dataWritten + m_buffer.size() + size)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return nullptr;
  }
  if (m_buffer.size() + size > kBufferBytes && !Flush()) return nullptr;
  if (m_buffer.capacity() < kBufferBytes) m_buffer.reserve(kBufferBytes);
  const std::size_t at = m_buffer.size();
  m_buffer.resize(at + size);
  return m_buffer.data() + at;
}

void CWaveWriter::Write(const unsigned char* buffer, int count) {
  if (m_header.bitsPerSample != 8) {
    SetLastError(ERROR_INVALID_TARGET_HANDLE);
    return;
  }
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, static_cast<int>(kBufferBytes));
    unsigned char* to = Reserve(static_cast<std::size_t>(n));
    if (!to) return;
    std::memcpy(to, buffer + done, static_cast<std::size_t>(n));
    done += n;
  }
}

void CWaveWriter::Write(const std::int16_t* buffer, int count) {
  const int bytesPerSample = m_header.bitsPerSample == 8 ? 1 : 2;
  const int step = static_cast<int>(kBufferBytes) / bytesPerSample;
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, step);
    unsigned char* to = Reserve(static_cast<std::size_t>(n) * bytesPerSample);
    if (!to) return;
    const std::int16_t* from = buffer + done;
    if (bytesPerSample == 1) {
      for (int i = 0; i < n; ++i) to[i] = static_cast<unsigned char>((from[i] >> 8) + 128);
    } else if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, from, static_cast<std::size_t>(n) * 2);
    } else {
      for (int i = 0; i < n; ++i) StoreLe16(to + 2 * i, static_cast<std::uint16_t>(from[i]));
    }
    done += n;
  }
}
