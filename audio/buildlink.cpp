/*
 * Joins the resampled step files into one wave. A first pass sums every step's sound bytes through
 * StepSoundBytes and stops before the writer exists if WaveDataSizeFits rejects the total. The
 * second pass opens a CWaveWriter in BuildFormatFor's format. It copies each step file in blocks,
 * deletes it once copied, and records its frames in `linked`. Only after every step is copied does
 * FinishHeader run. Errors travel through the last-error value: Fail turns it into LastErrorText
 * naming the file, and Cancelled returns ERROR_CANCELLED when `running` is cleared.
 */
#include "buildlink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "lasterrortext.h"
#include "lasterror.h"
#include "translatedformat.h"
#include "wavereader.h"
#include "wavewriter.h"

namespace {

constexpr int kBlockSamples = 2048;

// Always returns false, so callers can `return Fail(...)` directly. An arithmetic-overflow error
// gets WaveLimitContext's text for the path instead of the English context.
bool Fail(const char* english, const std::string& path) {
  if (GetLastError() == ERROR_ARITHMETIC_OVERFLOW) {
    FormatErrorText(WaveLimitContext(path).c_str(), nullptr);
    return false;
  }
  const std::string context = FormatTranslated(english, path.c_str());
  FormatErrorText(context.c_str(), nullptr);
  return false;
}

bool Cancelled() {
  SetLastError(ERROR_CANCELLED);
  return false;
}

}  // namespace

// A missing file counts as 0 bytes and is no failure. Any other stat error, or a reader that sets
// the last error, puts the step's name into *failed.
std::uint64_t StepSoundBytes(const std::string& step, std::string* failed) {
  struct stat st {};
  if (::stat(step.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    SetLastErrorFromErrno(errno);
    *failed = step;
    return 0;
  }
  if (st.st_size == 0) return 0;
  // The reader reports only through the last error, so it is cleared first and a stale error is
  // not taken for the reader's.
  SetLastError(0);
  CWaveReader reader(step);
  if (GetLastError() != 0) {
    *failed = step;
    return 0;
  }
  return reader.GetDataSize();
}

BuildWaveFormat BuildFormatFor(int rate) {
  // 8000 gives {8000, 1, 8}, 16000 gives {16000, 1, 16} and 22050 gives {22050, 2, 16}.
  return {rate, rate >= 20000 ? 2 : 1, rate == 8000 ? 8 : 16};
}

bool LinkStepFiles(const CBuildFiles& files, int steps, int rate, const std::atomic<int>& running,
                   std::atomic<int>* percent, std::map<int, std::uint64_t>* linked) {
  if (linked) linked->clear();
  const BuildWaveFormat format = BuildFormatFor(rate);
  const std::string wave = files.Wave();
  // The steps' sizes are known now: a sum a wave cannot hold fails before anything is written.
  std::uint64_t sum = 0;
  for (int n = 1; n <= steps; ++n) {
    std::string failed;
    const std::uint64_t size = StepSoundBytes(files.Resampled(n), &failed);
    // The step's reason is already in the last error; Fail only adds the file's name.
    if (!failed.empty()) return Fail("Error occurs while opening %s", failed);
    sum += size;
  }
  if (!WaveDataSizeFits(sum)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return Fail("Error occurs while writing %s", wave);
  }
  SetLastError(0);
  CWaveWriter writer(wave, format.rate, format.bits, format.channels);
  if (GetLastError() != 0) return Fail("Error occurs while opening %s", wave);

  std::int16_t block[kBlockSamples];
  for (int n = 1; n <= steps; ++n) {
    // Checked before each step, so a cancel between files leaves the wave unfinished and returns
    // at once.
    if (!running) return Cancelled();
    const std::string step = files.Resampled(n);
    struct stat st {};
    if (::stat(step.c_str(), &st) != 0) {
      // A step with no file, such as a voice tag's, adds nothing to the wave.
      if (errno == ENOENT) continue;
      SetLastErrorFromErrno(errno);
      return Fail("Error occurs while opening %s", step);
    }
    // This counts the steps already done, so step 3 of 8 shows 100*2/8 = 25.
    if (percent) *percent = static_cast<int>(100u * static_cast<unsigned>(n - 1) / static_cast<unsigned>(steps));
    if (st.st_size == 0) {
      ::unlink(step.c_str());
      continue;
    }
    SetLastError(0);
    auto reader = std::make_unique<CWaveReader>(step);
    if (GetLastError() != 0) return Fail("Error occurs while opening %s", step);
    // Samples of another rate, channel count or width would be added as noise, so they are refused
    // instead.
    if (reader->GetSampleRate() != format.rate || reader->GetChannels() != format.channels ||
        reader->GetBits() != format.bits) {
      SetLastError(ERROR_BAD_FORMAT);
      return Fail("Error occurs while reading %s", step);
    }
    std::uint64_t frames = 0;
    while (running && !reader->IsEof()) {
      int got = reader->Read(block, kBlockSamples);
      if (GetLastError() != 0) return Fail("Error occurs while reading %s", step);
      // For example, with 2 channels a read of 2047 samples keeps 2046.
      got -= got % format.channels;  // a cut frame would swap the channels of all that follows
      writer.Write(block, got);
      if (GetLastError() != 0) return Fail("Error occurs while writing %s", wave);
      frames += static_cast<std::uint64_t>(got / format.channels);
    }
    // The count is recorded only after the whole file has been read, and only when the run was not
    // cancelled.
    if (linked) (*linked)[n] = frames;
    if (!running) return Cancelled();
    // The reader is destroyed before its file is unlinked.
    reader.reset();
    ::unlink(step.c_str());
  }
  // Runs once, after every step's data has gone into the wave.
  writer.FinishHeader();
  if (GetLastError() != 0) return Fail("Error occurs while writing %s", wave);
  return true;
}
