#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>

#include "fake_audio.h"
#include "speech4.h"
#include "speech4_engine.h"
#include "testenv.h"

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
