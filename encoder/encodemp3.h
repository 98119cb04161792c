#pragma once
// Encodes one sound file into one MP3 file with LAME's default settings, on a worker thread,
// one file at a time per program.
#include <lame/lame.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lasterror.h"

// The encoding in progress (nullptr when none); the UI thread reads it only as a sign.
extern std::atomic<lame_global_flags*> CodecContext;
// 1 while the owning dialog lets the encoding go on; the loop only reads it.
extern std::atomic<int> ConvertingFlag;
// Percent done of the running encoding, written after every block.
extern std::atomic<int> EncodePercent;

// The last error of a failure or a stop inside the block loop (a failed write keeps the
// system's own error, such as a full disk).
constexpr std::uint32_t kEncodeLoopError = MK_E_INTERMEDIATEINTERFACENOTSUPPORTED;

// True when the whole input was encoded, flushed, tagged and the file closed without error;
// false on any failure or a stop, with the reason in the thread's last error. The partly
// written MP3 file stays on disk. inputFault, when given, tells whether it was the wave that
// could not be opened or read.
bool EncodeWaveToMp3(const std::string& waveFile, const std::string& mp3File, bool* inputFault = nullptr);
bool EncodeLoop(lame_global_flags* context, FILE* out);
// Releases streams and codec state an ended encoding left; safe when nothing is open.
bool CloseMp3Codec();
