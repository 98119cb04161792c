// The wave file reader: any file is read to its end or refused, never past what it holds, and
// what it reads is what the data chunk states: the chunk's bytes as far as the file holds them.
// A well-formed file (sizes that agree with the file, whole frames) also reads as a reference
// reader (libsndfile) reads it; on other files the reference is lenient in ways of its own
// (it reads on past a data chunk that ends before the file does), so it is no measure there.
#include <sndfile.h>

#include <cstring>
#include <optional>
#include <vector>

#include "fuzzsupport.h"
#include "lasterror.h"
#include "wavereader.h"

namespace {

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// What the file's chunks state, walked by the letter of the format.
struct Chunks {
  std::size_t dataOffset = 0;  // of the data chunk's bytes
  std::uint32_t dataSize = 0;  // as its header states
  std::uint16_t channels = 0, blockAlign = 0, bits = 0;
  std::uint32_t rate = 0, byteRate = 0;
  bool wellFormed = false;
};

// Nothing when the chunks before the data chunk are not walked by the letter (a pad byte left
// out, a chunk that runs past the end); the reader's leniency there is not measured.
std::optional<Chunks> Walk(const std::uint8_t* data, std::size_t size) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return std::nullopt;
  Chunks c;
  bool fmt = false;
  std::size_t at = 12;
  for (;;) {
    if (at + 8 > size) return std::nullopt;
    const std::uint32_t length = Le32(data + at + 4);
    if (std::memcmp(data + at, "data", 4) == 0) {
      if (!fmt) return std::nullopt;
      c.dataOffset = at + 8;
      c.dataSize = length;
      break;
    }
    const std::size_t next = at + 8 + std::size_t(length) + (length & 1);
    if (next > size || ((length & 1) && data[next - 1] != 0)) return std::nullopt;
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      if (length < 16) return std::nullopt;
      const std::uint8_t* f = data + at + 8;
      c.channels = Le16(f + 2);
      c.rate = Le32(f + 4);
      c.byteRate = Le32(f + 8);
      c.blockAlign = Le16(f + 12);
      c.bits = Le16(f + 14);
      fmt = true;
    }
    at = next;
  }
  // Well-formed: the RIFF size is the file's, every chunk (the data chunk too) lies inside it,
  // and the data is whole frames of the format the header describes.
  const std::size_t riffEnd = std::size_t(Le32(data + 4)) + 8;
  bool tiled = riffEnd == size;
  for (std::size_t next = c.dataOffset - 8; tiled && next < size;) {
    if (next + 8 > size) {
      tiled = false;
      break;
    }
    const std::uint32_t length = Le32(data + next + 4);
    next += 8 + std::size_t(length) + (length & 1);
    tiled = next <= size && ((length & 1) == 0 || data[next - 1] == 0);
  }
  const std::uint32_t frame = std::uint32_t(c.channels) * (c.bits / 8);
  c.wellFormed = tiled && frame != 0 && c.blockAlign == frame && c.byteRate == c.rate * frame &&
                 c.dataSize % frame == 0;
  return c;
}

// The samples libsndfile reads, when it takes the file as 8- or 16-bit PCM wave of that shape.
bool Reference(const std::string& path, int channels, int rate, int bits, std::vector<std::int16_t>* samples) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  const int minor = info.format & SF_FORMAT_SUBMASK;
  const bool same = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && info.channels == channels &&
                    info.samplerate == rate && minor == (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  if (same) {
    samples->resize(1 << 16);
    samples->resize(static_cast<std::size_t>(sf_read_short(f, samples->data(), static_cast<sf_count_t>(samples->size()))));
  }
  sf_close(f);
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratch("in.wav", data, size);
  SetLastError(0);
  CWaveReader reader(path);
  if (GetLastError() != 0) return 0;
  fuzz::Check(reader.GetChannels() >= 1 && reader.GetSampleRate() >= 1, "format");
  const bool eight = reader.GetBits() == 8;
  // Samples on the first pass; on the second, the bytes of an 8-bit file, which widen to them.
  std::vector<std::int16_t> samples;
  std::vector<std::int16_t> again;
  for (int pass = 0; pass < 2; ++pass) {
    std::int16_t buffer[4096];
    unsigned char bytes[4096];
    for (int i = 0; i < 10000 && !reader.IsEof(); ++i) {
      const int got = eight && pass == 1 ? reader.Read(bytes, 4096) : reader.Read(buffer, 4096);
      if (got <= 0) break;
      fuzz::Check(got <= 4096, "read count");
      for (int k = 0; k < got; ++k)
        (pass == 0 ? samples : again)
            .push_back(eight && pass == 1 ? static_cast<std::int16_t>((bytes[k] - 128) * 256) : buffer[k]);
    }
    reader.Rewind();
  }
  const std::size_t width = eight ? 1 : 2;
  fuzz::Check(samples.size() * width <= size, "more samples than the file holds");
  fuzz::Check(samples == again, "a second reading after Rewind differs");

  const std::optional<Chunks> chunks = Walk(data, size);
  if (!chunks) return 0;
  // The data chunk's bytes, as far as the file holds them, in whole samples.
  const std::size_t held = std::min<std::size_t>(chunks->dataSize, size - chunks->dataOffset);
  std::vector<std::int16_t> stated;
  for (std::size_t i = 0; i + width <= held; i += width) {
    const std::uint8_t* p = data + chunks->dataOffset + i;
    stated.push_back(eight ? static_cast<std::int16_t>((p[0] - 128) * 256) : static_cast<std::int16_t>(Le16(p)));
  }
  fuzz::Check(samples == stated, "other samples than the data chunk holds",
              std::to_string(samples.size()) + " read, " + std::to_string(stated.size()) + " in the data chunk");

  std::vector<std::int16_t> reference;
  if (chunks->wellFormed &&
      Reference(path, reader.GetChannels(), reader.GetSampleRate(), reader.GetBits(), &reference)) {
    fuzz::Check(samples == reference, "a well-formed file reads otherwise than the reference reads it",
                std::to_string(samples.size()) + " read, " + std::to_string(reference.size()) + " by the reference");
  }
  return 0;
}
