/*
 * Runs the voice against the espeak-ng engine rather than a fake. It checks the listed voice
 * tokens, speaks a marked-up paragraph into wave files at two stream formats, and speaks plain
 * text to the default output. Events are collected by a notify callback that drains the voice's
 * queue one event at a time. Each speaking test pumps until the end-of-stream event has arrived.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <cstdlib>
#include <set>

#include "fake_audio.h"
#include "speech5.h"
#include "testenv.h"

using namespace plat::speech5;

namespace {

// Little-endian 32-bit read from the wave bytes at offset at, as the header stores its fields.
std::uint32_t U32(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

std::string NameOf(const VoiceToken& t) {
  std::string n;
  t.GetAttribute("Name", &n);
  return n;
}

}  // namespace

TEST(EspeakSmoke, VoicesAreListedWithLanguageIdsAndUniqueNames) {
  HRESULT hr = S_OK;
  auto tokens = EnumVoiceTokens(&hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_GT(tokens.size(), 50u);
  std::string lang;
  tokens[0].GetAttribute("Language", &lang);
  EXPECT_EQ(lang, "409") << NameOf(tokens[0]);
  // Every token must have a name no other token has and a nonzero hexadecimal language id.
  std::set<std::string> names;
  for (auto& t : tokens) {
    EXPECT_TRUE(names.insert(NameOf(t)).second) << NameOf(t);
    ASSERT_TRUE(t.GetAttribute("Language", &lang));
    EXPECT_NE(std::strtol(lang.c_str(), nullptr, 16), 0) << NameOf(t);
  }
}

TEST(EspeakSmoke, AParagraphWithPausesIntoWaveFilesAtFormats7And39) {
  // The silence and the upper-case bookmark sit between the two sentences, and &lt; and &gt; check
  // entity decoding against the engine's word marks.
  const std::u16string text =
      u"Caf\u00e9 cr\u00e8me is good. <silence msec=\"700\"/><BOOKMARK mark='pause 700' />The end &lt;really&gt;.";
  const std::string dir = testenv::MakeTempDir();
  for (int format : {7, 39}) {
    Voice voice;
    std::vector<Event> got;
    QObject target;
    voice.SetNotifyTarget(&target, [&] {
      std::vector<Event> e;
      while (voice.GetEvents(1, &e) == S_OK) got.push_back(e[0]);
    });
    const std::string path = dir + "/p" + std::to_string(format) + ".wav";
    HRESULT hr = S_OK;
    auto file = WaveFileStream::BindToFile(path, format, &hr);
    ASSERT_TRUE(file);
    voice.SetOutput(file);
    ASSERT_EQ(voice.Speak(text, SPF_ASYNC | SPF_IS_XML), S_OK);
    ASSERT_EQ(voice.WaitForSpeakComplete(20000), WAIT_OBJECT_0);
    // The stream and the output are both let go so the voice is done with the file before it is
    // read.
    file.reset();
    voice.SetOutput(nullptr);
    // Events come through the notify target, so pumping goes on until the end-of-stream event is
    // in got.
    plat::audio::fake::PumpUntil([&] { return !got.empty() && got.back().id == SPEI_END_INPUT_STREAM; });
    const std::string s = testenv::ReadFile(path);
    plat::audio::PcmFormat f;
    StreamFormatToWave(format, &f);
    ASSERT_GT(s.size(), 44u);
    // Offset 24 holds the sample rate and 40 the data size in bytes; dividing by bytes per second
    // gives the length, expected between 2.5 and 8 s.
    EXPECT_EQ(U32(s, 24), f.rate);
    const double seconds = double(U32(s, 40)) / f.BytesPerSecond();
    EXPECT_GT(seconds, 2.5);
    EXPECT_LT(seconds, 8.0);
    // Words land on the words of the text, markup included.
    std::vector<std::u16string> words;
    std::uint64_t bookmarkAt = 0, endWordAt = 0;
    for (auto& e : got) {
      if (e.id == SPEI_WORD_BOUNDARY) {
        // Word positions and lengths index the UTF-16 text given to Speak, markup included.
        words.push_back(text.substr(e.position, e.length));
        if (words.back() == u"end") endWordAt = e.audioOffset;
      }
      if (e.id == SPEI_TTS_BOOKMARK) bookmarkAt = e.audioOffset;
    }
    std::vector<std::u16string> want = {u"Caf\u00e9", u"cr\u00e8me", u"is", u"good", u"The", u"end", u"&lt;really&gt;"};
    EXPECT_EQ(words.size(), want.size());
    // The counts must match, but each heard word only has to lie inside the wanted one.
    for (std::size_t i = 0; i < std::min(words.size(), want.size()); ++i)
      EXPECT_NE(want[i].find(words[i]), std::u16string::npos) << i;  // "<really>" is the word "really"
    // The silence lies before the bookmark: the 700 ms before it are quiet.
    ASSERT_GT(bookmarkAt, 0u);
    // audioOffset counts data bytes, and the data starts after the 44-byte header. The 600 ms just
    // before the bookmark are checked, leaving 100 ms of the 700 ms as margin. At format 39, 48000
    // Hz 16-bit stereo is 192000 bytes/s, so 115200 bytes are read.
    const std::size_t quietFrom = 44 + bookmarkAt - f.BytesPerSecond() * 6 / 10;
    int loud = 0;
    // Samples are read as little-endian 16-bit; any magnitude above 200 counts as loud.
    for (std::size_t i = quietFrom; i < 44 + bookmarkAt; i += 2)
      loud += std::abs(std::int16_t(std::uint8_t(s[i]) | std::uint8_t(s[i + 1]) << 8)) > 200;
    EXPECT_EQ(loud, 0);
    EXPECT_GT(endWordAt, bookmarkAt);
  }
}

TEST(EspeakSmoke, SpeaksThroughTheDummyDriverWithEventsInOrder) {
  Voice voice;
  std::vector<Event> got;
  QObject target;
  voice.SetNotifyTarget(&target, [&] {
    std::vector<Event> e;
    while (voice.GetEvents(1, &e) == S_OK) got.push_back(e[0]);
  });
  ASSERT_EQ(voice.Speak(u"Hello there.", SPF_ASYNC), S_OK);
  ASSERT_TRUE(plat::audio::fake::PumpUntil(
      [&] { return !got.empty() && got.back().id == SPEI_END_INPUT_STREAM; }, 10000));
  EXPECT_EQ(got.front().id, SPEI_START_INPUT_STREAM);
  int words = 0;
  for (auto& e : got) words += e.id == SPEI_WORD_BOUNDARY;
  // "Hello there." has two words, so exactly two word boundaries must arrive, after the
  // start-of-stream event.
  EXPECT_EQ(words, 2);
}
