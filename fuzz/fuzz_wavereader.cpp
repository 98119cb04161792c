// The wave file reader: any file is read to its end or refused, never past what it holds, and a
// file a reference reader (libsndfile) reads as the same PCM format gives the same samples.
#include <sndfile.h>

#include <vector>

#include "fuzzsupport.h"
#include "lasterror.h"
#include "wavereader.h"

namespace {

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

  std::vector<std::int16_t> reference;
  if ((reader.GetBits() == 8 || reader.GetBits() == 16) &&
      Reference(path, reader.GetChannels(), reader.GetSampleRate(), reader.GetBits(), &reference)) {
    // The reference reads whole frames only.
    const std::size_t channels = static_cast<std::size_t>(reader.GetChannels());
    fuzz::Check(samples.size() >= reference.size() && samples.size() - reference.size() < channels &&
                    std::equal(reference.begin(), reference.end(), samples.begin()),
                "other samples than the reference reads",
                std::to_string(samples.size()) + " read, " + std::to_string(reference.size()) + " by the reference");
  }
  return 0;
}
