#pragma once
// Sound files made by the tests themselves.
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct Pcm {
  int rate = 44100;
  int channels = 2;
  int bits = 16;
  std::uint32_t frames = 44100;
};

// A sine tone as RIFF/WAVE; extraBefore/extraAfter are whole chunks placed around "data".
std::string Wave(const Pcm& pcm, const std::string& extraBefore = {},
                 const std::string& extraAfter = {}, bool extensible = false,
                 std::uint16_t formatTag = 1);
// A chunk with its pad byte when the size is odd.
std::string Chunk(const char id[4], const std::string& body);
// AIFF, or AIFF-C with the given compression ("NONE", "sowt").
std::string Aiff(const Pcm& pcm, const char* compression = nullptr);
// Headerless 16-bit little-endian stereo.
std::string Raw(std::uint32_t frames);

// What LAME's decoder makes of an MP3 file.
struct Decoded {
  int rate = 0;
  int channels = 0;
  long long samples = 0;  // per channel, the encoder's delay and padding included
  bool ok = false;
  std::vector<short> pcm[2];  // per channel
};
Decoded DecodeMp3(const std::string& bytes);

// How well each decoded channel carries the tone the fixtures put into that channel of the
// source (440 Hz left, 550 Hz right): the normalised correlation with it, at the codec's delay,
// and the level against the source's. A swap gives a correlation near 0, a sign error near -1.
struct ToneMatch {
  double correlation[2] = {0, 0};
  double level[2] = {0, 0};
};
ToneMatch MatchTones(const Decoded& decoded, std::uint32_t sourceFrames);

}  // namespace fixtures
