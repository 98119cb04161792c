#pragma once
// Changes the tempo, pitch and speed of a PCM wave file into a new wave file of the same format.
#include <atomic>
#include <cstdint>
#include <string>

// 1 while the processing may go on; clearing it stops the processing within one block.
extern std::atomic<int> DubRunning;

// tempoChange and rateChange in percent (-50 halves, +100 doubles), pitchChange in semitones;
// 0 leaves that property as it is. The changes are held to the ranges a scheme can hold
// (tempo -95..150, pitch -30..30, speed -95..250). The input is not changed; the output is
// created and, also on failure, closed with a complete header.
// 1 on success; 0 on failure with the reason in LastErrorText. framesWritten (when given) gets
// the frames of sound written to the output.
int DubWaveFile(const std::string& input, const std::string& output, double tempoChange,
                double pitchChange, double rateChange, std::uint64_t* framesWritten = nullptr);
