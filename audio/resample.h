#pragma once
// Brings a sound file to the format of a build's output: the given sample rate, one channel
// below 20000 Hz and two from there up, unsigned 8-bit samples at 8000 Hz and 16-bit samples
// otherwise, in a little-endian RIFF/WAVE file.
#include <sndfile.h>

#include <atomic>
#include <string>

// Frames done × 100 / frames of the current stage's input.
extern std::atomic<int> ConvertPercent;
// Set by the caller while a conversion may go on; clearing it stops the conversion between
// blocks with ERROR_CANCELLED.
extern std::atomic<int> ResampleRunning;

// Runs the three stages (sample format into scratch1, channel count into scratch2, sample rate
// into output). The input is consumed; on success only the output remains of the four files.
// 1 on success, 0 with the reason in the thread's last error, and in *failedFile (when given)
// the file the failure is about: the one a stage was writing when the disk refused it (a full
// disk), else the one it read. Sound a wave file cannot hold fails with ERROR_ARITHMETIC_OVERFLOW:
// before any work when the input's header tells, else at the write that would pass the limit.
int ConvertSoundFile(const std::string& input, const std::string& scratch1,
                     const std::string& scratch2, const std::string& output, int rate,
                     std::string* failedFile = nullptr);

// Copies the string metadata (title, rights, software, artist, comment, date).
void CopySoundStrings(SNDFILE* out, SNDFILE* in);
// Copy all frames; false with the last error set when a write fails or the copy is stopped.
// The normalised copy divides a float signal whose peak reaches 1.0 by that peak.
bool CopySamplesNormalized(SNDFILE* out, SNDFILE* in, int channels, sf_count_t frames);
bool CopySamplesInt(SNDFILE* out, SNDFILE* in, int channels, sf_count_t frames);
// Converts the rate of all frames of `in` by `ratio` into `out`; the frames written, or -1.
sf_count_t ResampleFrames(SNDFILE* in, SNDFILE* out, int converterType, double ratio,
                          int channels, sf_count_t frames);
