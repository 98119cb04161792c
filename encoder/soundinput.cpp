#include "soundinput.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "lasterror.h"

std::atomic<int> SoundInputType{kSoundByHeader};

namespace {

enum class Format { Pcm, Mpeg };

// The open input: PCM in a container or an MPEG stream.
struct Input {
  FILE* file = nullptr;
  Format format = Format::Pcm;
  int channels = 0;
  int rate = 0;
  // PCM
  int bytesPerSample = 0;
  int blockAlign = 0;
  bool bigEndian = false;
  bool unsigned8 = false;   // WAVE's 8-bit samples are offset by 128
  std::uint64_t framesLeft = 0;
  std::vector<unsigned char> raw;
  // MPEG
  hip_t hip = nullptr;
  std::vector<short> left, right;  // decoded, not yet delivered
  std::size_t pending = 0, pos = 0;
  bool eof = false;
};

std::unique_ptr<Input> g_in;
FILE* g_out = nullptr;

void Quiet(const char*, va_list) {}

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

bool ReadAt(FILE* f, std::uint64_t offset, void* buf, std::size_t n) {
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buf, 1, n, f) == n;
}

bool Fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

bool SetPcmShape(Input& in, int channels, long long rate, int bits, int blockAlign) {
  if (channels > 2) return Fail(ERROR_NOT_SUPPORTED);  // the encoder takes mono or stereo
  if (channels < 1 || rate < 1 || rate > 768000 || bits < 1 || bits > 32) return Fail(ERROR_SOUND_HEADER_DAMAGED);
  in.channels = channels;
  in.rate = static_cast<int>(rate);
  in.bytesPerSample = (bits + 7) / 8;
  in.blockAlign = blockAlign;
  // A frame is the channels' samples side by side: a header that says otherwise contradicts
  // itself, and readers part ways over where each frame starts.
  if (in.blockAlign != in.channels * in.bytesPerSample) return Fail(ERROR_SOUND_HEADER_DAMAGED);
  return true;
}

// RIFF/WAVE: walks the chunks (pad bytes included) for "fmt " and "data".
bool OpenWave(Input& in, std::uint64_t fileSize) {
  std::uint64_t pos = 12;
  bool haveFmt = false, haveData = false;
  std::uint64_t dataStart = 0, dataSize = 0;
  while (!(haveFmt && haveData) && pos + 8 <= fileSize) {
    unsigned char head[8];
    if (!ReadAt(in.file, pos, head, 8)) return Fail(ERROR_READ_FAULT);
    const std::uint64_t size = Le32(head + 4);
    const std::uint64_t body = pos + 8;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (body + size > fileSize) return Fail(ERROR_SOUND_HEADER_CUT);
      if (size < 16) return Fail(ERROR_SOUND_HEADER_DAMAGED);
      unsigned char fmt[40] = {};
      if (!ReadAt(in.file, body, fmt, size < 40 ? size : 40)) return Fail(ERROR_READ_FAULT);
      std::uint16_t tag = Le16(fmt);
      if (tag == 0xFFFE) {
        // Extensible: the sub-format GUID must be integer PCM.
        static const unsigned char kPcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA,
                                                   0, 0x38, 0x9B, 0x71};
        if (size < 40) return Fail(ERROR_SOUND_HEADER_DAMAGED);
        if (std::memcmp(fmt + 24, kPcmGuid, 16) != 0) return Fail(ERROR_UNSUPPORTED_WAVE_KIND);
        tag = 1;
      }
      // A sound wave of another kind (float, A-law, ADPCM...) is not damaged: it is refused by what it is.
      if (tag != 1) return Fail(ERROR_UNSUPPORTED_WAVE_KIND);
      const int bits = Le16(fmt + 14);
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return Fail(ERROR_UNSUPPORTED_WAVE_KIND);
      if (!SetPcmShape(in, Le16(fmt + 2), Le32(fmt + 4), bits, Le16(fmt + 12))) return false;
      in.unsigned8 = bits == 8;
      haveFmt = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      dataStart = body;
      // A size beyond the end (or a streaming placeholder) is cut to what is really there.
      dataSize = body + size > fileSize ? fileSize - body : size;
      haveData = true;
    }
    pos = body + size + (size & 1);
  }
  // The chunks ran to the file's end before the format and the sound were both found.
  if (!haveFmt || !haveData) return Fail(ERROR_SOUND_HEADER_CUT);
  // More than a header can describe (its sizes were cut to 32 bits): encoding by them would
  // drop the rest and call the result whole.
  if (fileSize - dataStart > 0xFFFFFFFFull) return Fail(ERROR_ARITHMETIC_OVERFLOW);
  in.framesLeft = dataSize / static_cast<std::uint64_t>(in.blockAlign);
  return fseeko(in.file, static_cast<off_t>(dataStart), SEEK_SET) == 0 || Fail(ERROR_READ_FAULT);
}

// The 80-bit extended float of AIFF's sample rate.
double Extended(const unsigned char* p) {
  const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383 - 63;
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | p[2 + i];
  double v = std::ldexp(static_cast<double>(mantissa), exponent);
  return (p[0] & 0x80) ? -v : v;
}

// AIFF and AIFF-C (uncompressed big-endian "NONE" or little-endian "sowt").
bool OpenAiff(Input& in, std::uint64_t fileSize, bool aifc) {
  std::uint64_t pos = 12;
  bool haveComm = false, haveSound = false;
  std::uint64_t frames = 0, soundStart = 0, soundSize = 0;
  while (!(haveComm && haveSound) && pos + 8 <= fileSize) {
    unsigned char head[8];
    if (!ReadAt(in.file, pos, head, 8)) return Fail(ERROR_READ_FAULT);
    const std::uint64_t size = Be32(head + 4);
    const std::uint64_t body = pos + 8;
    if (std::memcmp(head, "COMM", 4) == 0) {
      if (body + size > fileSize) return Fail(ERROR_SOUND_HEADER_CUT);
      if (size < (aifc ? 22u : 18u)) return Fail(ERROR_SOUND_HEADER_DAMAGED);
      unsigned char c[22];
      if (!ReadAt(in.file, body, c, aifc ? 22 : 18)) return Fail(ERROR_READ_FAULT);
      const double rate = Extended(c + 8);
      if (!std::isfinite(rate)) return Fail(ERROR_SOUND_HEADER_DAMAGED);
      const int bits = static_cast<std::int16_t>(Be16(c + 6));
      const int channels = static_cast<std::int16_t>(Be16(c));
      if (!SetPcmShape(in, channels, std::llround(rate), bits, channels * ((bits + 7) / 8))) return false;
      frames = Be32(c + 2);
      in.bigEndian = true;
      if (aifc) {
        if (std::memcmp(c + 18, "sowt", 4) == 0) in.bigEndian = false;
        else if (std::memcmp(c + 18, "NONE", 4) != 0) return Fail(ERROR_BAD_FORMAT);
      }
      haveComm = true;
    } else if (std::memcmp(head, "SSND", 4) == 0) {
      if (size < 8) return Fail(body + 8 > fileSize ? ERROR_SOUND_HEADER_CUT : ERROR_SOUND_HEADER_DAMAGED);
      unsigned char s[8];
      if (!ReadAt(in.file, body, s, 8)) return Fail(ERROR_READ_FAULT);
      const std::uint64_t offset = Be32(s);
      const std::uint64_t end = body + size > fileSize ? fileSize : body + size;
      soundStart = body + 8 + offset;
      soundSize = soundStart < end ? end - soundStart : 0;
      haveSound = true;
    }
    pos = body + size + (size & 1);
  }
  if (!haveComm || !haveSound) return Fail(ERROR_SOUND_HEADER_CUT);
  const std::uint64_t there = soundSize / static_cast<std::uint64_t>(in.blockAlign);
  in.framesLeft = frames < there ? frames : there;
  return fseeko(in.file, static_cast<off_t>(soundStart), SEEK_SET) == 0 || Fail(ERROR_READ_FAULT);
}

// A name ending in ".raw", in any letter case.
bool NameSaysRaw(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot && std::strchr(dot, '/') == nullptr && strcasecmp(dot, ".raw") == 0;
}

bool OpenRaw(Input& in, std::uint64_t fileSize, std::uint64_t start) {
  SetPcmShape(in, 2, 44100, 16, 4);
  in.framesLeft = (fileSize - start) / 4;
  return fseeko(in.file, static_cast<off_t>(start), SEEK_SET) == 0 || Fail(ERROR_READ_FAULT);
}

// One MPEG audio frame header.
struct MpegHeader {
  int version;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int layer;
  int bitrate;  // kbit/s
  int rate;
  int channels;
  int frameBytes;
  int samples;  // per channel
};

bool ParseMpegHeader(const unsigned char* h, MpegHeader* out) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
  const int rateIndex = h[2] >> 4, freqIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3)
    return false;
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  MpegHeader m{};
  m.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  m.layer = 4 - layerBits;
  m.rate = kRates[m.version == 1 ? 0 : m.version == 2 ? 1 : 2][freqIndex];
  m.bitrate = kBitrates[m.version == 1 ? 0 : 1][m.layer - 1][rateIndex];
  m.channels = (h[3] >> 6) == 3 ? 1 : 2;
  const int br = m.bitrate * 1000;
  if (m.layer == 1) {
    m.frameBytes = (12 * br / m.rate + padding) * 4;
    m.samples = 384;
  } else if (m.layer == 2 || m.version == 1) {
    m.frameBytes = 144 * br / m.rate + padding;
    m.samples = 1152;
  } else {
    m.frameBytes = 72 * br / m.rate + padding;
    m.samples = 576;
  }
  *out = m;
  return m.frameBytes > 4;
}

// Skips an ID3v2 tag and finds the first frame header that the next header confirms (or that
// ends exactly at the end of the file).
bool OpenMpeg(Input& in, std::uint64_t fileSize) {
  std::uint64_t start = 0;
  unsigned char id3[10];
  if (fileSize >= 10 && ReadAt(in.file, 0, id3, 10) && std::memcmp(id3, "ID3", 3) == 0 &&
      !((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80)) {
    start = 10 + (static_cast<std::uint64_t>(id3[6]) << 21 | id3[7] << 14 | id3[8] << 7 | id3[9]);
    if (id3[5] & 0x10) start += 10;  // footer
  }
  // Look for the first frame within the first 256 KiB after the tag.
  const std::uint64_t scanEnd = fileSize < start + 262144 ? fileSize : start + 262144;
  std::vector<unsigned char> buf(scanEnd > start ? scanEnd - start : 0);
  if (buf.empty() || !ReadAt(in.file, start, buf.data(), buf.size())) return Fail(ERROR_BAD_FORMAT);
  std::uint64_t found = UINT64_MAX;
  MpegHeader first{};
  for (std::size_t i = 0; i + 4 <= buf.size(); ++i) {
    MpegHeader h, next;
    if (!ParseMpegHeader(&buf[i], &h)) continue;
    const std::uint64_t after = start + i + static_cast<std::uint64_t>(h.frameBytes);
    bool confirmed = false;
    if (after == fileSize) {
      confirmed = true;
    } else if (after + 4 <= fileSize) {
      unsigned char nh[4];
      confirmed = ReadAt(in.file, after, nh, 4) && ParseMpegHeader(nh, &next) &&
                  next.version == h.version && next.layer == h.layer && next.rate == h.rate;
    }
    if (confirmed) {
      found = start + i;
      first = h;
      break;
    }
  }
  if (found == UINT64_MAX) return Fail(ERROR_BAD_FORMAT);
  in.format = Format::Mpeg;
  in.channels = first.channels;
  in.rate = first.rate;
  // Frames of the first frame's size: exact for constant bit rates, an estimate otherwise.
  in.framesLeft = (fileSize - found) / static_cast<std::uint64_t>(first.frameBytes) *
                  static_cast<std::uint64_t>(first.samples);
  in.hip = hip_decode_init();
  if (!in.hip) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  hip_set_errorf(in.hip, Quiet);
  hip_set_debugf(in.hip, Quiet);
  hip_set_msgf(in.hip, Quiet);
  in.left.assign(4 * kSamplesPerBlock, 0);
  in.right.assign(4 * kSamplesPerBlock, 0);
  return fseeko(in.file, static_cast<off_t>(found), SEEK_SET) == 0 || Fail(ERROR_READ_FAULT);
}

// Decodes until there are samples or the stream ends; false on a decode error.
bool DecodeMore(Input& in) {
  mp3data_struct info{};
  unsigned char chunk[1024];
  for (;;) {
    // First what the decoder still holds, then more of the file.
    int n = hip_decode1_headers(in.hip, chunk, 0, in.left.data(), in.right.data(), &info);
    if (n < 0) return Fail(ERROR_INVALID_DATA);
    if (n > 0) {
      in.pending = static_cast<std::size_t>(n);
      in.pos = 0;
      return true;
    }
    if (in.eof) return true;
    std::size_t got = std::fread(chunk, 1, sizeof(chunk), in.file);
    if (got == 0) {
      if (std::ferror(in.file)) return Fail(ERROR_READ_FAULT);
      in.eof = true;
      continue;
    }
    n = hip_decode1_headers(in.hip, chunk, got, in.left.data(), in.right.data(), &info);
    if (n < 0) return Fail(ERROR_INVALID_DATA);
    if (n > 0) {
      in.pending = static_cast<std::size_t>(n);
      in.pos = 0;
      return true;
    }
  }
}

// Delivers up to one block; each sample goes through put(channel, index, full-range value).
template <typename Put>
int ReadBlock(Put put) {
  if (!g_in) return SetLastError(ERROR_INVALID_HANDLE), -1;
  Input& in = *g_in;
  if (in.format == Format::Mpeg) {
    int done = 0;
    while (done < kSamplesPerBlock) {
      if (in.pos >= in.pending) {
        in.pending = in.pos = 0;
        if (!DecodeMore(in)) return -1;
        if (in.pending == 0) break;
      }
      for (; in.pos < in.pending && done < kSamplesPerBlock; ++in.pos, ++done) {
        const int l = in.left[in.pos] * 65536;
        put(0, done, l);
        put(1, done, in.channels == 2 ? in.right[in.pos] * 65536 : l);
      }
    }
    return done;
  }
  std::uint64_t frames = in.framesLeft < kSamplesPerBlock ? in.framesLeft : kSamplesPerBlock;
  if (frames == 0) return 0;
  in.raw.resize(static_cast<std::size_t>(frames) * in.blockAlign);
  std::size_t got = std::fread(in.raw.data(), 1, in.raw.size(), in.file);
  if (got < in.raw.size() && std::ferror(in.file)) return SetLastError(ERROR_READ_FAULT), -1;
  frames = got / static_cast<std::size_t>(in.blockAlign);
  in.framesLeft = got < in.raw.size() ? 0 : in.framesLeft - frames;
  const int bps = in.bytesPerSample;
  if (bps == 2 && !in.bigEndian) {
    // The common case, without the general byte loop.
    for (std::size_t f = 0; f < frames; ++f) {
      const unsigned char* p = in.raw.data() + f * static_cast<std::size_t>(in.blockAlign);
      for (int ch = 0; ch < in.channels; ++ch, p += 2)
        put(ch, static_cast<int>(f), static_cast<int>(static_cast<std::uint32_t>(p[0] | p[1] << 8) << 16));
    }
    return static_cast<int>(frames);
  }
  for (std::size_t f = 0; f < frames; ++f) {
    const unsigned char* p = in.raw.data() + f * static_cast<std::size_t>(in.blockAlign);
    for (int ch = 0; ch < in.channels; ++ch, p += bps) {
      // Left-justify into 32 bits: the top byte comes first in big-endian data.
      std::uint32_t v = 0;
      for (int b = 0; b < bps; ++b) {
        const unsigned byte = in.bigEndian ? p[b] : p[bps - 1 - b];
        v |= static_cast<std::uint32_t>(byte) << (24 - 8 * b);
      }
      if (in.unsigned8) v ^= 0x80000000u;
      put(ch, static_cast<int>(f), static_cast<int>(v));
    }
  }
  return static_cast<int>(frames);
}

}  // namespace

bool IsSoundContentError(std::uint32_t code) {
  switch (code) {
    case ERROR_SOUND_HEADER_CUT:
    case ERROR_SOUND_HEADER_DAMAGED:
    case ERROR_UNSUPPORTED_WAVE_KIND:
    case ERROR_UNSUPPORTED_TYPE:
    case ERROR_ARITHMETIC_OVERFLOW:
    case ERROR_NOT_SUPPORTED:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_DATA:
    case ERROR_READ_FAULT:
      return true;
    default:
      return false;
  }
}

FILE* init_infile(lame_global_flags* context, const char* path) {
  close_infile();
  if (!context || !path) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  lame_set_errorf(context, Quiet);
  lame_set_debugf(context, Quiet);
  lame_set_msgf(context, Quiet);
  auto in = std::make_unique<Input>();
  // A pipe without a writer would hold the worker in open() where no stop reaches it.
  struct stat st {};
  in->file = plat::files::OpenRegularFileStream(path, &st);
  if (!in->file) return nullptr;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  unsigned char head[12] = {};
  const bool haveHead = size >= 12 && ReadAt(in->file, 0, head, 12);
  if (!haveHead && size >= 4) ReadAt(in->file, 0, head, static_cast<std::size_t>(size));
  const int kind = SoundInputType.load();
  bool ok = false;
  if (kind == kSoundMpegLayer1 || kind == kSoundMpegLayer2 || kind == kSoundMpegLayer3) {
    ok = OpenMpeg(*in, size);
  } else if (kind == kSoundRaw) {
    ok = OpenRaw(*in, size, 0);
  } else if (haveHead && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
    ok = OpenWave(*in, size);
  } else if (haveHead && std::memcmp(head, "FORM", 4) == 0 &&
             (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
    ok = OpenAiff(*in, size, std::memcmp(head + 8, "AIFC", 4) == 0);
  } else if (size < 12 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "FORM", 4) == 0)) {
    // A wave or AIFF file that ends before its header says which it is.
    ok = Fail(ERROR_SOUND_HEADER_CUT);
  } else if (kind == kSoundAiff) {
    ok = Fail(ERROR_BAD_FORMAT);
  } else if (NameSaysRaw(path)) {
    ok = OpenRaw(*in, size, 0);
  } else {
    // Neither the header nor the name says what the bytes are: read as samples, any file (a
    // text named ".wav") would become loud noise reported as a success.
    ok = Fail(ERROR_UNSUPPORTED_TYPE);
  }
  if (!ok) {
    std::uint32_t e = GetLastError();
    if (in->hip) hip_decode_exit(in->hip);
    std::fclose(in->file);
    return SetLastError(e), nullptr;
  }
  lame_set_in_samplerate(context, in->rate);
  lame_set_num_channels(context, in->channels);
  lame_set_num_samples(context, static_cast<unsigned long>(
                                    in->framesLeft > 0xFFFFFFF0u ? 0xFFFFFFF0u : in->framesLeft));
  g_in = std::move(in);
  return g_in->file;
}

FILE* init_outfile(const char* path, int /*decodeOnly*/) {
  close_outfile();
  if (!path) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (std::strcmp(path, "-") == 0) return g_out = stdout;
  // A pipe without a reader would hold the worker in open() where no stop reaches it.
  if (!plat::files::NameTakesAFile(path)) return nullptr;
  g_out = std::fopen(path, "wb+");
  if (!g_out) SetLastErrorFromErrno(errno);
  return g_out;
}

int get_audio(lame_global_flags*, int buffer[2][kSamplesPerBlock]) {
  int n = ReadBlock([&](int ch, int i, int v) { buffer[ch][i] = v; });
  if (n > 0 && g_in->channels == 1) std::memcpy(buffer[1], buffer[0], sizeof(int) * n);
  return n;
}

int get_audio16(lame_global_flags*, short buffer[2][kSamplesPerBlock]) {
  int n = ReadBlock([&](int ch, int i, int v) { buffer[ch][i] = static_cast<short>(v >> 16); });
  if (n > 0 && g_in->channels == 1) std::memcpy(buffer[1], buffer[0], sizeof(short) * n);
  return n;
}

void close_infile() {
  if (!g_in) return;
  if (g_in->hip) hip_decode_exit(g_in->hip);
  std::fclose(g_in->file);
  g_in.reset();
}

bool close_outfile() {
  if (!g_out) return true;
  FILE* out = g_out;
  g_out = nullptr;
  if (out == stdout) return std::fflush(out) == 0 || (SetLastErrorFromErrno(errno), false);
  bool ok = std::fflush(out) == 0 && !std::ferror(out);
  int e = errno;
  // On the disk here, on the encoding thread: the window that puts the file in place then finds
  // nothing left to write, however large the file (a pipe or device has nothing to flush).
  if (ok && ::fsync(fileno(out)) != 0 && errno != EINVAL) {
    ok = false;
    e = errno;
  }
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) SetLastErrorFromErrno(e ? e : EIO);
  return ok;
}
