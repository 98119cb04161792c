// The encode routine's input layer: WAVE, AIFF(-C), raw and MPEG through the decoder, and a whole
// encode of small inputs. The first byte chooses the kind and the name the file gets.
#include <lame/lame.h>

#include "encodemp3.h"
#include "fuzzsupport.h"
#include "soundinput.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const int kinds[] = {kSoundByHeader, kSoundRaw, kSoundAiff, kSoundMpegLayer1, kSoundMpegLayer2,
                              kSoundMpegLayer3};
  static const char* names[] = {"in.wav", "in.raw", "in.aif", "in.mp1", "in.mp2", "in.mp3"};
  const int pick = data[0] % 6;
  const bool encodeWhole = (data[0] & 0x80) != 0 && size < 4096;
  const std::string path = fuzz::WriteScratch(names[pick], data + 1, size - 1);

  SoundInputType = kinds[pick];
  lame_global_flags* context = lame_init();
  if (FILE* in = init_infile(context, path.c_str())) {
    (void)in;
    static int buffer[2][kSamplesPerBlock];
    for (int block = 0; block < 2000; ++block) {
      const int got = get_audio(context, buffer);
      if (got <= 0) break;
      fuzz::Check(got <= kSamplesPerBlock, "block size");
    }
  }
  close_infile();
  lame_close(context);
  if (encodeWhole) {
    ConvertingFlag = 1;
    EncodeWaveToMp3(path, fuzz::Scratch() + "/out.mp3");
    ConvertingFlag = 0;
  }
  SoundInputType = kSoundByHeader;
  return 0;
}
