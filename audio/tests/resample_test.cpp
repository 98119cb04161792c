#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "lasterror.h"
#include "resample.h"
#include "soundfixtures.h"
#include "testenv.h"
#include "wavereader.h"

namespace fs = std::filesystem;

namespace {

struct Paths {
  std::string dir, in, s1, s2, out;
  explicit Paths(const std::string& ext = "wav") {
    dir = testenv::MakeTempDir();
    in = dir + "/in." + ext;
    s1 = dir + "/s1.wav";
    s2 = dir + "/s2.wav";
    out = dir + "/out.wav";
  }
  int Convert(int rate) const { return ConvertSoundFile(in, s1, s2, out, rate); }
  bool OnlyOutputLeft() const {
    return fs::exists(out) && !fs::exists(in) && !fs::exists(s1) && !fs::exists(s2);
  }
};

int OpenFileCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class Resample : public testing::Test {
 protected:
  void SetUp() override {
    ResampleRunning = 1;
    SetLastError(0);
  }
};

}  // namespace

// Every kind of step file reaches the build's format at every output rate, with the length
// scaled by the rate ratio, and the result is a wave file the wave reader takes.
TEST_F(Resample, EveryInputReachesEveryTargetFormat) {
  struct Input {
    int rate, channels, subformat;
  } inputs[] = {
      {22050, 1, SF_FORMAT_PCM_16}, {44100, 2, SF_FORMAT_PCM_16}, {8000, 1, SF_FORMAT_PCM_U8},
      {11025, 2, SF_FORMAT_PCM_U8}, {48000, 2, SF_FORMAT_FLOAT},  {16000, 1, SF_FORMAT_DOUBLE},
  };
  const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
  for (const auto& in : inputs) {
    for (int rate : rates) {
      SCOPED_TRACE(testing::Message() << in.rate << " Hz, " << in.channels << " ch, format 0x"
                                      << std::hex << in.subformat << std::dec << " -> " << rate);
      Paths p;
      const std::int64_t frames = in.rate / 4;
      ASSERT_TRUE(fixtures::WriteSound(p.in, in.rate, in.channels, SF_FORMAT_WAV | in.subformat,
                                       frames, fixtures::Sine(300, in.rate)));
      SetLastError(0);
      ASSERT_EQ(p.Convert(rate), 1) << GetLastError();
      EXPECT_TRUE(p.OnlyOutputLeft());

      fixtures::Sound out;
      ASSERT_TRUE(fixtures::ReadSound(p.out, out));
      int channels = rate >= 20000 ? 2 : 1;
      int subformat = rate == 8000 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16;
      EXPECT_EQ(out.info.samplerate, rate);
      EXPECT_EQ(out.info.channels, channels);
      EXPECT_EQ(out.info.format, SF_FORMAT_WAV | subformat);
      double expected = static_cast<double>(frames) * rate / in.rate;
      EXPECT_NEAR(static_cast<double>(out.info.frames), expected, 2.0);
      if (in.channels == 1 && channels == 2) {
        for (std::size_t i = 0; i < out.ints.size(); i += 2) ASSERT_EQ(out.ints[i], out.ints[i + 1]);
      }
      // The level survives: a sine of amplitude 0.5 stays near 0.5.
      double peak = 0;
      for (double s : out.samples) peak = std::max(peak, std::fabs(s));
      EXPECT_NEAR(peak, 0.5, 0.05);

      SetLastError(0);
      CWaveReader reader(p.out);
      EXPECT_EQ(GetLastError(), 0u);
      EXPECT_EQ(reader.GetSampleRate(), rate);
      EXPECT_EQ(reader.GetChannels(), channels);
      EXPECT_EQ(reader.GetBits(), rate == 8000 ? 8 : 16);
    }
  }
}

// Mono doubled to stereo after the rate change gives the samples of mono doubled before it: the
// converter treats the channels alike, whichever order the stages run in. Only the converter's
// last frame may come or go with the block size.
TEST_F(Resample, MonoBecomesTheSameStereoAsItsDoubledCopy) {
  for (int rate : {32000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    // A sweep, so that no two blocks hold the same samples.
    auto sweep = [](std::int64_t i, int) { return 0.6 * std::sin(1e-6 * i * i + 0.01 * i); };
    Paths mono, stereo;
    ASSERT_TRUE(fixtures::WriteSound(mono.in, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 30000, sweep));
    ASSERT_TRUE(fixtures::WriteSound(stereo.in, 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 30000, sweep));
    ASSERT_EQ(mono.Convert(rate), 1) << GetLastError();
    ASSERT_EQ(stereo.Convert(rate), 1) << GetLastError();
    EXPECT_TRUE(mono.OnlyOutputLeft());
    fixtures::Sound a, b;
    ASSERT_TRUE(fixtures::ReadSound(mono.out, a));
    ASSERT_TRUE(fixtures::ReadSound(stereo.out, b));
    EXPECT_EQ(a.info.channels, 2);
    EXPECT_NEAR(static_cast<double>(a.info.frames), static_cast<double>(b.info.frames), 1.0);
    const std::size_t common = std::min(a.ints.size(), b.ints.size());
    ASSERT_GT(common, 40000u);
    for (std::size_t i = 0; i < common; ++i) ASSERT_EQ(a.ints[i], b.ints[i]) << "sample " << i;
  }
}

TEST_F(Resample, FileInTheTargetFormatIsOnlyRenamed) {
  Paths p;
  ASSERT_TRUE(fixtures::WriteSound(p.in, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 5000,
                                   fixtures::Sine(1000, 44100)));
  std::string before = testenv::ReadFile(p.in);
  ASSERT_EQ(p.Convert(44100), 1);
  EXPECT_TRUE(p.OnlyOutputLeft());
  EXPECT_EQ(testenv::ReadFile(p.out), before);
}

// A file with the right samples in another container is rewritten as a little-endian wave
// file, not renamed.
TEST_F(Resample, OtherContainersBecomeWaveFiles) {
  struct Case {
    const char* ext;
    int format;
  } cases[] = {
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"rifx", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
      {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    Paths p(c.ext);
    ASSERT_TRUE(fixtures::WriteSound(p.in, 44100, 2, c.format, 3000, fixtures::Sine(700, 44100)));
    fixtures::Sound in;
    ASSERT_TRUE(fixtures::ReadSound(p.in, in));
    ASSERT_EQ(p.Convert(44100), 1) << GetLastError();
    EXPECT_TRUE(p.OnlyOutputLeft());
    SetLastError(0);
    CWaveReader reader(p.out);
    ASSERT_EQ(GetLastError(), 0u);
    std::vector<std::int16_t> got(in.ints.size() + 10);
    ASSERT_EQ(reader.Read(got.data(), static_cast<int>(got.size())),
              static_cast<int>(in.ints.size()));
    for (std::size_t i = 0; i < in.ints.size(); ++i) ASSERT_EQ(got[i], in.ints[i] >> 16);
  }
}

// Two full-scale channels mixed to one keep their level instead of wrapping around.
TEST_F(Resample, LoudStereoKeepsItsPeakAsMono) {
  Paths p;
  ASSERT_TRUE(fixtures::WriteSound(p.in, 16000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000,
                                   [](std::int64_t i, int) { return (i / 20) % 2 ? 1.0 : -1.0; }));
  fixtures::Sound in;
  ASSERT_TRUE(fixtures::ReadSound(p.in, in));
  ASSERT_EQ(p.Convert(16000), 1);
  fixtures::Sound out;
  ASSERT_TRUE(fixtures::ReadSound(p.out, out));
  ASSERT_EQ(out.info.channels, 1);
  ASSERT_EQ(out.info.frames, 4000);
  for (std::int64_t i = 0; i < out.info.frames; ++i) {
    ASSERT_EQ(out.ints[i] >> 16, in.ints[2 * i] >> 16) << "frame " << i;
    ASSERT_GE(std::abs(out.ints[i] >> 16), 32767) << "frame " << i;
  }
}

TEST_F(Resample, FloatPeakAboveOneIsScaledToOne) {
  Paths p;
  ASSERT_TRUE(fixtures::WriteSound(p.in, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2000,
                                   fixtures::Sine(440, 22050, 2.0)));
  ASSERT_EQ(p.Convert(22050), 1);
  fixtures::Sound out;
  ASSERT_TRUE(fixtures::ReadSound(p.out, out));
  int peak = 0;
  for (int s : out.ints) peak = std::max(peak, std::abs(s >> 16));
  EXPECT_GE(peak, 32700);
  EXPECT_LE(peak, 32767);
}

// A file without frames goes through every stage and ends as an empty wave file.
TEST_F(Resample, EmptyFileIsConverted) {
  struct Case {
    int rate, channels, subformat, target;
  } cases[] = {
      {22050, 1, SF_FORMAT_PCM_16, 44100},
      {44100, 2, SF_FORMAT_FLOAT, 8000},
      {11025, 2, SF_FORMAT_PCM_U8, 16000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Paths p;
    ASSERT_TRUE(fixtures::WriteSound(p.in, c.rate, c.channels, SF_FORMAT_WAV | c.subformat, 0,
                                     fixtures::Sine(1, 1)));
    ConvertPercent = -1;
    ASSERT_EQ(p.Convert(c.target), 1) << GetLastError();
    EXPECT_TRUE(p.OnlyOutputLeft());
    fixtures::Sound out;
    ASSERT_TRUE(fixtures::ReadSound(p.out, out));
    EXPECT_EQ(out.info.frames, 0);
    EXPECT_EQ(out.info.samplerate, c.target);
  }
}

TEST_F(Resample, FailuresSetTheirReason) {
  struct Case {
    const char* name;
    std::function<void(const Paths&)> make;
    std::uint32_t error;
  } cases[] = {
      {"missing input", [](const Paths&) {}, ERROR_FILE_NOT_FOUND},
      {"no sound file",
       [](const Paths& p) { testenv::WriteFile(p.in, std::string(4000, 'x')); },
       ERROR_BAD_FORMAT},
      {"three channels",
       [](const Paths& p) {
         fixtures::WriteSound(p.in, 22050, 3, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100,
                              fixtures::Sine(100, 22050));
       },
       ERROR_BAD_FORMAT},
      {"output folder missing",
       [](const Paths& p) {
         fixtures::WriteSound(p.in, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100,
                              fixtures::Sine(100, 22050));
       },
       ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paths p;
    c.make(p);
    std::string out = std::string(c.name) == "output folder missing" ? p.dir + "/no/out.wav" : p.out;
    int fds = OpenFileCount();
    SetLastError(0);
    EXPECT_EQ(ConvertSoundFile(p.in, p.s1, p.s2, out, 48000), 0);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(SystemErrorText(GetLastError()).empty());
    EXPECT_EQ(OpenFileCount(), fds);
  }
}

// Frames that do not reach the disk make the call fail with the disk's reason.
TEST_F(Resample, FullDiskIsAFailure) {
  Paths p;
  ASSERT_TRUE(fixtures::WriteSound(p.in, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050,
                                   fixtures::Sine(440, 22050)));
  int fds = OpenFileCount();
  {
    fixtures::FileSizeLimit limit(60000);
    EXPECT_EQ(p.Convert(44100), 0);
  }
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(OpenFileCount(), fds);
}

// Sound a wave file cannot hold fails: before any work when the input's length tells, else at
// the write that would pass the limit; never a file whose header holds only part of it.
TEST_F(Resample, SoundPastTheWaveLimitFails) {
  // 22050 frames of mono at 44100 Hz become about 44100 stereo frames: 176400 bytes.
  struct Case {
    const char* what;
    std::uint64_t limit;
    bool inputKept;  // refused before any work
  } cases[] = {
      {"known from the input's length", 100000, true},
      {"met while writing the last frames", 176400 - 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Paths p;
    ASSERT_TRUE(fixtures::WriteSound(p.in, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050,
                                     fixtures::Sine(440, 22050)));
    const int fds = OpenFileCount();
    {
      fixtures::WaveLimit limit(c.limit);
      SetLastError(0);
      EXPECT_EQ(p.Convert(44100), 0);
      EXPECT_EQ(GetLastError(), ERROR_ARITHMETIC_OVERFLOW);
    }
    EXPECT_EQ(fs::exists(p.in), c.inputKept);
    EXPECT_EQ(OpenFileCount(), fds);
  }
}

TEST_F(Resample, StopEndsWithCancelledAndNoOpenFile) {
  // Cleared before the call: the first check between stages ends it.
  {
    Paths p;
    ASSERT_TRUE(fixtures::WriteSound(p.in, 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000,
                                     fixtures::Sine(440, 22050)));
    int fds = OpenFileCount();
    ResampleRunning = 0;
    EXPECT_EQ(p.Convert(44100), 0);
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
    EXPECT_EQ(OpenFileCount(), fds);
  }
  // Cleared from another thread while the work runs.
  {
    Paths p;
    ASSERT_TRUE(fixtures::WriteSound(p.in, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                     22050 * 120, fixtures::Sine(440, 22050)));
    int fds = OpenFileCount();
    ResampleRunning = 1;
    ConvertPercent = 0;
    std::atomic<int> result{-1};
    std::atomic<std::uint32_t> error{0};
    std::thread worker([&] {
      SetLastError(0);
      result = p.Convert(44100);
      error = GetLastError();
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ConvertPercent.load() == 0 && result.load() < 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ResampleRunning = 0;
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(error.load(), ERROR_CANCELLED);
    EXPECT_EQ(OpenFileCount(), fds);
  }
}
