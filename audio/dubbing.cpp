/*
 * Reads 16-bit samples from a wave file through CWaveReader, scales them to float, runs them
 * through a SoundTouch processor set up for tempo, pitch and rate, and writes the processed frames
 * back as 16-bit through CWaveWriter. DubRunning is polled before and after opening, after setup,
 * before each read and in every drain loop, so clearing it ends the call with ERROR_CANCELLED.
 * Every failure path closes both files while keeping the last error, then records a translated
 * message; `stage` picks which message a thrown exception gets.
 */
#include "dubbing.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "lasterrortext.h"
#include "lasterror.h"
#include "translatedformat.h"
#include "wavereader.h"
#include "wavewriter.h"

// Starts at 0, so a call made before anyone sets it to 1 ends as cancelled at once.
std::atomic<int> DubRunning{0};

namespace {

// The samples are converted to and from the library's own sample type below.
static_assert(std::is_same_v<soundtouch::SAMPLETYPE, float>,
              "SoundTouch is expected to be built with float samples");

// Counted in samples, not frames: 2048 mono frames or 1024 stereo frames, so one buffer fits a
// block for either channel count.
constexpr int kBufferSamples = 2048;

// std::clamp would pass a NaN through unchanged, so NaN becomes 0 (no change); e.g. Limit(200,
// -95, 150) gives 150.
double Limit(double value, double low, double high) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, low, high);
}

// Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
void ToFloat(const std::int16_t* in, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
}

void ToInt16(const float* in, std::int16_t* out, int count) {
  // Scaling by a power of two is exact in float, and limiting before rounding to the nearest
  // gives what limiting after it would: the same samples without leaving float.
  for (int i = 0; i < count; ++i) {
    // E.g. 1.0f scales to 32768 and is limited to 32767; -1.0f stays -32768.
    const float v = std::min(std::max(in[i] * 32768.0f, -32768.0f), 32767.0f);
    out[i] = static_cast<std::int16_t>(std::lrintf(v));
  }
}

enum class Stage { kSetup, kMain, kFlush };

}  // namespace

int DubWaveFile(const std::string& input, const std::string& output, double tempoChange,
                double pitchChange, double rateChange, std::uint64_t* framesWritten) {
  std::uint64_t written = 0;
  if (framesWritten) *framesWritten = 0;
  auto processor = std::make_unique<soundtouch::SoundTouch>();
  std::unique_ptr<CWaveReader> reader;
  std::unique_ptr<CWaveWriter> writer;

  // Closes both files (the writer completes its header) without losing the reason.
  auto closeFiles = [&] {
    // Destroying the reader and writer can change the last error, so the reason is saved and
    // restored around them.
    std::uint32_t reason = GetLastError();
    reader.reset();
    writer.reset();
    SetLastError(reason);
  };
  auto cancelEnd = [&] {
    SetLastError(ERROR_CANCELLED);
    closeFiles();
    FormatErrorText("", nullptr);
    return 0;
  };
  auto failureEnd = [&](const char* format, const std::string& path) {
    std::string message = FormatTranslated(format, path.c_str());
    closeFiles();
    FormatErrorText(message.c_str(), nullptr);
    return 0;
  };

  // Checked before anything is opened, so a job cancelled this early creates no output file.
  if (DubRunning.load() == 0) return cancelEnd();
  // Cleared so the checks after each constructor see only errors the reader or writer set.
  SetLastError(0);
  reader = std::make_unique<CWaveReader>(input);
  if (GetLastError() != 0) return failureEnd("Error occurs while opening %s", input);
  writer = std::make_unique<CWaveWriter>(output, reader->GetSampleRate(), reader->GetBits(),
                                         reader->GetChannels());
  if (GetLastError() != 0) return failureEnd("Error occurs while opening %s", output);
  if (DubRunning.load() == 0) return cancelEnd();

  const int channels = reader->GetChannels();
  Stage stage = Stage::kSetup;
  try {
    // The processor takes only one or two channels and a real rate.
    if ((channels != 1 && channels != 2) || reader->GetSampleRate() <= 0) {
      SetLastError(ERROR_BAD_FORMAT);
      return failureEnd("Error occurs while getting channels in %s", input);
    }
    processor->setSampleRate(static_cast<unsigned>(reader->GetSampleRate()));
    processor->setChannels(static_cast<unsigned>(channels));
    processor->setTempoChange(Limit(tempoChange, -95, 150));
    processor->setPitchSemiTones(Limit(pitchChange, -30, 30));
    processor->setRateChange(Limit(rateChange, -95, 250));
    // In frames, as receiveSamples counts frames: block times channels is kBufferSamples, which
    // fits `frames`.
    const int block = kBufferSamples / channels;
    if (GetLastError() != 0) return failureEnd("Error occurs while getting channels in %s", input);
    if (DubRunning.load() == 0) return cancelEnd();

    std::int16_t samples[kBufferSamples];
    float frames[kBufferSamples];
    stage = Stage::kMain;
    while (!reader->IsEof()) {
      if (DubRunning.load() == 0) return cancelEnd();
      int got = reader->Read(samples, kBufferSamples);
      if (GetLastError() != 0) return failureEnd("Error occurs while reading %s", input);
      if (got <= 0) break;
      ToFloat(samples, frames, got);
      // putSamples takes frames, so e.g. 2048 stereo samples go in as 1024 frames.
      processor->putSamples(frames, static_cast<unsigned>(got / channels));
      // One put may yield several blocks or none, so the processor is drained until it returns
      // nothing.
      for (;;) {
        int out = static_cast<int>(processor->receiveSamples(frames, static_cast<unsigned>(block)));
        if (out > 0) {
          ToInt16(frames, samples, out * channels);
          writer->Write(samples, out * channels);
          if (GetLastError() != 0) return failureEnd("Error occurs while writing %s", output);
          written += static_cast<std::uint64_t>(out);
        }
        // Checking here lets a cancel take effect within one block; the outer check then ends the
        // call.
        if (out == 0 || DubRunning.load() == 0) break;
      }
    }
    // Without this a cancel seen only in the drain loop would go on to the flush.
    if (DubRunning.load() == 0) return cancelEnd();

    stage = Stage::kFlush;
    // Pushes out the samples the processor still holds, so the tail of the sound reaches the
    // output.
    processor->flush();
    for (;;) {
      int out = static_cast<int>(processor->receiveSamples(frames, static_cast<unsigned>(block)));
      if (out > 0) {
        ToInt16(frames, samples, out * channels);
        writer->Write(samples, out * channels);
        if (GetLastError() != 0) return failureEnd("Error occurs while writting %s", output);
        written += static_cast<std::uint64_t>(out);
      }
      if (out == 0 || DubRunning.load() == 0) break;
    }
    // The final header is part of the output: a failure to write it fails the call.
    writer->FinishHeader();
    if (GetLastError() != 0) return failureEnd("Error occurs while writting %s", output);
  } catch (const std::exception& e) {
    // An allocation failure keeps its own code; any other library exception counts as invalid
    // data.
    SetLastError(dynamic_cast<const std::bad_alloc*>(&e) ? ERROR_NOT_ENOUGH_MEMORY
                                                         : ERROR_INVALID_DATA);
    switch (stage) {
      case Stage::kSetup: return failureEnd("Error occurs while getting channels in %s", input);
      case Stage::kMain: return failureEnd("Error occurs while writing %s", output);
      case Stage::kFlush: return failureEnd("Error occurs while writting %s", output);
    }
  }
  reader.reset();
  writer.reset();
  // Set only on success; every failure leaves the 0 written at the start.
  if (framesWritten) *framesWritten = written;
  return 1;
}
