/*
 * Builds test sound files in memory and checks what LAME makes of them. Every writer takes its
 * samples from Sample, a half-scale sine at 440 Hz plus 110 Hz per channel. Samples interleaves
 * those values and writes each one in the byte order it is asked for. Wave and Aiff wrap the
 * sample bytes in RIFF or FORM chunks, filling in each size field after its body is built.
 * DecodeMp3 runs an MP3 stream through LAME's hip decoder, and MatchTones regenerates the same
 * Sample values to compare them with the decoded channels.
 */
#include "soundfixtures.h"

#include <lame/lame.h>

#include <cmath>
#include <cstring>

namespace fixtures {
namespace {

// Appends the low bytes of v, least significant first; bits above 8*bytes are dropped, so a
// negative sample cast to unsigned gives its two's-complement bytes.
void Le(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Be(std::string& s, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sample i of channel ch, scaled to the given bit depth (signed).
std::int64_t Sample(std::uint32_t i, int ch, int bits, int rate) {
  // Half scale keeps the rounded value inside the range: at 16 bits the peak is 0.5*32767, which
  // rounds to 16384.
  double v = 0.5 * std::sin(2 * M_PI * (440.0 + 110.0 * ch) * i / rate);
  return static_cast<std::int64_t>(std::llround(v * static_cast<double>((1LL << (bits - 1)) - 1)));
}

std::string Samples(const Pcm& p, bool bigEndian, bool unsigned8) {
  std::string s;
  // Bytes per sample is bits/8, so the bit depth has to be a multiple of 8.
  const int bytes = p.bits / 8;
  for (std::uint32_t i = 0; i < p.frames; ++i)
    for (int ch = 0; ch < p.channels; ++ch) {
      std::int64_t v = Sample(i, ch, p.bits, p.rate);
      // Only 8-bit samples are shifted by 128 into unsigned form; wider depths stay signed.
      if (p.bits == 8 && unsigned8) v += 128;
      if (bigEndian) Be(s, static_cast<std::uint64_t>(v), bytes);
      else Le(s, static_cast<std::uint64_t>(v), bytes);
    }
  return s;
}

}  // namespace

// The size field counts the body but not the pad byte, so a 3-byte body gives size 3 and 12 bytes
// in all.
std::string Chunk(const char id[4], const std::string& body) {
  std::string s(id, 4);
  Le(s, body.size(), 4);
  s += body;
  if (body.size() & 1) s += '\0';
  return s;
}

std::string Wave(const Pcm& p, const std::string& extraBefore, const std::string& extraAfter,
                 bool extensible, std::uint16_t formatTag) {
  // Bytes per frame: 4 for stereo 16-bit, which makes the byte rate 44100*4 = 176400.
  const int align = p.channels * p.bits / 8;
  std::string fmt;
  Le(fmt, extensible ? 0xFFFE : formatTag, 2);
  Le(fmt, p.channels, 2);
  Le(fmt, p.rate, 4);
  Le(fmt, static_cast<std::uint64_t>(p.rate) * align, 4);
  Le(fmt, align, 2);
  Le(fmt, p.bits, 2);
  if (extensible) {
    // Length of the extended fields that follow: 2 + 4 + 16 = 22 bytes.
    Le(fmt, 22, 2);
    Le(fmt, p.bits, 2);
    Le(fmt, p.channels == 2 ? 3 : 4, 4);
    static const unsigned char kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.append(reinterpret_cast<const char*>(kPcm), 16);
  }
  // Extra chunks are spliced in as given, so callers build them with Chunk; data is written
  // little-endian, with 8-bit samples unsigned.
  std::string body = "WAVE" + Chunk("fmt ", fmt) + extraBefore +
                     Chunk("data", Samples(p, false, true)) + extraAfter;
  std::string s = "RIFF";
  // The RIFF size covers everything after this field, starting with "WAVE".
  Le(s, body.size(), 4);
  return s + body;
}

std::string Aiff(const Pcm& p, const char* compression) {
  std::string comm;
  Be(comm, p.channels, 2);
  Be(comm, p.frames, 4);
  Be(comm, p.bits, 2);
  // 80-bit extended sample rate.
  int exponent = 0;
  double m = std::frexp(static_cast<double>(p.rate), &exponent);
  // frexp gives m in [0.5, 1) with rate = m*2^e, and the 80-bit format keeps an explicit integer
  // bit at the top of a 64-bit mantissa. The mantissa is therefore m*2^64 and the biased exponent
  // is 16383+e-1; for 44100, e is 16, which gives 16398.
  Be(comm, 16383 + exponent - 1, 2);
  Be(comm, static_cast<std::uint64_t>(std::ldexp(m, 64)), 8);
  if (compression) {
    // AIFF-C adds the four-character type and then an empty name: a zero length byte and its pad.
    comm.append(compression, 4);
    comm += '\0';
    comm += '\0';
  }
  std::string ssnd;
  // SSND begins with an offset and a block size, both zero.
  Be(ssnd, 0, 4);
  Be(ssnd, 0, 4);
  // "sowt" means little-endian; every other case is written big-endian and signed.
  const bool little = compression && std::strcmp(compression, "sowt") == 0;
  ssnd += Samples(p, !little, false);
  auto chunk = [](const char id[4], const std::string& body) {
    std::string s(id, 4);
    Be(s, body.size(), 4);
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
  };
  std::string body = std::string(compression ? "AIFC" : "AIFF") + chunk("COMM", comm) + chunk("SSND", ssnd);
  std::string s = "FORM";
  Be(s, body.size(), 4);
  return s + body;
}

std::string Raw(std::uint32_t frames) {
  Pcm p;
  p.frames = frames;
  return Samples(p, false, false);
}

Decoded DecodeMp3(const std::string& bytes) {
  Decoded d;
  hip_t hip = hip_decode_init();
  static short left[1152 * 4], right[1152 * 4];
  mp3data_struct info{};
  std::size_t pos = 0;
  bool eof = false;
  for (;;) {
    // Each turn first drains a frame the decoder already holds, and feeds up to 1024 more bytes
    // only when none is ready. After the input runs out, a call that still returns 0 ends the
    // loop.
    int n = hip_decode1_headers(hip, nullptr, 0, left, right, &info);
    if (n == 0 && !eof) {
      std::size_t len = std::min<std::size_t>(1024, bytes.size() - pos);
      if (len == 0) {
        eof = true;
        continue;
      }
      n = hip_decode1_headers(hip, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data() + pos)),
                              len, left, right, &info);
      pos += len;
    } else if (n == 0) {
      break;
    }
    // A negative return abandons the decode and leaves ok false.
    if (n < 0) {
      hip_decode_exit(hip);
      return d;
    }
    if (info.header_parsed) {
      d.rate = info.samplerate;
      d.channels = info.stereo;
    }
    if (n > 0) {
      d.pcm[0].insert(d.pcm[0].end(), left, left + n);
      d.pcm[1].insert(d.pcm[1].end(), right, right + n);
    }
    // n is a count of samples per channel.
    d.samples += n;
  }
  hip_decode_exit(hip);
  d.ok = d.rate > 0;
  return d;
}

ToneMatch MatchTones(const Decoded& d, std::uint32_t sourceFrames) {
  // LAME's encoder delay (576) and its decoder's (529): the source's first sample comes out as
  // decoded sample 1105. The ramps at both ends are left out.
  constexpr std::size_t kDelay = 1105, kSkip = 2000;
  ToneMatch m;
  // Needs more than 4000 frames so the window between the two skipped ends is not empty.
  if (!d.ok || d.rate <= 0 || sourceFrames <= 2 * kSkip) return m;
  for (int ch = 0; ch < d.channels && ch < 2; ++ch) {
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = kSkip; i < sourceFrames - kSkip && i + kDelay < d.pcm[ch].size(); ++i) {
      const double x = d.pcm[ch][i + kDelay];
      // The source is rebuilt at 16 bits and the decoded rate, so it matches 16-bit fixtures at
      // the same rate.
      const double y = static_cast<double>(Sample(static_cast<std::uint32_t>(i), ch, 16, d.rate));
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    // Cosine of the angle between the decoded and source signals: 1 for the same shape at this
    // delay.
    m.correlation[ch] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    // Ratio of the RMS levels: 1 for the same loudness.
    m.level[ch] = yy > 0 ? std::sqrt(xx / yy) : 0;
  }
  return m;
}

}  // namespace fixtures
