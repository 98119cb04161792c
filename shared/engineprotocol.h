#pragma once
// The MP3 job the reader's compression dialog (the caller) hands to the engine Dravelin: the
// settings store values and window messages both sides exchange. Both programs take them from
// here, so that one cannot change without the other.
//
// 1. The caller writes its window, the three file names, deletes what an earlier engine left
//    (error text, engine window) and starts the engine.
// 2. The engine reads the job and deletes it, writes its own window, then sends progress to the
//    caller's window; on a failure or a stop it writes its error text and ends.
// 3. The caller takes the engine's window (deleting the value), reads and deletes the error
//    text, and when the engine's window has gone deletes what is left of the job and judges by
//    the output file. A stop is a stop message, then a close when the engine outlives it.
#include <cstdint>

// Keys below the suite's family key: the windows and the error text, and the job's files.
inline constexpr const char* kEngineRunningKey = "Parlanto\\Running";
inline constexpr const char* kEngineFilesKey = "Parlanto\\Path";

// Under kEngineRunningKey. Windows are decimal handles.
inline constexpr const char* kEngineCallerValue = "Dravelin Caller";
inline constexpr const char* kEngineWindowValue = "Dravelin";
inline constexpr const char* kEngineErrorValue = "Dravelin Error Message";

// Under kEngineFilesKey: the wave to encode, the MP3 file the engine writes (a hidden name) and
// the name that file takes when it is complete.
inline constexpr const char* kEngineWaveValue = "WaveFileName";
inline constexpr const char* kEngineMp3Value = "MP3FileName";
inline constexpr const char* kEngineOutputValue = "OutputFileName";

// Messages between the engine and its caller: progress (percent in wParam) to the caller, and
// stop to the engine.
constexpr std::uint32_t WM_ENCODER_PROGRESS = 0x465;
constexpr std::uint32_t WM_ENCODER_STOP = 0x468;
