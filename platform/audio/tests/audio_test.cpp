/*
 * Tests the audio layer. WaveOut runs over the fake device and over SDL's drivers, with its
 * notices handled through the Qt event queue, so each test pumps events before checking. Other
 * tests cover how Snapshot hands out elements, WaveFileWriter's header, size limit and
 * symbolic-link refusal, how SpeechWaveFile settles its format, and PcmConverter's rate, channel,
 * sample-size and gain conversion.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "audioout.h"
#include "fake_audio.h"
#include "speechout.h"
#include "testenv.h"

using namespace plat::audio;
namespace fa = plat::audio::fake;

namespace {

// One notice from WaveOut: the message and the buffer id it carries, compared as a pair.
struct Notice {
  std::uint32_t msg;
  std::uint64_t buffer;
  bool operator==(const Notice&) const = default;
};

// Reads a little-endian 32-bit field at byte offset at. The top byte is widened to 32 bits
// unsigned before the 24-bit shift so it never shifts into the sign of an int.
std::uint32_t U32(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

// Each test gets a freshly installed fake device. Record appends every notice that reaches owner
// to got.
class WaveOutFake : public ::testing::Test {
 protected:
  void SetUp() override { device = &fa::FakeDevice::Install(); }
  void TearDown() override { fa::FakeDevice::Uninstall(); }
  WaveOut::Notice Record() {
    return [this](std::uint32_t m, std::uint64_t b) { got.push_back({m, b}); };
  }
  fa::FakeDevice* device = nullptr;
  QObject owner;
  std::vector<Notice> got;
};

}  // namespace

// At 11025 Hz mono 8-bit a byte is a frame, so a is 1000 frames. After Advance(999) buffer a is
// one frame short and nothing new arrives. Advance(1) completes it. The second PlayAll finds
// nothing unplayed, so b is reported done only once.
TEST_F(WaveOutFake, EachBufferIsReportedDoneOnceWhenPlayed) {
  WaveOut out;
  ASSERT_EQ(out.Open({11025, 1, 8}, &owner, Record()), S_OK);
  std::vector<std::uint8_t> a(1000, 128), b(500, 128);
  std::uint64_t ia = 0, ib = 0;
  ASSERT_EQ(out.Write(a.data(), a.size(), &ia), S_OK);
  ASSERT_EQ(out.Write(b.data(), b.size(), &ib), S_OK);
  fa::Pump(10);
  EXPECT_EQ(got, (std::vector<Notice>{{MM_WOM_OPEN, 0}}));
  device->Last()->Advance(999);
  fa::Pump(10);
  EXPECT_EQ(got.size(), 1u);
  device->Last()->Advance(1);
  fa::Pump(10);
  EXPECT_EQ(got.back(), (Notice{MM_WOM_DONE, ia}));
  device->Last()->PlayAll();
  device->Last()->PlayAll();
  fa::Pump(10);
  EXPECT_EQ(got, (std::vector<Notice>{{MM_WOM_OPEN, 0}, {MM_WOM_DONE, ia}, {MM_WOM_DONE, ib}}));
  ASSERT_EQ(out.Close(), S_OK);
  fa::Pump(10);
  EXPECT_EQ(got.back(), (Notice{MM_WOM_CLOSE, 0}));
}

// At 22050 Hz, 16-bit stereo, 4000 bytes are 1000 frames. Reset posts DONE for the unplayed
// buffer, delivered only by the later Pump. PlayAll and a second Reset after it add no second
// DONE.
TEST_F(WaveOutFake, ResetReportsPendingBuffersAfterItReturnsAndOnlyOnce) {
  WaveOut out;
  ASSERT_EQ(out.Open({22050, 2, 16}, &owner, Record()), S_OK);
  std::vector<std::uint8_t> a(4000, 0);
  std::uint64_t id = 0;
  out.Write(a.data(), a.size(), &id);
  fa::Pump(10);
  got.clear();
  ASSERT_EQ(out.Reset(), S_OK);
  EXPECT_TRUE(got.empty());  // never inside the call
  fa::Pump(10);
  EXPECT_EQ(got, (std::vector<Notice>{{MM_WOM_DONE, id}}));
  device->Last()->PlayAll();
  out.Reset();
  ASSERT_EQ(out.Close(), S_OK);
  fa::Pump(10);
  EXPECT_EQ(got, (std::vector<Notice>{{MM_WOM_DONE, id}, {MM_WOM_CLOSE, 0}}));
  EXPECT_FALSE(out.IsOpen());
}

// The owner is destroyed after play and close but before any event is handled, so every notice
// posted for it must be dropped.
TEST_F(WaveOutFake, ADestroyedOwnerIsNeverCalled) {
  WaveOut out;
  auto o = std::make_unique<QObject>();
  int calls = 0;
  ASSERT_EQ(out.Open({8000, 1, 16}, o.get(), [&](std::uint32_t, std::uint64_t) { ++calls; }), S_OK);
  std::vector<std::uint8_t> a(100, 0);
  out.Write(a.data(), a.size());
  device->Last()->PlayAll();
  o.reset();
  out.Close();
  fa::Pump(20);
  EXPECT_EQ(calls, 0);
}

// Three channels, 24 bits and 12 bits are all rejected. FailOpens makes the next open busy. A
// second Open on a WaveOut that is already open also gives busy.
TEST_F(WaveOutFake, DeviceFailuresAndBadFormatsGiveTheDeviceCodes) {
  WaveOut out;
  EXPECT_EQ(out.Open({8000, 3, 16}, &owner, Record()), SPERR_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(out.Open({8000, 1, 24}, &owner, Record()), SPERR_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(QueryFormat({8000, 1, 12}), SPERR_DEVICE_NOT_SUPPORTED);
  device->FailOpens(SPERR_DEVICE_BUSY);
  EXPECT_EQ(out.Open({8000, 1, 16}, &owner, Record()), SPERR_DEVICE_BUSY);
  device->FailOpens(S_OK);
  EXPECT_EQ(out.Open({8000, 1, 16}, &owner, Record()), S_OK);
  EXPECT_EQ(out.Open({8000, 1, 16}, &owner, Record()), SPERR_DEVICE_BUSY);  // already open
}

// A test that binds a reference to an element of what a fake returns keeps a live element.
TEST(FakeSnapshot, AnElementReadFromATemporaryCopyIsACopy) {
  using Texts = fa::Snapshot<std::string>;
  // A temporary Snapshot yields elements by value, while a const lvalue yields a reference.
  static_assert(std::is_same_v<decltype(std::declval<Texts>().back()), std::string>);
  static_assert(std::is_same_v<decltype(std::declval<Texts>()[0]), std::string>);
  static_assert(std::is_same_v<decltype(std::declval<const Texts&>().back()), const std::string&>);
  const auto fromFake = [] { return Texts({"first", std::string(100, 'x')}); };
  // Each reference binds to a returned std::string whose lifetime is extended, so it still holds
  // the element after the temporary Snapshot is gone.
  const auto& last = fromFake().back();
  const auto& first = fromFake().front();
  EXPECT_EQ(last, std::string(100, 'x'));
  EXPECT_EQ(first, "first");
}

// This test uses real SDL, with no fake installed. The tone is 2205 bytes, 0.2 s at 11025 Hz mono
// 8-bit, a square wave switching between 88 and 168 every 10 samples. got[0] is the open notice
// and got[1] must be the buffer's DONE.
TEST(WaveOutSdl, PlaysThroughTheDummyDriverAndReportsTheEnd) {
  QObject owner;
  std::vector<Notice> got;
  WaveOut out;
  ASSERT_EQ(out.Open({11025, 1, 8}, &owner, [&](std::uint32_t m, std::uint64_t b) { got.push_back({m, b}); }), S_OK);
  std::vector<std::uint8_t> tone(2205);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::uint8_t(128 + ((i / 10) % 2 ? 40 : -40));
  std::uint64_t id = 0;
  ASSERT_EQ(out.Write(tone.data(), tone.size(), &id), S_OK);
  ASSERT_TRUE(fa::PumpUntil([&] { return got.size() >= 2; }, 5000));
  EXPECT_EQ(got[1], (Notice{MM_WOM_DONE, id}));
  EXPECT_GE(out.PlayedFrames(), tone.size());
  out.Close();
}

// ---- the SDL device is held only while there is sound ----

namespace {

// Sound goes into a file through SDL's disk driver, which starts the file anew at each opening of
// the device; an idle device goes after 50 ms.
class SdlIdle : public ::testing::Test {
 protected:
  // A 50 ms idle close lets the device go quickly. TearDown restores 1000 ms and clears the hook
  // so that later tests keep their device.
  void SetUp() override {
    file = testenv::MakeTempDir("disk") + "/out.raw";
    sdlIdleCloseMs = 50;
  }
  void TearDown() override {
    SetSdlIdleCloseHook(nullptr);
    sdlIdleCloseMs = 1000;
  }
  std::string file;
};

}  // namespace

// Each round writes 4000 16-bit samples, 8000 bytes or 0.5 s at 8000 Hz. It waits for that
// buffer's DONE and for the device to close. Since the disk driver starts the file anew at each
// open, the file must hold exactly this round's 4000 samples. Without a file driver the test
// returns early.
TEST_F(SdlIdle, AnIdleDeviceIsLetGoAndTheNextSoundOpensItAgainAndPlaysWhole) {
  if (!testenv::PlayIntoFile(file)) return;
  QObject owner;
  std::vector<Notice> got;
  WaveOut out;
  ASSERT_EQ(out.Open({8000, 1, 16}, &owner, [&](std::uint32_t m, std::uint64_t b) { got.push_back({m, b}); }), S_OK);
  for (std::int16_t value : {1000, 2000, 3000}) {
    SCOPED_TRACE(value);
    const std::vector<std::int16_t> tone(4000, value);
    std::uint64_t id = 0;
    ASSERT_EQ(out.Write(tone.data(), tone.size() * 2, &id), S_OK);
    ASSERT_TRUE(fa::PumpUntil([&] { return !got.empty() && got.back() == Notice{MM_WOM_DONE, id}; }));
    ASSERT_TRUE(fa::PumpUntil([] { return OpenSdlDevices() == 0; }));
    EXPECT_TRUE(out.IsOpen());  // for its owner the output stays open
    EXPECT_EQ(testenv::SamplesOf(file, value), tone.size());
  }
  out.Close();
}

// The hook runs on the sink's clock thread after dev_ is cleared and before SDL closes the device.
// The write it makes lands in pending_ and makes the thread open a device again. Only the first
// close writes, and closes reaching 2 means the reopened device played and went idle again.
TEST_F(SdlIdle, ASoundWrittenAsTheIdleDeviceClosesStillPlaysWhole) {
  if (!testenv::PlayIntoFile(file)) return;
  const std::vector<std::int16_t> tone(4000, 1234);
  std::atomic<IAudioSink*> sink{nullptr};
  std::atomic<int> closes{0};
  std::atomic<HRESULT> written{E_FAIL};
  // Set first: the device may already go before the sink is in the test's hands.
  SetSdlIdleCloseHook([&] {
    // The sink can go idle 50 ms after it is made, possibly before OpenSdlSink returns, so the
    // hook waits up to 5 s for the pointer.
    for (int ms = 0; ms < 5000 && !sink; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (closes++ == 0 && sink) written = sink.load()->Write(tone.data(), tone.size() * 2);
  });
  HRESULT hr = S_OK;
  std::unique_ptr<IAudioSink> owned = OpenSdlSink({8000, 1, 16}, &hr);
  ASSERT_TRUE(owned) << hr;
  sink = owned.get();
  // The device goes, the sound that came just then opens it again, plays, and the device goes again.
  ASSERT_TRUE(fa::PumpUntil([&] { return closes >= 2 && OpenSdlDevices() == 0; }));
  SetSdlIdleCloseHook(nullptr);
  EXPECT_EQ(written.load(), S_OK);
  EXPECT_EQ(owned->WrittenFrames(), tone.size());
  EXPECT_EQ(owned->PlayedFrames(), tone.size());
  EXPECT_EQ(testenv::SamplesOf(file, 1234), tone.size());
}

// At 11025 Hz mono 8-bit, 3 data bytes are padded to 4, giving a RIFF size of 36 + 4, a data size
// of 3, and a rate and byte rate both of 11025. Two more bytes overwrite the pad: 5 data bytes
// padded to 6, so the file is 50 bytes.
TEST(WaveFileWriterTest, HeaderIsRightAfterEveryFinishAndOddDataIsPadded) {
  const std::string path = testenv::MakeTempDir() + "/w.wav";
  WaveFileWriter w;
  ASSERT_EQ(w.Create(path, {11025, 1, 8}), S_OK);
  std::uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(w.Write(data, 3), S_OK);
  ASSERT_EQ(w.Finish(), S_OK);
  std::string s = testenv::ReadFile(path);
  ASSERT_EQ(s.size(), 44u + 4u);
  EXPECT_EQ(U32(s, 4), 36u + 4u);
  EXPECT_EQ(U32(s, 40), 3u);
  EXPECT_EQ(U32(s, 24), 11025u);
  EXPECT_EQ(U32(s, 28), 11025u);
  ASSERT_EQ(w.Write(data, 2), S_OK);  // overwrites the pad byte
  ASSERT_EQ(w.Close(), S_OK);
  s = testenv::ReadFile(path);
  EXPECT_EQ(s.size(), 44u + 5u + 1u);
  EXPECT_EQ(U32(s, 40), 5u);
  EXPECT_EQ(s.substr(44, 5), std::string("\x01\x02\x03\x01\x02", 5));
}

// A one-byte buffer with a size one past kMaxDataBytes must be refused before any read, leaving no
// data and only the 44-byte header.
TEST(WaveFileWriterTest, AWritePastTheRiffLimitIsRefusedWhole) {
  const std::string path = testenv::MakeTempDir() + "/big.wav";
  WaveFileWriter w;
  ASSERT_EQ(w.Create(path, {48000, 2, 16}), S_OK);
  std::uint8_t byte = 0;
  // The size is checked before any byte is read.
  EXPECT_EQ(w.Write(&byte, std::size_t(WaveFileWriter::kMaxDataBytes) + 1), HResultFromWin32(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(w.DataBytes(), 0u);
  ASSERT_EQ(w.Close(), S_OK);
  EXPECT_EQ(testenv::ReadFile(path).size(), 44u);
}

TEST(WaveFileWriterTest, ASymbolicLinkIsNotFollowed) {
  const std::string dir = testenv::MakeTempDir();
  testenv::WriteFile(dir + "/target", "keep");
  std::filesystem::create_symlink(dir + "/target", dir + "/l.wav");
  WaveFileWriter w;
  EXPECT_TRUE(Failed(w.Create(dir + "/l.wav", {8000, 1, 16})));
  EXPECT_EQ(testenv::ReadFile(dir + "/target"), "keep");
}

// The older speech layer names its file before it knows the voice's rate, and speaks again into
// the same name after a flush; the newer one writes at the format it was bound with, and a closed
// file stays closed.
TEST(SpeechWaveFileTest, TheFirstWriteSettlesTheFormatAndAClosedFileStartsAnewOnlyWhenAsked) {
  // Create writes a bare header at once. The first WriteAs at 8000 Hz remakes the file, because it
  // holds no audio yet. The 22050 Hz stereo write is then appended unchanged. After Close, Write
  // fails and the file keeps its 50 bytes, while WriteAs starts it anew at 22050 Hz. For late,
  // Create fails in a missing folder but keeps the name for WriteAs.
  const std::string dir = testenv::MakeTempDir();
  const std::string path = dir + "/s.wav";
  const std::uint8_t a[4] = {1, 2, 3, 4}, b[2] = {5, 6};
  SpeechWaveFile f;
  ASSERT_EQ(f.Create(path, {16000, 1, 16}), S_OK);
  EXPECT_EQ(testenv::ReadFile(path).size(), 44u);  // made at once
  ASSERT_EQ(f.WriteAs({8000, 1, 16}, a, 4), S_OK);
  ASSERT_EQ(f.WriteAs({22050, 2, 16}, b, 2), S_OK);  // kept in the first write's format
  ASSERT_EQ(f.Finish(), S_OK);
  std::string s = testenv::ReadFile(path);
  EXPECT_EQ(U32(s, 24), 8000u);
  EXPECT_EQ(s.substr(44), std::string("\x01\x02\x03\x04\x05\x06", 6));

  ASSERT_EQ(f.Close(), S_OK);
  EXPECT_EQ(f.Write(b, 2), E_FAIL);
  EXPECT_EQ(testenv::ReadFile(path).size(), 44u + 6u);
  ASSERT_EQ(f.WriteAs({22050, 1, 16}, b, 2), S_OK);
  ASSERT_EQ(f.Close(), S_OK);
  s = testenv::ReadFile(path);
  EXPECT_EQ(U32(s, 24), 22050u);
  EXPECT_EQ(s.substr(44), std::string("\x05\x06", 2));

  // A name that could not be made is tried again by the next write.
  SpeechWaveFile late;
  EXPECT_TRUE(Failed(late.Create(dir + "/later/s.wav", {16000, 1, 16})));
  std::filesystem::create_directory(dir + "/later");
  EXPECT_EQ(late.WriteAs({16000, 1, 16}, a, 4), S_OK);
  EXPECT_EQ(late.Finish(), S_OK);
  EXPECT_EQ(testenv::ReadFile(dir + "/later/s.wav").size(), 44u + 4u);
  EXPECT_EQ(SpeechWaveFile().WriteAs({16000, 1, 16}, a, 4), E_FAIL);  // never named
}

// Each case converts one second at 8000 Hz in two halves, the second marked last. The frame count
// must be within 0.2% of the output rate, and MapPosition(8000) must equal the rate exactly. For
// 8-bit output the middle sample is 128 + 16000·g/256: 190.5 with a gain of 1, 159.25 with 0.5.
TEST(PcmConverterTest, ConvertsRateChannelsSizeAndGain) {
  struct Case {
    PcmFormat out;
    float gl, gr;
  } cases[] = {{{8000, 1, 16}, 1, 1}, {{48000, 2, 16}, 1, 0.5f}, {{11025, 1, 8}, 1, 1}, {{22050, 2, 8}, 0.5f, 1}};
  std::vector<std::int16_t> in(8000, 16000);  // one second at 8 kHz
  for (auto& c : cases) {
    PcmConverter conv(8000, c.out);
    conv.SetGains(c.gl, c.gr);
    std::vector<std::uint8_t> out;
    conv.Process(in.data(), 4000, false, out);
    conv.Process(in.data() + 4000, 4000, true, out);
    const std::size_t frames = out.size() / c.out.BlockAlign();
    EXPECT_NEAR(double(frames), double(c.out.rate), c.out.rate * 0.002) << c.out.rate;
    EXPECT_EQ(conv.MapPosition(8000), c.out.rate);
    // A frame in the middle: the level times the gain per channel.
    const std::size_t mid = frames / 2 * c.out.BlockAlign();
    for (int ch = 0; ch < c.out.channels; ++ch) {
      const float g = ch == 0 ? c.gl : c.gr;
      if (c.out.bits == 16) {
        const std::int16_t v = std::int16_t(out[mid + 2 * ch] | out[mid + 2 * ch + 1] << 8);
        EXPECT_NEAR(v, 16000 * g, 40) << c.out.rate << " ch " << ch;
      } else {
        EXPECT_NEAR(out[mid + ch], 128 + 16000 * g / 256, 1.5) << c.out.rate << " ch " << ch;
      }
    }
  }
}
