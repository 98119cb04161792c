#pragma once
// The sound input layer of the encode routine and of the conversion to wave: reads RIFF/WAVE
// PCM, AIFF and AIFF-C, raw PCM and MPEG layers 1, 2 and 3 (through LAME's decoder) into
// blocks of at most 1152 samples per channel, and tells the LAME context the input's rate,
// channel count and sample count. One input and one output stream at a time per program, like
// the routine it serves. Failures are results with the thread's last error set; nothing is
// printed and the process never ends here.
#include <lame/lame.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

// How the next init_infile reads its file.
enum SoundInputKind : int {
  kSoundByHeader = 0,  // RIFF/WAVE or AIFF by the header; raw only for a name ending in ".raw"
  kSoundRaw = 1,       // 16-bit little-endian, 2 channels, 44100 Hz
  kSoundAiff = 3,
  kSoundMpegLayer1 = 4,
  kSoundMpegLayer2 = 5,
  kSoundMpegLayer3 = 6,
};

// The kind the next init_infile uses; kSoundByHeader unless a caller chooses another.
extern std::atomic<int> SoundInputType;

constexpr int kSamplesPerBlock = 1152;

// Opens and parses the input and sets the context's input rate, channels and sample count.
// The input stream, or nullptr.
FILE* init_infile(lame_global_flags* context, const char* path);

// Opens the output for binary update ("wb+"); "-" is standard output. nullptr on failure.
FILE* init_outfile(const char* path, int decodeOnly);

// The next block as full-range 32-bit samples (mono input fills both buffers alike). The number
// of samples per channel, 0 at the end, negative on a read or decode error.
int get_audio(lame_global_flags* context, int buffer[2][kSamplesPerBlock]);
// The same as 16-bit samples.
int get_audio16(lame_global_flags* context, short buffer[2][kSamplesPerBlock]);

// Close their stream if open and forget it. close_outfile is false when the last buffered
// bytes could not be written (last error set); closing nothing is true.
void close_infile();
bool close_outfile();

// Whether a failure's code says what is wrong with the input's content (cut or damaged header, a
// kind that is not read, more sound than a wave can describe...) rather than with opening it.
bool IsSoundContentError(std::uint32_t code);
