#pragma once
// The last stage of a build with control tags: the resampled step files joined into one wave.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "buildsteps.h"

// The format of a build's step files and of the linked wave: the quality's rate, two channels
// from 20000 Hz up, 8 bits per sample at 8000 Hz and 16 otherwise.
struct BuildWaveFormat {
  int rate = 0;
  int channels = 0;
  int bits = 0;
};
BuildWaveFormat BuildFormatFor(int rate);

// The sound bytes of a step's resampled file: 0 when there is none or it is empty. A file that
// cannot be read as a wave puts its name into *failed (last error set).
std::uint64_t StepSoundBytes(const std::string& step, std::string* failed);

// Writes files.Wave() from the resampled files of steps 1..steps, in step order; a step without
// a file (a voice tag, a missing audio file) is skipped, an empty one deleted and skipped, and
// every file taken is deleted. A step file of another format is refused rather than added as
// noise. Clearing `running` stops it between blocks (false, ERROR_CANCELLED); the wave's header
// always matches the data written. Steps whose sum a wave cannot hold fail before anything is
// written, with a text naming the limit. `percent` follows the steps. On failure false, with
// LastErrorText holding what failed on which file and the system's reason. linked (when given)
// gets the frames of sound each step put into the wave, by step number.
bool LinkStepFiles(const CBuildFiles& files, int steps, int rate, const std::atomic<int>& running,
                   std::atomic<int>* percent, std::map<int, std::uint64_t>* linked = nullptr);
