#include "wavereader.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <vector>

#include "lasterror.h"
#include "wavelimits.h"

#include <cstdint>

CWaveReader::CWaveReader(const std::string& fileName) {
  errno = 0;
  m_file = std::fopen(fileName.c_str(), "rb");
  if (!m_file) {
    SetLastErrorFromErrno(errno);
    return;
  }
  // Callers read a few thousand samples at a time: the file is read in larger pieces.
  m_buffer = std::make_unique<char[]>(kReadBuffer);
  std::setvbuf(m_file, m_buffer.get(), _IOFBF, kReadBuffer);
  struct stat st {};
  if (::fstat(::fileno(m_file), &st) == 0) m_fileSize = st.st_size;
  if (ReadHeaders() != 0 || m_header.formatTag != kWaveFormatPcm ||
      (m_header.bitsPerSample != 8 && m_header.bitsPerSample != 16) || m_header.channels == 0 ||
      m_header.sampleRate == 0 || m_header.sampleRate > INT32_MAX ||
      !PcmBlockAlignFits(m_header.channels, m_header.bitsPerSample, m_header.blockAlign)) {
    // Other sample sizes would be handed out as garbage and written back under a false header;
    // no channel, or a rate that reads back as zero or negative, is no sound at all; a frame
    // size at odds with the samples leaves no telling where frames start.
    Close();
    SetLastError(ERROR_INVALID_TARGET_HANDLE);
    return;
  }
  const off_t dataStart = ::ftello(m_file);
  if (dataStart >= 0 && m_fileSize > dataStart) m_dataBytesThere = static_cast<std::uint64_t>(m_fileSize - dataStart);
  if (WaveTailTooLong(m_dataBytesThere)) {
    // More than its header can describe: reading by it would hand out only part of the sound.
    Close();
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return;
  }
  m_dataRead = 0;
}

std::uint64_t CWaveReader::GetDataSize() const {
  return m_file ? std::min<std::uint64_t>(m_header.dataSize, m_dataBytesThere) : 0;
}

CWaveReader::~CWaveReader() { Close(); }

void CWaveReader::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

int CWaveReader::GetSampleRate() const { return static_cast<int>(m_header.sampleRate); }
int CWaveReader::GetBits() const { return m_header.bitsPerSample; }
int CWaveReader::GetChannels() const { return m_header.channels; }

bool CWaveReader::ReadExact(void* buffer, std::size_t size) {
  return std::fread(buffer, 1, size, m_file) == size;
}

bool CWaveReader::Skip(std::uint32_t size) {
  // The size comes from the file: it must stay inside what is really there.
  long pos = std::ftell(m_file);
  if (pos < 0 || static_cast<std::int64_t>(pos) + size > m_fileSize) return false;
  return std::fseek(m_file, static_cast<long>(size), SEEK_CUR) == 0;
}

void CWaveReader::SkipPadByte(std::uint32_t chunkSize) {
  // Chunks of odd size are followed by a zero byte; a chunk label never starts with one, so a
  // writer that left the byte out is read as well.
  if ((chunkSize & 1) == 0) return;
  int c = std::fgetc(m_file);
  if (c != 0 && c != EOF) std::ungetc(c, m_file);
}

int CWaveReader::ReadHeaders() {
  m_header = WaveHeader{};
  if (!m_file) return 1;
  unsigned char riff[12];
  if (!ReadExact(riff, sizeof riff)) return 1;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return 1;
  std::memcpy(m_header.riffTag, riff, 4);
  m_header.riffSize = LoadLe32(riff + 4);
  std::memcpy(m_header.waveTag, riff + 8, 4);

  for (;;) {
    char label[4];
    if (!ReadExact(label, 4)) return 1;
    for (char c : label)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7A) return 1;
    unsigned char sizeBytes[4];
    if (!ReadExact(sizeBytes, 4)) return 1;
    std::uint32_t size = LoadLe32(sizeBytes);
    if (std::memcmp(label, "fmt ", 4) == 0) {
      std::memcpy(m_header.fmtId, label, 4);
      m_header.fmtSize = size;
      unsigned char fmt[16] = {};
      std::uint32_t take = std::min<std::uint32_t>(size, 16);
      if (!ReadExact(fmt, take)) return 1;
      m_header.formatTag = LoadLe16(fmt);
      m_header.channels = LoadLe16(fmt + 2);
      m_header.sampleRate = LoadLe32(fmt + 4);
      m_header.byteRate = LoadLe32(fmt + 8);
      m_header.blockAlign = LoadLe16(fmt + 12);
      m_header.bitsPerSample = LoadLe16(fmt + 14);
      if (size > 16 && !Skip(size - 16)) return 1;
      SkipPadByte(size);
    } else if (std::memcmp(label, "data", 4) == 0) {
      std::memcpy(m_header.dataId, label, 4);
      m_header.dataSize = size;
      break;
    } else {
      if (!Skip(size)) return 1;
      SkipPadByte(size);
    }
  }
  return std::memcmp(m_header.fmtId, "fmt ", 4) == 0 && std::memcmp(m_header.dataId, "data", 4) == 0
             ? 0
             : 1;
}

std::size_t CWaveReader::ReadData(unsigned char* buffer, std::size_t count) {
  std::uint64_t left = m_header.dataSize > m_dataRead ? m_header.dataSize - m_dataRead : 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
  if (count == 0) return 0;
  errno = 0;
  std::size_t got = std::fread(buffer, 1, count, m_file);
  m_dataRead += got;
  if (got < count && std::ferror(m_file)) {
    // A failed read ends the data: loops that wait for the end stop instead of spinning.
    m_readFailed = true;
    SetLastError(errno != 0 ? ErrnoToWin32(errno) : ERROR_READ_FAULT);
  }
  return got;
}

int CWaveReader::Read(unsigned char* buffer, int maxCount) {
  if (!m_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (m_header.bitsPerSample != 8) {
    SetLastError(ERROR_INVALID_TARGET_HANDLE);
    return -1;
  }
  if (maxCount <= 0) return 0;
  return static_cast<int>(ReadData(buffer, static_cast<std::size_t>(maxCount)));
}

int CWaveReader::Read(std::int16_t* buffer, int maxCount) {
  if (!m_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (maxCount <= 0) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(buffer);
  if (m_header.bitsPerSample == 8) {
    // Read into the back half of the buffer so that widening front to back never overtakes.
    unsigned char* src = bytes + static_cast<std::size_t>(maxCount);
    int got = static_cast<int>(ReadData(src, static_cast<std::size_t>(maxCount)));
    for (int i = 0; i < got; ++i)
      buffer[i] = static_cast<std::int16_t>((static_cast<int>(src[i]) - 128) * 256);
    return got;
  }
  std::size_t got = ReadData(bytes, static_cast<std::size_t>(maxCount) * 2);
  std::size_t samples = got / 2;
  // The file's little-endian samples already are the buffer's on a little-endian machine.
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < samples; ++i)
      buffer[i] = static_cast<std::int16_t>(LoadLe16(bytes + 2 * i));
  }
  return static_cast<int>(samples);
}

int CWaveReader::IsEof() const {
  if (!m_file || m_readFailed) return 1;
  return m_dataRead >= m_header.dataSize || std::feof(m_file) ? 1 : 0;
}

void CWaveReader::Rewind() {
  if (!m_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return;
  }
  std::clearerr(m_file);
  m_readFailed = false;
  if (std::fseek(m_file, 0, SEEK_SET) != 0 || ReadHeaders() != 0)
    SetLastError(ERROR_INVALID_TARGET_HANDLE);
  m_dataRead = 0;
}
