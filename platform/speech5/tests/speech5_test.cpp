/*
 * Tests the voice against a fake engine and a fake audio device that the fixture installs, so the
 * test controls both synthesis output and playback progress. Each fixture test gets a fresh
 * device, engine, voice and notify target. The notify callback drains every queued event into got,
 * and helpers count or filter those by event id and stream number. Playback moves forward only
 * through the fake's pump, play and advance calls, which lets tests check which events are
 * released at a given point of the audio. Wave files are checked with a small header reader.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fake_audio.h"
#include "fake_speech5.h"
#include "speech5.h"
#include "testenv.h"

using namespace plat::speech5;
namespace fa = plat::audio::fake;

namespace {

// Fields of a canonical 44-byte wave header. They stay zero, and data stays empty, when the file
// is not one.
struct WavInfo {
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0, riffSize = 0, dataSize = 0;
  std::uint64_t fileSize = 0;
  std::string data;
};

std::uint32_t U32(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
std::uint16_t U16(const std::string& s, std::size_t at) {
  return std::uint16_t(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

// Expects a 16-byte fmt chunk with the data chunk at offset 36. Any other layout, or a file under
// 44 bytes, returns zeros, which then fail the checks. substr keeps at most what the file holds.
WavInfo ReadWav(const std::string& path) {
  std::string s = testenv::ReadFile(path);
  WavInfo w;
  w.fileSize = s.size();
  if (s.size() < 44 || s.compare(0, 4, "RIFF") || s.compare(8, 8, "WAVEfmt ") || s.compare(36, 4, "data"))
    return w;
  w.riffSize = U32(s, 4);
  w.tag = U16(s, 20);
  w.channels = U16(s, 22);
  w.rate = U32(s, 24);
  w.bits = U16(s, 34);
  w.dataSize = U32(s, 40);
  w.data = s.substr(44, w.dataSize);
  return w;
}

class Speech5Test : public ::testing::Test {
 protected:
  // The fakes are installed before the Voice is made, and they are removed only after TearDown has
  // destroyed it.
  void SetUp() override {
    device = &fa::FakeDevice::Install();
    engine = fake::Install();
    voice = std::make_unique<Voice>();
    target = std::make_unique<QObject>();
    voice->SetNotifyTarget(target.get(), [this] { Drain(); });
  }
  // The voice goes first, so it is gone before the fakes it used are uninstalled.
  void TearDown() override {
    voice.reset();
    fake::Uninstall();
    fa::FakeDevice::Uninstall();
  }
  // Pulls events one at a time until GetEvents stops returning S_OK.
  void Drain() {
    std::vector<Event> evs;
    while (voice->GetEvents(1, &evs) == S_OK) got.push_back(evs[0]);
  }
  bool HasEnd(std::uint32_t stream) const {
    for (auto& e : got)
      if (e.id == SPEI_END_INPUT_STREAM && e.streamNumber == stream) return true;
    return false;
  }
  int Count(EventId id, std::uint32_t stream) const {
    int n = 0;
    for (auto& e : got) n += e.id == id && e.streamNumber == stream;
    return n;
  }
  std::vector<Event> Words(std::uint32_t stream) const {
    std::vector<Event> w;
    for (auto& e : got)
      if (e.id == SPEI_WORD_BOUNDARY && e.streamNumber == stream) w.push_back(e);
    return w;
  }

  fa::FakeDevice* device = nullptr;
  std::shared_ptr<fake::FakeEngine> engine;
  std::unique_ptr<Voice> voice;
  std::unique_ptr<QObject> target;
  std::vector<Event> got;
};

}  // namespace

// Each stream format number maps to a rate, bit depth and channel count; 3 and 40 lie outside the
// table and are refused.
TEST(Speech5Formats, StreamFormatsMapToWaveFormats) {
  struct Case {
    int format;
    bool ok;
    std::uint32_t rate;
    int bits, channels;
  } cases[] = {{3, false, 0, 0, 0},      {4, true, 8000, 8, 1},   {7, true, 8000, 16, 2},
               {11, true, 11025, 16, 2}, {22, true, 22050, 16, 1}, {35, true, 44100, 16, 2},
               {39, true, 48000, 16, 2}, {40, false, 0, 0, 0}};
  for (auto& c : cases) {
    plat::audio::PcmFormat f;
    ASSERT_EQ(StreamFormatToWave(c.format, &f), c.ok) << c.format;
    if (!c.ok) continue;
    EXPECT_EQ(f.rate, c.rate) << c.format;
    EXPECT_EQ(f.bits, c.bits) << c.format;
    EXPECT_EQ(f.channels, c.channels) << c.format;
  }
}

// Rate takes -10 to 10 and volume 0 to 100, both ends included. A refused value leaves the last
// accepted one in place, so the rate reads back -10. Flag 4, both XML flags together and an
// unknown voice id are also refused.
TEST_F(Speech5Test, RateVolumeFormatAndFlagsOutsideTheirRangesAreRefused) {
  EXPECT_EQ(voice->SetRate(-11), E_INVALIDARG);
  EXPECT_EQ(voice->SetRate(11), E_INVALIDARG);
  EXPECT_EQ(voice->SetRate(-10), S_OK);
  EXPECT_EQ(voice->SetVolume(101), E_INVALIDARG);
  EXPECT_EQ(voice->SetVolume(-1), E_INVALIDARG);
  EXPECT_EQ(voice->SetVolume(0), S_OK);
  EXPECT_EQ(voice->GetRate(), -10);
  auto out = AudioOutput::Create(nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->SetFormat(3), SPERR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(out->SetFormat(40), SPERR_UNSUPPORTED_FORMAT);
  HRESULT hr = S_OK;
  EXPECT_FALSE(WaveFileStream::BindToFile(testenv::MakeTempDir() + "/x.wav", 2, &hr));
  EXPECT_EQ(hr, SPERR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(voice->Speak(u"x", SPF_ASYNC | 4), E_INVALIDARG);
  EXPECT_EQ(voice->Speak(u"x", SPF_ASYNC | SPF_IS_XML | SPF_IS_NOT_XML), E_INVALIDARG);
  EXPECT_EQ(voice->SetVoice("HKEY_LOCAL_MACHINE\\nothing"), SPERR_NOT_FOUND);
}

// With LC_ALL set to German, English comes first, then German, then French, and the fake's voice
// without a language id is left out. Attribute names match in any case ("name"). A token id is the
// root, a backslash and a key name that contains no backslash.
TEST_F(Speech5Test, TokensPutEnglishAndTheUserLanguageFirstAndSkipUnknownLanguages) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  auto tokens = EnumVoiceTokens();
  unsetenv("LC_ALL");
  ASSERT_EQ(tokens.size(), 3u);  // the voice without a language id is left out
  std::string name, lang;
  ASSERT_TRUE(tokens[0].GetAttribute("Name", &name));
  EXPECT_EQ(name, "Fake English");
  EXPECT_TRUE(tokens[0].GetAttribute("Language", &lang));
  EXPECT_EQ(lang, "409");
  tokens[1].GetAttribute("name", &name);
  EXPECT_EQ(name, "Fake German");
  tokens[2].GetAttribute("Name", &name);
  EXPECT_EQ(name, "Fake French");
  EXPECT_EQ(tokens[0].id, std::string(kVoiceTokensRoot) + "\\" + tokens[0].keyName);
  EXPECT_EQ(tokens[0].keyName.find('\\'), std::string::npos);
  std::string gender;
  tokens[1].GetAttribute("Gender", &gender);
  EXPECT_EQ(gender, "Male");
  EXPECT_EQ(voice->SetVoice(tokens[2].id), S_OK);
  EXPECT_EQ(voice->GetVoice(), tokens[2].id);
}

TEST_F(Speech5Test, RepeatedNamesAreMadeUnique) {
  fake::FakeEngineOptions o;
  // The two engine voices share the name "Same", and their tokens must still get different names.
  o.voices = {{"a/en", "Same", {"en"}, 1, 0}, {"b/en", "Same", {"en-gb"}, 2, 0}};
  engine = fake::Install(o);
  auto tokens = EnumVoiceTokens();
  ASSERT_EQ(tokens.size(), 2u);
  std::string a, b;
  tokens[0].GetAttribute("Name", &a);
  tokens[1].GetAttribute("Name", &b);
  EXPECT_NE(a, b);
}

TEST_F(Speech5Test, EventsComeInOrderWithUtf16PositionsAsThePlaybackReachesThem) {
  // "wörld" has a non-ASCII letter, "😀x" a surrogate pair.
  const std::u16string text = u"Hello w\u00f6rld \U0001F600x. End";
  std::uint32_t stream = 0;
  ASSERT_EQ(voice->Speak(text, SPF_ASYNC | SPF_IS_NOT_XML, &stream), S_OK);
  EXPECT_EQ(stream, 1u);
  // Only what sits at the very start is delivered before the audio plays.
  ASSERT_TRUE(device->Last() || fa::PumpUntil([&] { return device->Last() != nullptr; }));
  auto sink = device->Last();
  ASSERT_TRUE(sink->WaitWritten(3000));
  // After the first word, a pump with no playback must add no further word and no end.
  fa::PumpUntil([&] { return Count(SPEI_WORD_BOUNDARY, 1) >= 1; }, 20000);
  fa::Pump(30);
  EXPECT_EQ(Count(SPEI_WORD_BOUNDARY, 1), 1);
  EXPECT_FALSE(HasEnd(1));
  // PlayUntil lets the fake device play, which releases the remaining events.
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(1); }));
  ASSERT_GE(got.size(), 7u);
  EXPECT_EQ(got.front().id, SPEI_START_INPUT_STREAM);
  EXPECT_EQ(got.back().id, SPEI_END_INPUT_STREAM);
  EXPECT_EQ(Count(SPEI_START_INPUT_STREAM, 1), 1);
  EXPECT_EQ(Count(SPEI_END_INPUT_STREAM, 1), 1);
  auto w = Words(1);
  ASSERT_EQ(w.size(), 4u);
  std::pair<std::uint32_t, std::uint32_t> want[] = {{0, 5}, {6, 5}, {12, 4}, {17, 3}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w[i].position, want[i].first) << i;
    EXPECT_EQ(w[i].length, want[i].second) << i;
  }
  // Offsets grow word by word.
  for (std::size_t i = 1; i < w.size(); ++i) EXPECT_GT(w[i].audioOffset, w[i - 1].audioOffset);
  // Once done, the status still holds the last word, "End", at 17 for 3 units.
  Status st;
  voice->GetStatus(&st);
  EXPECT_EQ(st.inputWordPos, 17u);
  EXPECT_EQ(st.inputWordLen, 3u);
  EXPECT_EQ(st.runningState, SPRS_DONE);
}

TEST_F(Speech5Test, MarkupBecomesSilenceBookmarksAndMappedPositions) {
  const std::u16string text =
      u"a <silence msec=\"500\"/><BOOKMARK mark='pause 500' /> b&lt;c &gt d & <Other x='1'>e</Other> "
      u"<bookmark mark=\"7\"/>";
  ASSERT_EQ(voice->Speak(text, SPF_ASYNC | SPF_IS_XML), S_OK);
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(1); }));
  auto calls = engine->Calls();
  // The text is cut only at the silence. The empty stretch between the silence and the first
  // bookmark gives no engine call, and neither does the end after the last bookmark. The unknown
  // element is removed but its content "e" stays.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "a ");
  EXPECT_EQ(calls[1].text, " b<c > d & e ");
  auto w = Words(1);
  ASSERT_EQ(w.size(), 6u);
  auto at = [&](std::size_t i) { return text.substr(w[i].position, w[i].length); };
  EXPECT_EQ(at(0), u"a");
  // Mapped back to the caller's text, a word covers the whole entity, with or without ';'.
  EXPECT_EQ(at(1), u"b&lt;c");
  EXPECT_EQ(at(2), u"&gt");
  EXPECT_EQ(at(3), u"d");
  EXPECT_EQ(at(4), u"&");
  EXPECT_EQ(at(5), u"e");
  std::vector<Event> marks;
  for (auto& e : got)
    if (e.id == SPEI_TTS_BOOKMARK) marks.push_back(e);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].bookmark, "pause 500");
  EXPECT_EQ(marks[1].bookmark, "7");
  // A bookmark whose string is a number also reports that number.
  EXPECT_EQ(marks[1].bookmarkNumber, 7);
  // The bookmark comes after the first word and before the second, the silence between them.
  auto pos = [&](const Event& e) { return std::find_if(got.begin(), got.end(), [&](const Event& x) {
                                     return x.id == e.id && x.position == e.position;
                                   }) - got.begin(); };
  EXPECT_LT(pos(w[0]), pos(marks[0]));
  EXPECT_LT(pos(marks[0]), pos(w[1]));
  // "a" (100 samples and a 50 sample gap at 8 kHz), then 500 ms of silence, then the bookmark;
  // output at 22 kHz 16-bit mono.
  const double bytesPer8k = 22050.0 / 8000 * 2;
  // bytesPer8k is about 5.51 output bytes per 8 kHz engine sample. The first word and its gap take
  // 150 samples and the silence 4000, so the bookmark lies about 4150 × 5.51 ≈ 22877 bytes after
  // the first word.
  EXPECT_NEAR(double(marks[0].audioOffset - w[0].audioOffset), (150 + 4000) * bytesPer8k, 8);
  EXPECT_NEAR(double(w[1].audioOffset), double(marks[0].audioOffset), 8);
  auto bytes = device->Last()->Bytes();
  // (the converter rings a little around the edges)
  for (std::uint64_t i = std::uint64_t(200 * bytesPer8k); i < marks[0].audioOffset - 400; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// Speak refuses the unclosed tag itself, so no stream starts and the next request gets stream 1.
TEST_F(Speech5Test, AnUnclosedTagFailsAtOnceAndSpeaksNothing) {
  EXPECT_EQ(voice->Speak(u"hello <silence msec=\"5\"", SPF_ASYNC | SPF_IS_XML), SPERR_XML_BAD_SYNTAX);
  // Without the XML flag the same text is plain text.
  EXPECT_EQ(voice->Speak(u"a<b", SPF_ASYNC | SPF_IS_NOT_XML), S_OK);
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(1); }));
  EXPECT_EQ(Count(SPEI_START_INPUT_STREAM, 1), 1);
  ASSERT_EQ(engine->Calls().size(), 1u);
  EXPECT_EQ(engine->Calls()[0].text, "a<b");
}

TEST_F(Speech5Test, RequestsQueueAndEachStartsAfterTheOneBeforeHasEnded) {
  voice->Speak(u"one two", SPF_ASYNC);
  voice->SetRate(5);
  voice->SetVolume(50);
  voice->Speak(u"three", SPF_ASYNC);
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(2); }));
  std::vector<std::pair<EventId, std::uint32_t>> seq;
  for (auto& e : got)
    if (e.id != SPEI_SENTENCE_BOUNDARY) seq.emplace_back(e.id, e.streamNumber);
  std::vector<std::pair<EventId, std::uint32_t>> want = {
      {SPEI_START_INPUT_STREAM, 1}, {SPEI_WORD_BOUNDARY, 1}, {SPEI_WORD_BOUNDARY, 1},
      {SPEI_END_INPUT_STREAM, 1},   {SPEI_START_INPUT_STREAM, 2}, {SPEI_WORD_BOUNDARY, 2},
      {SPEI_END_INPUT_STREAM, 2}};
  // Sentence boundaries are left out; what remains must be one request entirely after the other.
  EXPECT_EQ(seq, want);
  // Settings were fixed when each request was made.
  auto calls = engine->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].params.rate, 0);
  EXPECT_EQ(calls[1].params.rate, 5);
  auto bytes = device->Last()->Bytes();
  auto sampleAt = [&](std::size_t frame) { return std::int16_t(bytes[2 * frame] | bytes[2 * frame + 1] << 8); };
  // Full volume in the first request's first word, half in the second's.
  const std::size_t firstWordMid = 100 * 22050 / 8000;
  EXPECT_NEAR(sampleAt(firstWordMid), 8000, 40);
  // The second request starts after (100 × 3 + 50) engine samples twice, which is 700 × 22050 /
  // 8000 ≈ 1929 frames; its sample is expected at half the first one's level.
  const std::size_t secondStart = std::size_t((100 * 3 + 50 + 100 * 3 + 50) * 22050.0 / 8000);
  EXPECT_NEAR(sampleAt(secondStart + firstWordMid), 4000, 40);
}

// The device is let go only once nothing of the voice is left to play; the next request opens
// it again.
TEST_F(Speech5Test, TheDeviceIsReleasedOnlyWhenNothingIsLeftToPlay) {
  voice->Speak(u"one two", SPF_ASYNC);
  ASSERT_TRUE(fa::PumpUntil([&] { return !got.empty(); }));
  // While the request plays, ReleaseDevice refuses and the sink stays open.
  EXPECT_FALSE(voice->ReleaseDevice());
  ASSERT_NE(device->Last(), nullptr);
  EXPECT_TRUE(device->Last()->IsOpen());
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(1); }));
  EXPECT_TRUE(voice->ReleaseDevice());
  EXPECT_FALSE(device->Last()->IsOpen());
  voice->Speak(u"three", SPF_ASYNC);
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(2); }));
  // The second request opens a new sink, and once it is done only one device is counted open.
  EXPECT_EQ(device->Sinks().size(), 2u);
  EXPECT_EQ(device->OpenCount(), 1);
  EXPECT_EQ(Count(SPEI_WORD_BOUNDARY, 2), 1);
}

TEST_F(Speech5Test, APurgeGivesExactlyOneEndPerPurgedStreamBeforeTheNextRequest) {
  voice->Speak(u"alpha beta gamma delta. epsilon zeta eta theta.", SPF_ASYNC);
  voice->Speak(u"queued behind", SPF_ASYNC);
  auto sink = (fa::PumpUntil([&] { return device->Last() != nullptr; }), device->Last());
  ASSERT_TRUE(sink);
  ASSERT_TRUE(sink->WaitWritten(2000));
  // The first word, at the very start, comes before any audio plays.
  fa::PumpUntil([&] { return Count(SPEI_WORD_BOUNDARY, 1) >= 1; }, 20000);
  fa::Pump(20);
  const int wordsBefore = Count(SPEI_WORD_BOUNDARY, 1);
  // Play into the second word, but do not drain: the released events are still undelivered.
  auto saved = target.get();
  // With the notify target cleared, the advance releases events without Drain moving them into
  // got.
  voice->SetNotifyTarget(nullptr, nullptr);
  // 600 engine samples in output frames, about 1654, reaches into the second word.
  sink->Advance(std::uint64_t(600 * 22050.0 / 8000));
  voice->SetNotifyTarget(saved, [this] { Drain(); });
  // The purge must stop the sink and end streams 1 and 2 once each. Stream 2 never started, so it
  // gets no start event.
  ASSERT_EQ(voice->Speak(u"next", SPF_ASYNC | SPF_PURGEBEFORESPEAK), S_OK);
  EXPECT_GE(sink->StopCount(), 1);
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(3); }));
  fa::Pump(30);
  EXPECT_EQ(Count(SPEI_END_INPUT_STREAM, 1), 1);
  EXPECT_EQ(Count(SPEI_END_INPUT_STREAM, 2), 1);
  EXPECT_EQ(Count(SPEI_WORD_BOUNDARY, 1), wordsBefore);  // released but undelivered: dropped
  EXPECT_EQ(Count(SPEI_START_INPUT_STREAM, 2), 0);
  // Both ends come before anything of stream 3.
  std::size_t lastEnd = 0, firstOf3 = got.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].id == SPEI_END_INPUT_STREAM && got[i].streamNumber < 3) lastEnd = i;
    if (got[i].streamNumber == 3) firstOf3 = std::min(firstOf3, i);
  }
  EXPECT_LT(lastEnd, firstOf3);
  EXPECT_EQ(Count(SPEI_START_INPUT_STREAM, 3), 1);
  ASSERT_EQ(Words(3).size(), 1u);
}

TEST_F(Speech5Test, PurgeWithoutTextEndsTheStreamOnceAndLaterPlaybackAddsNothing) {
  voice->Speak(u"one two three", SPF_ASYNC);
  fa::PumpUntil([&] { return device->Last() != nullptr; });
  auto sink = device->Last();
  // Writing has begun and one frame is played, so the request has started before it is purged.
  ASSERT_TRUE(sink->WaitWritten(1));
  sink->Advance(1);
  ASSERT_TRUE(fa::PumpUntil([&] { return Count(SPEI_START_INPUT_STREAM, 1) == 1; }));
  // The first empty purge ends stream 1. The second finds nothing left to end.
  voice->Speak(u"", SPF_PURGEBEFORESPEAK);
  voice->Speak(u"", SPF_PURGEBEFORESPEAK);
  // The purges have queued their notices; the output playing on brings no others.
  device->PlayAll();
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(Count(SPEI_END_INPUT_STREAM, 1), 1);
  EXPECT_EQ(voice->WaitForSpeakComplete(0), WAIT_OBJECT_0);
}

// Whoever hears a request's end finds the voice idle, so that its device can go at once (another
// engine is about to speak). Many rounds, since the end used to come a moment before the voice
// was done with the request.
TEST_F(Speech5Test, AtItsEndTheVoiceLetsItsDeviceGo) {
  for (int round = 0; round < 300; ++round) {
    std::uint32_t stream = 0;
    ASSERT_EQ(voice->Speak(u"one", SPF_ASYNC, &stream), S_OK);
    // Heard as soon as it can be: no pause between looks.
    for (int spins = 0; spins < 10000000 && !HasEnd(stream); ++spins) {
      QCoreApplication::processEvents();
      device->PlayAll();
    }
    ASSERT_TRUE(HasEnd(stream));
    // ReleaseDevice must succeed the moment the end is seen, in every round, with no device left
    // open.
    ASSERT_TRUE(voice->ReleaseDevice()) << "round " << round;
    EXPECT_EQ(device->OpenCount(), 0);
  }
}

TEST_F(Speech5Test, SkipJumpsToTheNextSentenceAndKeepsPositions) {
  const std::u16string text = u"One two. Three four. Five six.";
  voice->Speak(text, SPF_ASYNC);
  fa::PumpUntil([&] { return device->Last() != nullptr; });
  auto sink = device->Last();
  // All of it is synthesised: 6 words.
  ASSERT_TRUE(fa::PumpUntil([&] { return voice->WaitForSpeakComplete(0) == WAIT_TIMEOUT && sink->WrittenFrames() > 5000; }));
  // Advancing 10 frames releases only the first word.
  sink->Advance(10);
  ASSERT_TRUE(fa::PumpUntil([&] { return Words(1).size() == 1; }));
  long skipped = 0;
  // Skipping one sentence from inside the first moves on to "Three" at position 9. "two" is never
  // reported, and positions still index the original text.
  EXPECT_EQ(voice->Skip("Sentence", 1, &skipped), S_OK);
  EXPECT_EQ(skipped, 1);
  ASSERT_TRUE(fa::PlayUntil([&] { return HasEnd(1); }));
  auto w = Words(1);
  ASSERT_EQ(w.size(), 5u);  // "two" was skipped
  EXPECT_EQ(text.substr(w[0].position, w[0].length), u"One");
  EXPECT_EQ(text.substr(w[1].position, w[1].length), u"Three");
  EXPECT_EQ(w[1].position, 9u);
  // Only sentence skips are accepted.
  EXPECT_EQ(voice->Skip("Word", 1), E_INVALIDARG);
}

TEST_F(Speech5Test, AClosedWindowIsNeverCalled) {
  int calls = 0;
  auto t = std::make_unique<QObject>();
  voice->SetNotifyTarget(t.get(), [&] { ++calls; });
  voice->Speak(u"one two", SPF_ASYNC);
  // No event loop runs here, so every notice of the request stays queued while it completes.
  for (int i = 0; i < 2000 && !device->Last(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(device->Last());
  for (int i = 0; i < 2000 && voice->WaitForSpeakComplete(1) == WAIT_TIMEOUT; ++i) device->Last()->PlayAll();
  // The target is destroyed before its queued notices run, so the callback must never be called.
  t.reset();
  ASSERT_EQ(voice->WaitForSpeakComplete(0), WAIT_OBJECT_0);
  // Every notice of the finished request was queued before the window closed.
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(calls, 0);
}

TEST_F(Speech5Test, WaveFilesAtFormats7And39HoldTheSpeechAndTheSilence) {
  const std::string dir = testenv::MakeTempDir();
  for (int format : {7, 39}) {
    const std::string path = dir + "/f" + std::to_string(format) + ".wav";
    HRESULT hr = S_OK;
    auto file = WaveFileStream::BindToFile(path, format, &hr);
    ASSERT_EQ(hr, S_OK);
    auto old = voice->GetOutputStream();
    voice->SetOutput(file);
    got.clear();
    std::uint32_t stream = 0;
    ASSERT_EQ(voice->Speak(u"ab <silence msec=\"250\"/>cd", SPF_ASYNC | SPF_IS_XML, &stream), S_OK);
    ASSERT_EQ(voice->WaitForSpeakComplete(5000), WAIT_OBJECT_0);
    voice->SetOutput(old);
    file.reset();
    WavInfo w = ReadWav(path);
    plat::audio::PcmFormat f;
    StreamFormatToWave(format, &f);
    EXPECT_EQ(w.tag, 1);
    EXPECT_EQ(w.channels, f.channels);
    EXPECT_EQ(w.rate, f.rate);
    EXPECT_EQ(w.bits, f.bits);
    // The RIFF size is the data plus the 36 header bytes after that field, and the file is exactly
    // the header and the data.
    EXPECT_EQ(w.riffSize, 36 + w.dataSize);
    EXPECT_EQ(w.fileSize, 44u + w.dataSize);
    // Two words of 2 letters with gaps and 250 ms: 2 * 250 + 2000 engine samples at 8 kHz.
    const double seconds = double(w.dataSize) / f.BytesPerSecond();
    EXPECT_NEAR(seconds, (2 * 250 + 2000) / 8000.0, 0.01) << format;
    // Events of a file come as it is written, with the end last.
    fa::PumpUntil([&] { return HasEnd(stream); });
    EXPECT_EQ(Words(stream).size(), 2u);
    EXPECT_EQ(got.back().id, SPEI_END_INPUT_STREAM);
  }
}

TEST_F(Speech5Test, AStopFromAnotherThreadEndsABlockingFileWriteWithAValidShorterFile) {
  // At 20 ms per word, the 500-word text takes about 10 s, long enough to stop it part-way.
  engine->SetDelayPerWordMs(20);
  const std::string path = testenv::MakeTempDir() + "/stop.wav";
  std::atomic<int> state{5};
  std::atomic<bool> returned{false};
  std::chrono::steady_clock::time_point stoppedAt, returnedAt;
  std::thread worker([&] {
    HRESULT hr = S_OK;
    auto file = WaveFileStream::BindToFile(path, 22, &hr);
    ASSERT_TRUE(file);
    voice->SetOutput(file);
    std::u16string text;
    for (int i = 0; i < 500; ++i) text += u"word ";
    voice->Speak(text, SPF_ASYNC | SPF_IS_NOT_XML);
    // The worker waits until the request completes or the main thread sets state to 0.
    while (voice->WaitForSpeakComplete(10) == WAIT_TIMEOUT && state == 5) {
    }
    voice->SetOutput(nullptr);
    returnedAt = std::chrono::steady_clock::now();
    returned = true;
  });
  // The stop comes once some speech is in the file, however long the machine took to get there.
  const bool writing = testenv::SpinUntil([&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return returned || (!ec && size > 44);
  }, 30000);
  // The purge comes from the main thread while the worker is still waiting on the request.
  voice->Speak(u"", SPF_PURGEBEFORESPEAK);
  stoppedAt = std::chrono::steady_clock::now();
  state = 0;
  worker.join();
  ASSERT_TRUE(writing);
  ASSERT_TRUE(returned);
  // The whole text takes 500 words x 20 ms: a write that only ended by itself took all of it.
  EXPECT_LT(returnedAt - stoppedAt, std::chrono::milliseconds(5000));
  WavInfo w = ReadWav(path);
  EXPECT_EQ(w.tag, 1);
  EXPECT_GT(w.dataSize, 0u);
  EXPECT_LT(w.dataSize, 500u * (400 + 50) * 22050 / 8000 * 2);
  EXPECT_EQ(w.fileSize, 44u + w.dataSize);
}

// A write the file refuses (here past a lowered size limit, as past 4 GB) ends the request
// there: nothing more is spoken into the file, its header stays true, and the request's end
// (and a blocking Speak) carries the refusal instead of passing for a finished file.
TEST_F(Speech5Test, AWriteTheFileRefusesFailsTheRequest) {
  const std::string dir = testenv::MakeTempDir();
  struct Limit {
    // Lowers the writer's data limit to 5000 bytes and restores the old value when it leaves
    // scope, even if an assertion fails.
    std::uint64_t old = plat::audio::WaveFileWriter::dataLimit.exchange(5000);
    ~Limit() { plat::audio::WaveFileWriter::dataLimit = old; }
  } limit;
  const HRESULT tooLarge = plat::audio::HResultFromWin32(ERROR_FILE_TOO_LARGE);
  // A blocking and an asynchronous Speak must both report the refusal.
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking" : "asynchronous");
    const std::string path = dir + (blocking ? "/blocking.wav" : "/async.wav");
    const std::size_t callsBefore = engine->Calls().size();
    HRESULT hr = S_OK;
    auto file = WaveFileStream::BindToFile(path, 22, &hr);
    ASSERT_TRUE(file);
    voice->SetOutput(file);
    got.clear();
    std::uint32_t stream = 0;
    const std::u16string text = u"one two three four five six seven <silence msec=\"500\"/>eight nine";
    if (blocking) {
      EXPECT_EQ(voice->Speak(text, SPF_IS_XML, &stream), tooLarge);
    } else {
      ASSERT_EQ(voice->Speak(text, SPF_ASYNC | SPF_IS_XML, &stream), S_OK);
      ASSERT_EQ(voice->WaitForSpeakComplete(5000), WAIT_OBJECT_0);
    }
    ASSERT_TRUE(fa::PumpUntil([&] { return HasEnd(stream); }));
    EXPECT_EQ(got.back().id, SPEI_END_INPUT_STREAM);
    EXPECT_EQ(got.back().result, tooLarge);
    EXPECT_EQ(file->WriteResult(), tooLarge);
    // The words after the refusal, and the text after the silence, were never made.
    EXPECT_LT(Words(stream).size(), 7u);
    // Only the text before the silence reaches the engine, because the refusal ends the request
    // before the second piece.
    EXPECT_EQ(engine->Calls().size() - callsBefore, 1u);
    voice->SetOutput(nullptr);
    file.reset();
    const WavInfo w = ReadWav(path);
    EXPECT_GT(w.dataSize, 0u);
    EXPECT_LE(w.dataSize, 5000u);
    EXPECT_EQ(w.fileSize, 44u + w.dataSize);
  }
}

// Binding through a symbolic link must fail and leave the file it points to unchanged.
TEST_F(Speech5Test, AFileIsNotCreatedThroughASymbolicLink) {
  const std::string dir = testenv::MakeTempDir();
  testenv::WriteFile(dir + "/victim", "keep");
  std::filesystem::create_symlink(dir + "/victim", dir + "/link.wav");
  HRESULT hr = S_OK;
  EXPECT_FALSE(WaveFileStream::BindToFile(dir + "/link.wav", 22, &hr));
  EXPECT_TRUE(plat::audio::Failed(hr));
  EXPECT_EQ(testenv::ReadFile(dir + "/victim"), "keep");
}

TEST_F(Speech5Test, SynchronousSpeakReturnsWhenPlayed) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    voice->Speak(u"one", 0);
    done = true;
  });
  // Speak with no flags blocks its own thread, so the main thread pumps until that thread reports
  // it has returned.
  fa::PumpUntil([&] { return done.load(); }, 5000, true);
  t.join();
  EXPECT_TRUE(done);
}
