#include <flite/flite.h>
#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>

#include "fake_audio.h"
#include "speech4.h"
#include "speech4_engine.h"
#include "testenv.h"

extern "C" {
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
}

using namespace plat::speech4;

namespace {

class Recorder : public IBufNotifySink {
 public:
  void TextDataStarted(std::uint64_t) override { notes.push_back('S'); }
  void TextDataDone(std::uint64_t, std::uint32_t f) override {
    notes.push_back('D');
    flags = f;
  }
  void BookMark(std::uint64_t, std::uint32_t m) override {
    notes.push_back('M');
    marks.push_back(m);
  }
  void WordPosition(std::uint64_t, std::uint32_t o) override {
    notes.push_back('W');
    words.push_back(o);
  }
  std::string notes;
  std::vector<std::uint32_t> words, marks;
  std::uint32_t flags = 99;
};

std::uint32_t U32(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

}  // namespace

// Best first: the first listed voice becomes English's default, so the 8 kHz voice comes last.
TEST(FliteSmoke, ListsTheInstalledVoicesBestFirst) {
  auto modes = EnumModes();
  std::vector<std::string> names;
  for (auto& m : modes) names.push_back(m.modeName);
  EXPECT_EQ(names, (std::vector<std::string>{"slt", "rms", "awb", "kal16", "kal"}));
  std::vector<std::uint32_t> rates;
  for (const EngineVoice& v : DefaultEngine()->Voices()) rates.push_back(v.sampleRate);
  EXPECT_TRUE(std::is_sorted(rates.rbegin(), rates.rend()));
  EXPECT_EQ(rates.front(), 16000u);
}

TEST(FliteSmoke, WritesAFileWithWordsAtTheirByteOffsets) {
  auto modes = EnumModes();
  ASSERT_FALSE(modes.empty());
  const std::string path = testenv::MakeTempDir() + "/f.wav";
  auto file = AudioFile::Create();
  ASSERT_EQ(file->Set(path, 1), S_OK);
  std::shared_ptr<EngineCentral> c;
  ASSERT_EQ(EngineCentral::Select(modes[2].modeId, file, &c), S_OK);
  auto rec = std::make_shared<Recorder>();
  const std::string text = "Hello there, \\Pau=500\\\\Mrk=500\\friends of mine.";
  ASSERT_EQ(c->TextData(CHARSET_TEXT, TTSDATAFLAG_TAGGED, text, rec), S_OK);
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return rec->flags != 99; }, 20000));
  EXPECT_EQ(rec->flags, 0u);
  EXPECT_EQ(rec->notes.front(), 'S');
  EXPECT_EQ(rec->words, (std::vector<std::uint32_t>{0, 6, std::uint32_t(text.find("friends")),
                                                    std::uint32_t(text.find("of")), std::uint32_t(text.find("mine"))}));
  EXPECT_EQ(rec->marks, (std::vector<std::uint32_t>{500}));
  file->Flush();
  const std::string s = testenv::ReadFile(path);
  ASSERT_GT(s.size(), 44u);
  EXPECT_EQ(U32(s, 24), 16000u);
  const double seconds = U32(s, 40) / 32000.0;
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 6.0);
}

TEST(FliteSmoke, SpeaksThroughTheDummyDriver) {
  auto modes = EnumModes();
  ASSERT_FALSE(modes.empty());
  std::shared_ptr<EngineCentral> c;
  ASSERT_EQ(EngineCentral::Select(modes[0].modeId, AudioDevice::Create(nullptr), &c), S_OK);
  auto rec = std::make_shared<Recorder>();
  c->TextData(CHARSET_TEXT, 0, "Good day.", rec);
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return rec->flags != 99; }, 10000));
  EXPECT_EQ(rec->notes, "SWWD");
}

// A long run without blanks is synthesised piece by piece; as one utterance it took gigabytes.
TEST(FliteSmoke, CutsALongRunWithoutBlanksIntoBoundedPieces) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "x.wav\"/>";
  int calls = 0;
  const HRESULT hr = DefaultEngine()->Synthesize(
      "kal", text, 1.0, [&](const std::int16_t*, std::size_t, const std::vector<WordMark>&) {
        ++calls;
        return true;
      });
  EXPECT_EQ(hr, S_OK);
  EXPECT_GE(calls, static_cast<int>(text.size() / 700));
}

namespace {

std::uint32_t RateOf(const std::string& voice) {
  for (const EngineVoice& v : DefaultEngine()->Voices())
    if (v.name == voice) return v.sampleRate;
  return 0;
}

std::string Digits(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += char('0' + (i * 7 + i / 10) % 10);
  return s;
}

}  // namespace

// A stop must be seen while flite still works on a piece: 600 digits said one by one are two
// and a half minutes of speech, seconds of work for the voices built from recorded speech.
TEST(FliteSmoke, AStopIsSeenBeforeMuchSpeechIsMade) {
  struct Case {
    const char* voice;
    std::string text;
    int stopAtCall;  // the call of fn that answers "stop"
  };
  const std::vector<Case> cases = {
      // before the first waveform is made
      {"slt", Digits(1200), 1},
      // while a waveform grows
      {"slt", Digits(1200), 4},
      {"kal", Digits(1200), 4},
      {"rms", std::string(1200, 'q'), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.voice) + " stops at call " + std::to_string(c.stopAtCall));
    int calls = 0;
    std::size_t samples = 0;
    const HRESULT hr = DefaultEngine()->Synthesize(
        c.voice, c.text, 1.0, [&](const std::int16_t*, std::size_t n, const std::vector<WordMark>&) {
          samples += n;
          return ++calls < c.stopAtCall;
        });
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(calls, c.stopAtCall);
    EXPECT_LE(samples, std::size_t(RateOf(c.voice)) * 25);
  }
}

// Each piece a voice built from recorded speech hands over is at most about 20 s of speech, and
// nothing of the run is lost.
TEST(FliteSmoke, ARunThatSaysMuchIsMadeInShortPieces) {
  const std::string text = Digits(700);
  const std::size_t rate = RateOf("awb");
  std::size_t longest = 0, total = 0;
  std::vector<std::size_t> offsets;
  const HRESULT hr = DefaultEngine()->Synthesize(
      "awb", text, 1.0, [&](const std::int16_t*, std::size_t n, const std::vector<WordMark>& words) {
        longest = std::max(longest, n);
        total += n;
        for (const WordMark& w : words) offsets.push_back(w.offset);
        return true;
      });
  EXPECT_EQ(hr, S_OK);
  EXPECT_LE(longest, rate * 25);
  // Every digit is said: about a quarter of a second each.
  EXPECT_GE(total, rate * text.size() / 5);
  EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
  ASSERT_FALSE(offsets.empty());
  EXPECT_LT(offsets.back(), text.size());
}

// Plain text sounds as flite itself makes it, sentence by sentence, also a long sentence. The
// voices built from recorded speech mix in noise, so of theirs only the length can be compared.
TEST(FliteSmoke, PlainTextSoundsAsFliteMakesIt) {
  const std::vector<std::string> sentences = {
      "The quick brown fox jumps over the lazy dog. ",
      "When the evening came and the wind turned cold over the hills the old shepherd gathered "
      "his flock and walked slowly down the winding path towards the village where the lights "
      "of the houses were already burning in every window and the smell of bread hung in the "
      "air. ",
      "Then it rested.",
  };
  std::string text;
  for (const std::string& s : sentences) text += s;
  for (const char* voice : {"kal", "slt"}) {
    SCOPED_TRACE(voice);
    std::vector<std::int16_t> made;
    ASSERT_EQ(DefaultEngine()->Synthesize(voice, text, 1.0,
                                          [&](const std::int16_t* p, std::size_t n, const std::vector<WordMark>&) {
                                            made.insert(made.end(), p, p + n);
                                            return true;
                                          }),
              S_OK);
    const bool exact = std::string(voice) == "kal";
    cst_voice* v = exact ? register_cmu_us_kal(nullptr) : register_cmu_us_slt(nullptr);
    std::vector<std::int16_t> expected;
    for (const std::string& s : sentences) {
      cst_wave* w = flite_text_to_wave(s.c_str(), v);
      ASSERT_NE(w, nullptr);
      expected.insert(expected.end(), w->samples, w->samples + w->num_samples);
      delete_wave(w);
    }
    EXPECT_EQ(made.size(), expected.size());
    if (exact) {
      EXPECT_TRUE(made == expected);
    }
  }
}
