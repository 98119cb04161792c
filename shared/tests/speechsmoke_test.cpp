// Speaks through the real engines into wave files and looks for the silences of pause tags.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "errortext.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"
#include "teststore.h"

namespace {

class Done : public SpeechListener {
 public:
  int finished = 0;
  void onSpeechStarted() override {}
  void onSpeechFinished() override { ++finished; }
  void onSpeechWord(int, int) override {}
};

struct Wave {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

bool ReadWave(const std::string& bytes, Wave* w) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  std::size_t p = 12;
  bool fmt = false;
  while (p + 8 <= bytes.size()) {
    std::uint32_t n;
    std::memcpy(&n, bytes.data() + p + 4, 4);
    const std::string id = bytes.substr(p, 4);
    if (id == "fmt " && n >= 16 && p + 8 + 16 <= bytes.size()) {
      std::uint16_t bits;
      std::memcpy(&w->channels, bytes.data() + p + 10, 2);
      std::memcpy(&w->rate, bytes.data() + p + 12, 4);
      std::memcpy(&bits, bytes.data() + p + 22, 2);
      if (bits != 16) return false;
      fmt = true;
    } else if (id == "data" && fmt) {
      const std::size_t len = std::min<std::size_t>(n, bytes.size() - p - 8);
      w->samples.resize(len / 2);
      std::memcpy(w->samples.data(), bytes.data() + p + 8, w->samples.size() * 2);
      return true;
    }
    p += 8 + n + (n & 1);
  }
  return false;
}

// The longest stretch of (near) silence between the first and the last sound, in ms.
int LongestInnerSilenceMs(const Wave& w) {
  const std::size_t frames = w.samples.size() / w.channels;
  std::size_t first = frames, last = 0;
  auto loud = [&](std::size_t f) {
    for (int c = 0; c < w.channels; ++c)
      if (std::abs(w.samples[f * w.channels + static_cast<std::size_t>(c)]) > 300) return true;
    return false;
  };
  for (std::size_t f = 0; f < frames; ++f)
    if (loud(f)) {
      first = std::min(first, f);
      last = f;
    }
  std::size_t best = 0, run = 0;
  for (std::size_t f = first; f < last; ++f) {
    run = loud(f) ? 0 : run + 1;
    best = std::max(best, run);
  }
  return static_cast<int>(best * 1000 / w.rate);
}

class SpeechSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    store::Wipe();  // what an earlier test stored is not this one's
    ASSERT_EQ(StartSpeech(settings_), 1);
  }
  void TearDown() override { ShutdownSpeech(); }
  int FindKind(int kind, int languageId) {
    for (int i = 0; i < settings_.voiceCount; ++i) {
      const VoiceRecord& v = *settings_.voices[static_cast<std::size_t>(i)];
      if (v.kind == kind && v.languageId == languageId) return i;
    }
    return -1;
  }
  CSettings settings_;
};

TEST_F(SpeechSmoke, PauseTagsBecomeSilenceInBothEngines) {
  const std::string doc = "Hello there. <pause value=\"1500\"/> And again.";
  for (int kind : {5, 4}) {
    const int voice = FindKind(kind, 1033);
    ASSERT_GE(voice, 0) << "no English voice of kind " << kind;
    const std::string path = testenv::MakeTempDir("smoke") + "/pause.wav";
    const std::string text = ConvertPauseTags(voice, doc);
    Done done;
    settings_.CurrentOutputFormat = 22;  // 22 kHz 16-bit mono
    ASSERT_TRUE(Speak(&done, 0, 100, voice, text, path.c_str(), true)) << LastErrorText();
    if (kind == 4) {
      QElapsedTimer t;
      t.start();
      while (done.finished == 0 && t.elapsed() < 45000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      ASSERT_EQ(done.finished, 1);
    }
    Wave w;
    ASSERT_TRUE(ReadWave(testenv::ReadFile(path), &w)) << kind;
    const int silence = LongestInnerSilenceMs(w);
    EXPECT_GE(silence, 1400) << "kind " << kind;
    EXPECT_LE(silence, 2500) << "kind " << kind;
  }
}

}  // namespace

// With an empty store, English reads with the older engine's best voice, not its 8 kHz one.
TEST_F(SpeechSmoke, EnglishDefaultsToTheOlderEnginesBestVoice) {
  const int english = FindVoice("1033", kFindLanguage);
  ASSERT_GE(english, 0);
  const LanguageRecord& record = *settings_.languages[static_cast<std::size_t>(english)];
  EXPECT_EQ(record.voiceName, settings_.voices[static_cast<std::size_t>(FindKind(4, 1033))]->name);
  EXPECT_EQ(record.voiceName, "slt");
}
