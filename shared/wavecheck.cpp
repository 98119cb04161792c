#include "wavecheck.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lasterror.h"
#include "wavelimits.h"

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Reads n bytes at pos: 0, ERROR_HANDLE_EOF when fewer are there, or the read's error.
std::uint32_t ReadAt(int fd, void* buf, std::size_t n, std::uint64_t pos) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return ErrnoToWin32(errno);
    if (r == 0) return ERROR_HANDLE_EOF;
    p += r;
    n -= static_cast<std::size_t>(r);
    pos += static_cast<std::uint64_t>(r);
  }
  return 0;
}

// Finds the chunk called id among the chunks from pos to the file's end (its payload's start and
// size). The chunks are walked to the file's end, not to the RIFF size's: that size is cut to 32
// bits in a file longer than a header can describe. A walk without it is cut when a chunk or the
// RIFF size passes the file's end, else damaged.
std::uint32_t FindChunk(int fd, std::uint64_t pos, std::uint64_t fileSize, bool riffCut, const char* id,
                        std::uint64_t* payload, std::uint32_t* size) {
  unsigned char head[8];
  while (pos + 8 <= fileSize) {
    if (const std::uint32_t e = ReadAt(fd, head, 8, pos)) return e;
    const std::uint32_t n = Le32(head + 4);
    if (std::memcmp(head, id, 4) == 0) {
      *payload = pos + 8;
      *size = n;
      return 0;
    }
    pos += 8 + static_cast<std::uint64_t>(n) + (n & 1u);
  }
  return riffCut || pos > fileSize ? ERROR_SOUND_HEADER_CUT : ERROR_SOUND_HEADER_DAMAGED;
}

}  // namespace

std::uint32_t ReadWaveLayout(int fd, std::uint64_t fileSize, WaveLayout* header) {
  *header = WaveLayout{};
  unsigned char riff[12] = {};
  if (fileSize < 12) {
    // A wave that ends before its header says what it is.
    const std::size_t n = static_cast<std::size_t>(fileSize < 4 ? fileSize : 4);
    if (n > 0 && ReadAt(fd, riff, n, 0) == 0 && std::memcmp(riff, "RIFF", n) == 0) return ERROR_SOUND_HEADER_CUT;
    return ERROR_BAD_FORMAT;
  }
  if (const std::uint32_t e = ReadAt(fd, riff, 12, 0)) return e;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return ERROR_BAD_FORMAT;
  const bool cut = 8 + static_cast<std::uint64_t>(Le32(riff + 4)) > fileSize;

  std::uint64_t fmtAt = 0;
  std::uint32_t fmtSize = 0;
  if (const std::uint32_t e = FindChunk(fd, 12, fileSize, cut, "fmt ", &fmtAt, &fmtSize)) return e;
  if (fmtAt + fmtSize > fileSize) return ERROR_SOUND_HEADER_CUT;
  if (fmtSize < 16) return ERROR_SOUND_HEADER_DAMAGED;
  unsigned char fmt[16];
  if (const std::uint32_t e = ReadAt(fd, fmt, 16, fmtAt)) return e == ERROR_HANDLE_EOF ? ERROR_SOUND_HEADER_CUT : e;
  header->formatTag = Le16(fmt);
  header->channels = Le16(fmt + 2);
  header->rate = static_cast<int>(Le32(fmt + 4) & 0x7FFFFFFF);
  header->bits = Le16(fmt + 14);
  const std::uint64_t afterFmt = fmtAt + fmtSize + (fmtSize & 1u);
  if (const std::uint32_t e = FindChunk(fd, afterFmt, fileSize, cut, "data", &header->dataAt, &header->dataSize))
    return e;
  // A file longer than its header can describe would be read only in its first part, without a
  // word; whatever its kind of samples.
  if (WaveTailTooLong(fileSize - header->dataAt)) return ERROR_ARITHMETIC_OVERFLOW;
  if (header->formatTag != 1) return ERROR_UNSUPPORTED_WAVE_KIND;
  if (header->channels == 0 || header->rate == 0 || header->bits == 0) return ERROR_SOUND_HEADER_DAMAGED;
  // A frame size at odds with the samples leaves no telling where frames start.
  if (!PcmBlockAlignFits(header->channels, header->bits, Le16(fmt + 12))) return ERROR_SOUND_HEADER_DAMAGED;
  return 0;
}

bool IsWaveHeaderFault(std::uint32_t code) {
  return code == ERROR_SOUND_HEADER_CUT || code == ERROR_SOUND_HEADER_DAMAGED || code == ERROR_ARITHMETIC_OVERFLOW;
}
