// audiocore_bench resample INPUT OUTPUT RATE   (the input is consumed, as in a build)
// audiocore_bench dub INPUT OUTPUT TEMPO
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dubbing.h"
#include "lasterror.h"
#include "lasterrortext.h"
#include "resample.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s resample|dub INPUT OUTPUT RATE|TEMPO\n", argv[0]);
    return 2;
  }
  std::string mode = argv[1], in = argv[2], out = argv[3];
  if (mode == "resample") {
    ResampleRunning = 1;
    if (!ConvertSoundFile(in, out + ".tmp1.wav", out + ".tmp2.wav", out, std::atoi(argv[4]))) {
      std::fprintf(stderr, "%s", SystemErrorText(GetLastError()).c_str());
      return 1;
    }
    return 0;
  }
  if (mode == "dub") {
    DubRunning = 1;
    if (!DubWaveFile(in, out, std::atof(argv[4]), 0, 0)) {
      std::fprintf(stderr, "%s\n", LastErrorText().c_str());
      return 1;
    }
    return 0;
  }
  return 2;
}
