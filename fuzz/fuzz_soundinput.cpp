// The encode routine's input layer: WAVE, AIFF(-C), raw and MPEG through the decoder, and a whole
// encode of small inputs. The first byte chooses the kind and the name the file gets. A 16-bit
// PCM wave or AIFF file gives the samples a reference reader (libsndfile) reads from it, and no more.
#include <lame/lame.h>
#include <sndfile.h>

#include <vector>

#include "encodemp3.h"
#include "fuzzsupport.h"
#include "soundinput.h"

namespace {

// Interleaved samples of a 16-bit PCM wave or AIFF file of that shape, as libsndfile reads them.
bool Reference(const std::string& path, int channels, int rate, std::vector<int>* samples) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const bool same = (major == SF_FORMAT_WAV || major == SF_FORMAT_AIFF) &&
                    (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 && info.channels == channels &&
                    info.samplerate == rate;
  if (same) {
    std::vector<short> read(1 << 16);
    read.resize(static_cast<std::size_t>(sf_read_short(f, read.data(), static_cast<sf_count_t>(read.size()))));
    samples->assign(read.begin(), read.end());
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
  if (size < 1) return 0;
  static const int kinds[] = {kSoundByHeader, kSoundRaw, kSoundAiff, kSoundMpegLayer1, kSoundMpegLayer2,
                              kSoundMpegLayer3};
  static const char* names[] = {"in.wav", "in.raw", "in.aif", "in.mp1", "in.mp2", "in.mp3"};
  const int pick = (data[0] & 0x7F) % 6;
  const bool encodeWhole = (data[0] & 0x80) != 0 && size < 4096;
  const std::string path = fuzz::WriteScratch(names[pick], data + 1, size - 1);

  SoundInputType = kinds[pick];
  lame_global_flags* context = lame_init();
  std::vector<int> samples;  // interleaved, as 16-bit values
  bool read = false;
  if (FILE* in = init_infile(context, path.c_str())) {
    (void)in;
    read = true;
    const int channels = lame_get_num_channels(context);
    static short buffer[2][kSamplesPerBlock];
    for (int block = 0; block < 2000; ++block) {
      const int got = get_audio16(context, buffer);
      if (got <= 0) break;
      fuzz::Check(got <= kSamplesPerBlock, "block size");
      for (int i = 0; i < got; ++i)
        for (int c = 0; c < std::min(channels, 2); ++c) samples.push_back(buffer[c][i]);
    }
  }
  const int channels = lame_get_num_channels(context), rate = lame_get_in_samplerate(context);
  close_infile();
  lame_close(context);
  std::vector<int> reference;
  if (read && (pick == 0 || pick == 2) && (channels == 1 || channels == 2) && Reference(path, channels, rate, &reference)) {
    // Where the two differ in how much they take (a last frame cut short), what both read is the
    // same. A header whose block size is not its frame's is refused as damaged.
    const std::size_t both = std::min(samples.size(), reference.size());
    fuzz::Check(samples.size() < reference.size() + std::size_t(channels) &&
                    std::equal(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(both), reference.begin()),
                "other samples than the reference reads",
                std::to_string(samples.size()) + " read, " + std::to_string(reference.size()) + " by the reference");
  }
  if (encodeWhole) {
    ConvertingFlag = 1;
    EncodeWaveToMp3(path, fuzz::Scratch() + "/out.mp3");
    ConvertingFlag = 0;
  }
  SoundInputType = kSoundByHeader;
  return 0;
}
