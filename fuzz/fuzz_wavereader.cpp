// The wave file reader: any file is read to its end or refused, never past what it holds.
#include "fuzzsupport.h"
#include "lasterror.h"
#include "wavereader.h"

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
  std::int16_t samples[4096];
  unsigned char bytes[4096];
  std::size_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 10000 && !reader.IsEof(); ++i) {
      const int got = reader.GetBits() == 8 && pass == 1 ? reader.Read(bytes, 4096) : reader.Read(samples, 4096);
      if (got <= 0) break;
      fuzz::Check(got <= 4096, "read count");
      total += static_cast<std::size_t>(got);
    }
    fuzz::Check(total <= 2 * size, "more samples than the file holds");
    reader.Rewind();
  }
  return 0;
}
