/*
 * Tests DubWaveFile, which turns an input wave file into a new one with its tempo, pitch and rate
 * changed, returning 1 on success and 0 with a last-error text on failure. The fixture resets the
 * shared DubRunning flag and the error state before each test. Inputs are made with the libsndfile
 * fixtures or CWaveWriter, and outputs are read back through CWaveReader by ReadWave. ReadWave
 * also checks that the file is exactly a 44-byte header plus its samples. Cancelling works by
 * clearing DubRunning, either before the call or from the test thread while a worker thread runs
 * the call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "dubbing.h"
#include "errortext.h"
#include "lasterror.h"
#include "soundfixtures.h"
#include "testenv.h"
#include "wavereader.h"
#include "wavewriter.h"

namespace {

class Dubbing : public testing::Test {
 protected:
  // DubRunning is global, so a test that clears it would leave every later test cancelled before
  // it starts; the error code and text are cleared so each test sees only its own failure.
  void SetUp() override {
    DubRunning = 1;
    SetLastError(0);
    SetLastErrorText("");
  }
};

// Trailing CR and LF are stripped so the text compares equal to a message built from SystemText,
// whatever line ending each one carries.
std::string ErrorText() {
  std::string text = LastErrorText();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string SystemText(std::uint32_t code) {
  std::string text = SystemErrorText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The data of a wave file as the reader hands it out, checked to be a complete file.
std::vector<double> ReadWave(const std::string& path, int rate, int bits, int channels) {
  // Clearing the code first means the check after the constructor shows whether opening the file
  // set an error.
  SetLastError(0);
  CWaveReader r(path);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(r.GetSampleRate(), rate);
  EXPECT_EQ(r.GetBits(), bits);
  EXPECT_EQ(r.GetChannels(), channels);
  std::vector<double> out;
  std::int16_t buf[1000];
  // Samples come in blocks of up to 1000 and are scaled by 1/32768, so -32768 becomes -1.0; a read
  // of zero or less ends the loop even before end of file.
  while (!r.IsEof()) {
    int n = r.Read(buf, 1000);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) out.push_back(buf[i] / 32768.0);
  }
  EXPECT_EQ(GetLastError(), 0u);
  std::string bytes = testenv::ReadFile(path);
  // The size counts samples, not frames: 1000 stereo 16-bit samples give 44 + 1000 * 16 / 8 = 2044
  // bytes, so any extra or missing data or a longer header fails here.
  EXPECT_EQ(bytes.size(), 44 + out.size() * bits / 8);
  return out;
}

}  // namespace

// Tempo changes the length only, pitch the frequency only, rate both.
TEST_F(Dubbing, TempoPitchAndRateOnSineWaves) {
  struct Format {
    int rate, channels, subformat, bits;
  } formats[] = {
      {22050, 1, SF_FORMAT_PCM_16, 16},
      {44100, 2, SF_FORMAT_PCM_16, 16},
      {8000, 1, SF_FORMAT_PCM_U8, 8},
  };
  // tempo, pitch and rate are the inputs; length and frequency are the expected ratios to the
  // input. For example, rate 100 halves the length and doubles the frequency, and pitch -30
  // semitones gives 2^(-30/12) ≈ 0.1768.
  struct Change {
    double tempo, pitch, rate, length, frequency;
  } changes[] = {
      {0, 0, 0, 1.0, 1.0},
      {100, 0, 0, 0.5, 1.0},
      {0, 0, 100, 0.5, 2.0},
      {0, 12, 0, 1.0, 2.0},
      {-50, 0, 0, 2.0, 1.0},
      {1000, 0, 0, 1 / 2.5, 1.0},  // held to +150
      {0, -40, 0, 1.0, 0.1767767},  // held to -30 semitones
  };
  const double hz = 440;
  for (const auto& f : formats) {
    std::string dir = testenv::MakeTempDir();
    std::string in = dir + "/in.wav";
    // Two seconds of sound, so the middle half used by MeasureFrequency still holds hundreds of
    // 440 Hz cycles.
    const std::int64_t frames = f.rate * 2;
    ASSERT_TRUE(fixtures::WriteSound(in, f.rate, f.channels, SF_FORMAT_WAV | f.subformat, frames,
                                     fixtures::Sine(hz, f.rate)));
    std::string before = testenv::ReadFile(in);
    for (const auto& c : changes) {
      SCOPED_TRACE(testing::Message() << f.rate << " Hz " << f.channels << " ch " << f.bits
                                      << " bits; tempo " << c.tempo << " pitch " << c.pitch
                                      << " rate " << c.rate);
      std::string out = dir + "/out.wav";
      ASSERT_EQ(DubWaveFile(in, out, c.tempo, c.pitch, c.rate), 1) << LastErrorText();
      // The input file must come out byte for byte unchanged.
      EXPECT_EQ(testenv::ReadFile(in), before);
      std::vector<double> samples = ReadWave(out, f.rate, f.bits, f.channels);
      // Samples are divided by channels to give frames. For example, tempo 100 on 44100 stereo
      // frames should give about 22050 frames, a ratio of 0.5, allowed 3% either way.
      double length = static_cast<double>(samples.size() / f.channels) / frames;
      EXPECT_NEAR(length, c.length, c.length * 0.03);
      for (int ch = 0; ch < f.channels; ++ch) {
        // Starting the copy at offset ch and reading with a stride of channels makes
        // MeasureFrequency see only that one channel.
        std::vector<double> one(samples.begin() + ch, samples.end());
        double measured = fixtures::MeasureFrequency(one, f.channels, f.rate);
        EXPECT_NEAR(measured / hz, c.frequency, c.frequency * 0.02) << "channel " << ch;
      }
    }
  }
}

// The writer closes at the end of its block with no samples written, so the dub must still succeed
// and its output must hold no samples.
TEST_F(Dubbing, EmptyInputGivesAnEmptyWave) {
  std::string dir = testenv::MakeTempDir();
  { CWaveWriter w(dir + "/in.wav", 22050, 16, 2); }
  ASSERT_EQ(DubWaveFile(dir + "/in.wav", dir + "/out.wav", 20, 3, 10), 1) << LastErrorText();
  EXPECT_TRUE(ReadWave(dir + "/out.wav", 22050, 16, 2).empty());
}

TEST_F(Dubbing, StopEndsWithTheCancelTextAndACompleteFile) {
  std::string dir = testenv::MakeTempDir();
  std::string in = dir + "/in.wav", out = dir + "/out.wav";
  // Three hundred seconds of stereo keeps the dub running long enough to be stopped partway
  // through.
  ASSERT_TRUE(fixtures::WriteSound(in, 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050 * 300,
                                   fixtures::Sine(440, 22050)));
  // Stopped before it starts: nothing is created.
  DubRunning = 0;
  EXPECT_EQ(DubWaveFile(in, out, 20, 0, 0), 0);
  EXPECT_EQ(ErrorText(), SystemText(ERROR_CANCELLED));
  EXPECT_FALSE(std::filesystem::exists(out));

  // Stopped while it works: what was written is a complete wave file.
  SetLastErrorText("");
  DubRunning = 1;
  // -1 marks the worker as still running; DubWaveFile itself returns only 0 or 1.
  std::atomic<int> result{-1};
  std::thread worker([&] { result = DubWaveFile(in, out, 20, 0, 0); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waiting until more than 100000 bytes exist shows that writing has started, so the stop lands
  // mid-work; the 30-second deadline and an early result both end the wait.
  while (result.load() < 0 && std::chrono::steady_clock::now() < deadline &&
         (!std::filesystem::exists(out) || std::filesystem::file_size(out) < 100000))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  DubRunning = 0;
  worker.join();
  // A stop during work must give 0 and the cancel text, just like a stop before the call.
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(ErrorText(), SystemText(ERROR_CANCELLED));
  EXPECT_GT(ReadWave(out, 22050, 16, 2).size(), 0u);
}

TEST_F(Dubbing, FailuresNameTheStepAndTheFile) {
  std::string dir = testenv::MakeTempDir();
  // Long enough that the writer's buffer goes out during the main loop.
  std::string good = dir + "/good.wav";
  ASSERT_TRUE(fixtures::WriteSound(good, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050 * 4,
                                   fixtures::Sine(440, 22050)));
  std::string tiny = dir + "/tiny.wav";
  ASSERT_TRUE(fixtures::WriteSound(tiny, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 300,
                                   fixtures::Sine(440, 22050)));
  std::string three = dir + "/three.wav";
  {
    // The application's own writer makes a three-channel file, which the dub must refuse when it
    // reads the channel count.
    CWaveWriter w(three, 22050, 16, 3);
    std::vector<std::int16_t> s(3000, 100);
    w.Write(s.data(), 3000);
  }
  std::string text = testenv::WriteFile(dir + "/text.wav", "not a wave file at all");
  std::string out = dir + "/out.wav";

  struct Case {
    const char* name;
    std::string in, out;
    // A nonzero value caps how large a file may grow while the call runs, so the write fails
    // partway through.
    std::size_t sizeLimit;  // 0: none
    std::string expected;
  } cases[] = {
      {"missing input", dir + "/none.wav", out, 0,
       "Error occurs while opening " + dir + "/none.wav: " + SystemText(ERROR_FILE_NOT_FOUND)},
      {"no wave file", text, out, 0,
       "Error occurs while opening " + text + ": " + SystemText(ERROR_INVALID_TARGET_HANDLE)},
      {"output folder missing", good, dir + "/no/out.wav", 0,
       "Error occurs while opening " + dir + "/no/out.wav: " + SystemText(ERROR_FILE_NOT_FOUND)},
      {"three channels", three, out, 0,
       "Error occurs while getting channels in " + three + ": " + SystemText(ERROR_BAD_FORMAT)},
      {"write fails", good, out, 44 + 100,
       "Error occurs while writing " + out + ": " + SystemText(ERROR_FILE_TOO_LARGE)},
      // So short that everything comes out while flushing.
      {"write fails while flushing", tiny, out, 44 + 10,
       "Error occurs while writting " + out + ": " + SystemText(ERROR_FILE_TOO_LARGE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastErrorText("");
    // Removing the output first means the existence check afterwards reflects only this call.
    std::filesystem::remove(c.out);
    int result;
    if (c.sizeLimit) {
      // The limit is scoped to the call, so reading the output back afterwards is not limited.
      fixtures::FileSizeLimit limit(c.sizeLimit);
      result = DubWaveFile(c.in, c.out, 10, 0, 0);
    } else {
      result = DubWaveFile(c.in, c.out, 10, 0, 0);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ErrorText(), c.expected);
    // The failure must show up only in the text; the error code must stay 0.
    EXPECT_EQ(GetLastError(), 0u);
    // Whatever was created is a complete wave file.
    if (std::filesystem::exists(c.out)) {
      SetLastError(0);
      CWaveReader r(c.out);
      EXPECT_EQ(GetLastError(), 0u);
    }
  }
}
