/*
 * Tests the speech4 engine object over the fake engine and the fake audio device. Each fixture
 * test installs both, lists the three fake modes and records every notice into a Recorder, whose
 * Note list is compared whole with what the text should produce. Notices arrive as queued calls,
 * so a test pumps or plays the fake device until a done notice has come, and only then checks.
 * Wave files are checked through little-endian header fields read with U32: offset 22 is the
 * channel count, 24 the sample rate and 40 the data size. The last test swaps in an engine that
 * never finishes, to check that a reset and the end of the engine object both stop it.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <filesystem>
#include <thread>

#include "fake_audio.h"
#include "fake_speech4.h"
#include "speech4.h"
#include "testenv.h"

using namespace plat::speech4;
namespace fa = plat::audio::fake;

namespace {

// value is the offset for a word, the mark for a bookmark, the flags for a done, and 0 for a
// start; the defaulted == lets whole vectors of notes be compared.
struct Note {
  char kind;  // 'S' started, 'W' word, 'M' bookmark, 'D' done
  std::uint32_t value;
  bool operator==(const Note&) const = default;
};

class Recorder : public IBufNotifySink {
 public:
  void TextDataStarted(std::uint64_t) override { notes.push_back({'S', 0}); }
  void TextDataDone(std::uint64_t, std::uint32_t flags) override { notes.push_back({'D', flags}); }
  void BookMark(std::uint64_t, std::uint32_t mark) override { notes.push_back({'M', mark}); }
  void WordPosition(std::uint64_t, std::uint32_t offset) override { notes.push_back({'W', offset}); }
  // Counts done notices; tests wait on this, since each text must end in exactly one.
  int Dones() const {
    int n = 0;
    for (auto& x : notes) n += x.kind == 'D';
    return n;
  }
  std::vector<Note> notes;
};

// Reads four bytes at at as a little-endian unsigned value; the top byte is widened to 32 bits
// before the shift by 24, so it never shifts into the sign bit of an int.
std::uint32_t U32(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

class Speech4Test : public ::testing::Test {
 protected:
  // The fake device is installed before the fake engine. The mode list must then hold exactly the
  // fake engine's three modes, which the tests pick by index; TearDown removes both in the
  // opposite order.
  void SetUp() override {
    device = &fa::FakeDevice::Install();
    engine = fake::Install();
    modes = EnumModes();
    ASSERT_EQ(modes.size(), 3u);
    rec = std::make_shared<Recorder>();
  }
  void TearDown() override {
    fake::Uninstall();
    fa::FakeDevice::Uninstall();
  }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
  // returning void; on a failed select the result is null.
  std::shared_ptr<EngineCentral> OnDevice(int mode = 0) {
    std::shared_ptr<EngineCentral> c;
    auto dev = AudioDevice::Create(nullptr);
    EXPECT_TRUE(dev);
    EXPECT_EQ(dev->DeviceNumSet(kDefaultDevice), S_OK);
    EXPECT_EQ(EngineCentral::Select(modes[std::size_t(mode)].modeId, dev, &c), S_OK);
    return c;
  }

  fa::FakeDevice* device = nullptr;
  std::shared_ptr<fake::FakeEngine> engine;
  std::vector<ModeInfo> modes;
  std::shared_ptr<Recorder> rec;
};

}  // namespace

// The text form is braced and upper case, and lower-case hex parses back to the same value. The
// refused forms are empty, unbraced, with a non-hex digit, without the closing brace, and with a
// wrong separator.
TEST(Speech4Guid, TextFormRoundTripsAndBadFormsAreRefused) {
  Guid g{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
  EXPECT_EQ(g.ToString(), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  Guid back;
  ASSERT_TRUE(Guid::FromString("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", &back));
  EXPECT_EQ(back, g);
  for (const char* bad : {"", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}",
                          "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0A1B2C3D+4E5F-6071-8293-A4B5C6D7E8F9}"})
    EXPECT_FALSE(Guid::FromString(bad, &back)) << bad;
}

TEST_F(Speech4Test, ModesCarryWhatTheVoiceListNeeds) {
  EXPECT_EQ(modes[0].modeName, "fake1");
  EXPECT_EQ(modes[0].languageId, 1033);
  EXPECT_TRUE(modes[0].features & TTSFEATURE_ANYWORD);
  EXPECT_FALSE(modes[2].features & TTSFEATURE_ANYWORD);  // as the engine tells it
  EXPECT_EQ(modes[1].gender, GENDER_FEMALE);
  // 38 is the length of the braced text form: 32 hex digits, four dashes and two braces.
  EXPECT_EQ(modes[0].modeId.ToString().size(), 38u);
  std::shared_ptr<EngineCentral> c;
  EXPECT_EQ(EngineCentral::Select(Guid{}, AudioDevice::Create(nullptr), &c), TTSERR_INVALIDMODE);
  EXPECT_FALSE(c);
}

// Out-of-range speeds are clamped, not refused: 0 reads back as the minimum, 0xFFFFFFFF as the
// maximum, and normal lies exactly midway. A volume with both halves at 0x7FFF reads back
// unchanged.
TEST_F(Speech4Test, SpeedAndVolumeAreClampedToTheEngineRange) {
  auto c = OnDevice();
  std::uint32_t min = 0, max = 0, v = 0;
  c->SpeedSet(0);
  c->SpeedGet(&min);
  c->SpeedSet(0xFFFFFFFFu);
  c->SpeedGet(&max);
  EXPECT_EQ(min, EngineCentral::kMinSpeed);
  EXPECT_EQ(max, EngineCentral::kMaxSpeed);
  EXPECT_EQ((min + max) / 2, EngineCentral::kNormalSpeed);
  c->VolumeSet(0x7FFF7FFF);
  c->VolumeGet(&v);
  EXPECT_EQ(v, 0x7FFF7FFFu);
}

TEST_F(Speech4Test, NotificationsComeInTextOrderWithByteOffsetsAndTags) {
  auto c = OnDevice();
  const std::string text = "Hello w\xC3\xB6rld \\Pau=200\\\\Mrk=200\\ next \\\\ \\Vol=5\\end";
  ASSERT_EQ(c->TextData(CHARSET_TEXT, TTSDATAFLAG_TAGGED, text, rec), S_OK);
  ASSERT_TRUE(fa::PlayUntil([&] { return rec->Dones() == 1; }));
  std::vector<Note> want = {{'S', 0},
                            {'W', 0},
                            {'W', 6},
                            {'M', 200},
                            {'W', std::uint32_t(text.find("next"))},
                            {'W', std::uint32_t(text.find("\\\\ "))},
                            {'W', std::uint32_t(text.find("end"))},
                            {'D', 0}};
  EXPECT_EQ(rec->notes, want);
  auto calls = engine->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "Hello w\xC3\xB6rld ");
  EXPECT_EQ(calls[1].text, " next \\ end");
  // The pause is 200 ms of silence between the two pieces (stereo 16-bit at 8 kHz).
  auto bytes = device->Last()->Bytes();
  // The first piece ends after its two words, the 100 * 5 and 100 * 6 terms each followed by a
  // 50-frame gap, at 4 bytes a stereo frame: (550 + 650) * 4 = 4800. The 200 ms pause is 1600
  // frames at 8 kHz, and 200 bytes at each end of it are left unchecked.
  const std::size_t afterFirst = (100 * 5 + 50 + 100 * 6 + 50) * 4;
  for (std::size_t i = afterFirst + 200; i < afterFirst + 1600 * 4 - 200; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// Without TTSDATAFLAG_TAGGED the pause tag is plain text, and the engine gets all of it in one
// call.
TEST_F(Speech4Test, UntaggedTextKeepsItsBackslashes) {
  auto c = OnDevice();
  c->TextData(CHARSET_TEXT, 0, "a \\Pau=5\\ b", rec);
  ASSERT_TRUE(fa::PlayUntil([&] { return rec->Dones() == 1; }));
  ASSERT_EQ(engine->Calls().size(), 1u);
  EXPECT_EQ(engine->Calls()[0].text, "a \\Pau=5\\ b");
}

// When the reset comes, the first text is under way, with its start and a word already noticed and
// part of its output played, and the second is only queued. Each gets one aborted done, the second
// with no start at all, and the device output is stopped.
TEST_F(Speech4Test, AResetGivesExactlyOneAbortedDonePerUnfinishedText) {
  auto c = OnDevice();
  c->TextData(CHARSET_TEXT, 0, "one two three four five", rec);
  auto second = std::make_shared<Recorder>();
  c->TextData(CHARSET_TEXT, 0, "six", second);
  ASSERT_TRUE(fa::PumpUntil([&] { return device->Last() != nullptr; }));
  ASSERT_TRUE(device->Last()->WaitWritten(1000));
  device->Last()->Advance(400);
  ASSERT_TRUE(fa::PumpUntil([&] { return rec->notes.size() >= 2; }));
  ASSERT_EQ(c->AudioReset(), S_OK);
  // The reset has queued its notices; the output playing on brings no others.
  device->PlayAll();
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(rec->Dones(), 1);
  EXPECT_EQ(rec->notes.back(), (Note{'D', TTSBNS_ABORTED}));
  EXPECT_EQ(second->notes, (std::vector<Note>{{'D', TTSBNS_ABORTED}}));
  EXPECT_GE(device->Last()->StopCount(), 1);
  // Nothing more after the reset, and the next text speaks normally.
  c->TextData(CHARSET_TEXT, 0, "again", second);
  ASSERT_TRUE(fa::PlayUntil([&] { return second->Dones() == 2; }));
  EXPECT_EQ(second->notes.back(), (Note{'D', 0}));
  EXPECT_EQ(rec->Dones(), 1);
}

TEST_F(Speech4Test, ChannelVolumesTakeTheLowWordLeftAndTheHighWordRight) {
  auto c = OnDevice();
  // The low word 0xFFFF gives full left volume and the high word 0 silences the right. Byte 40 is
  // the left sample of frame 10, inside the first word, so it keeps the word's full 8000.
  c->VolumeSet(0x0000FFFFu);
  c->TextData(CHARSET_TEXT, 0, "ab", rec);
  ASSERT_TRUE(fa::PlayUntil([&] { return rec->Dones() == 1; }));
  auto bytes = device->Last()->Bytes();
  auto at = [&](std::size_t i) { return std::int16_t(bytes[i] | bytes[i + 1] << 8); };
  EXPECT_EQ(at(40), 8000);  // left
  EXPECT_EQ(at(42), 0);     // right
}

TEST_F(Speech4Test, AFileIsCompleteWhenDoneArrives) {
  const std::string path = testenv::MakeTempDir() + "/s4.wav";
  auto file = AudioFile::Create();
  ASSERT_EQ(file->Set(path, 1), S_OK);
  EXPECT_EQ(file->RealTimeSet(0x800), S_OK);
  std::shared_ptr<EngineCentral> c;
  ASSERT_EQ(EngineCentral::Select(modes[1].modeId, file, &c), S_OK);
  c->TextData(CHARSET_TEXT, TTSDATAFLAG_TAGGED, "ab \\Pau=100\\cd", rec);
  ASSERT_TRUE(fa::PumpUntil([&] { return rec->Dones() == 1; }));
  EXPECT_EQ(rec->notes.front(), (Note{'S', 0}));
  file->Flush();
  const std::string s = testenv::ReadFile(path);
  ASSERT_GE(s.size(), 44u);
  EXPECT_EQ(s.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(s, 24), 16000u);  // the voice's own rate
  EXPECT_EQ(s[22], 1);           // mono
  // Mode 1 writes mono at 16 kHz. There are two two-letter words, each 200 samples plus a
  // 50-sample gap, and the 100 ms pause is 1600 samples, at 2 bytes a sample: (500 + 1600) * 2 =
  // 4200.
  EXPECT_EQ(U32(s, 40), (2 * (200 + 50) + 1600) * 2u);
  EXPECT_EQ(s.size(), 44u + U32(s, 40));
}

// A write the file refuses (here past a lowered size limit, as past 4 GB) ends the text there:
// its done notice says so, nothing after it reaches the file, and the header stays true.
TEST_F(Speech4Test, AWriteTheFileRefusesEndsTheTextWithThatSaid) {
  // Lowers the writer's data limit to 3000 bytes and restores it in the destructor, so the limit
  // is undone even when an ASSERT leaves the test early.
  struct Limit {
    std::uint64_t old = plat::audio::WaveFileWriter::dataLimit.exchange(3000);
    ~Limit() { plat::audio::WaveFileWriter::dataLimit = old; }
  } limit;
  const std::string path = testenv::MakeTempDir() + "/s4.wav";
  auto file = AudioFile::Create();
  ASSERT_EQ(file->Set(path, 1), S_OK);
  std::shared_ptr<EngineCentral> c;
  ASSERT_EQ(EngineCentral::Select(modes[1].modeId, file, &c), S_OK);
  c->TextData(CHARSET_TEXT, TTSDATAFLAG_TAGGED, "one two three four five \\Pau=500\\six seven", rec);
  ASSERT_TRUE(fa::PumpUntil([&] { return rec->Dones() == 1; }));
  EXPECT_EQ(rec->notes.back(), (Note{'D', kTextWriteRefused}));
  EXPECT_EQ(file->WriteResult(), plat::audio::HResultFromWin32(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(engine->Calls().size(), 1u);  // the text after the pause was never made
  file->Flush();
  const std::string s = testenv::ReadFile(path);
  ASSERT_GE(s.size(), 44u);
  // The header's data size is what was written before the refusal, and the file length agrees with
  // it.
  EXPECT_GT(U32(s, 40), 0u);
  EXPECT_LE(U32(s, 40), 3000u);
  EXPECT_EQ(s.size(), 44u + U32(s, 40));
}

TEST_F(Speech4Test, AFileNameThatIsASymbolicLinkIsRefused) {
  const std::string dir = testenv::MakeTempDir();
  testenv::WriteFile(dir + "/victim", "keep");
  std::filesystem::create_symlink(dir + "/victim", dir + "/link.wav");
  // Set on a name that is a symbolic link must fail without writing through the link, so the
  // link's target keeps its contents.
  EXPECT_TRUE(plat::audio::Failed(AudioFile::Create()->Set(dir + "/link.wav", 1)));
  EXPECT_EQ(testenv::ReadFile(dir + "/victim"), "keep");
}

TEST_F(Speech4Test, AGoneSinkOrTargetIsNeverCalled) {
  auto c = OnDevice();
  auto target = std::make_unique<QObject>();
  auto other = std::make_shared<Recorder>();
  c->TextData(CHARSET_TEXT, 0, "one two", rec, target.get());
  c->TextData(CHARSET_TEXT, 0, "three", other);
  std::weak_ptr<Recorder> weak = other;
  // Sleeps rather than pumping, so that no queued notice of the first texts is handled before the
  // target and the sink are gone; it waits at most about 2 s for output.
  for (int i = 0; i < 2000 && !device->Last(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(device->Last());
  // With target destroyed, rec must get no notices at all, and releasing other must free it, so
  // the engine object holds no owning reference to a sink.
  target.reset();
  other.reset();
  EXPECT_TRUE(weak.expired());
  // Notices come in the order of the texts: once a later text's end has come, every notice of
  // the first two has been handled.
  auto last = std::make_shared<Recorder>();
  c->TextData(CHARSET_TEXT, 0, "four", last);
  ASSERT_TRUE(fa::PlayUntil([&] { return last->Dones() == 1; }));
  EXPECT_TRUE(rec->notes.empty());
}

namespace {

// Makes a piece that never ends by itself: it only asks whether to go on, as flite does while it
// works, until it is told to stop or the test lets it go.
class EndlessEngine : public IEngine {
 public:
  HRESULT Init() override { return S_OK; }
  std::vector<EngineVoice> Voices() override { return fake::FakeEngineOptions{}.voices; }
  // Returns S_FALSE and sets stoppedByCaller as soon as fn answers stop; returns S_OK only once
  // the test sets released.
  HRESULT Synthesize(const std::string&, std::string_view, double, const AudioFn& fn) override {
    started = true;
    while (!released) {
      if (!fn(nullptr, 0, {})) {
        stoppedByCaller = true;
        return S_FALSE;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return S_OK;
  }
  // Atomic because the synthesis thread sets started and stoppedByCaller while the test and the
  // guard thread read them and set released.
  std::atomic<bool> started{false}, released{false}, stoppedByCaller{false};
};

}  // namespace

// A reset and the end of the engine object stop a piece in the making: neither waits for the
// piece to end by itself (a kill would wait as long).
TEST_F(Speech4Test, AResetAndTheEndStopAPieceInTheMaking) {
  // Runs all four combinations: device or file output, each with and without a reset before the
  // engine object is destroyed.
  for (const bool toFile : {false, true}) {
    for (const bool reset : {true, false}) {
      SCOPED_TRACE(std::string(toFile ? "file" : "device") + (reset ? ", reset then end" : ", end"));
      auto endless = std::make_shared<EndlessEngine>();
      std::shared_ptr<AudioDestination> destination;
      if (toFile) {
        auto file = AudioFile::Create();
        ASSERT_EQ(file->Set(testenv::MakeTempDir() + "/e.wav", 1), S_OK);
        destination = file;
      } else {
        destination = AudioDevice::Create(nullptr);
      }
      std::shared_ptr<EngineCentral> c;
      // The extra argument puts the endless engine in place of the installed fake.
      ASSERT_EQ(EngineCentral::Select(modes[0].modeId, destination, &c, endless), S_OK);
      auto r = std::make_shared<Recorder>();
      c->TextData(CHARSET_TEXT, 0, "a piece that takes for ever", r);
      ASSERT_TRUE(fa::PumpUntil([&] { return endless->started.load(); }));
      // Lets the engine go if the object under test waits for it, so that a failure ends.
      std::thread guard([&] {
        // Gives the object under test about 10 s to ask for a stop before releasing the engine.
        for (int i = 0; i < 1000 && !endless->stoppedByCaller; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        endless->released = true;
      });
      if (reset) {
        EXPECT_EQ(c->AudioReset(), S_OK);
        // The stop must already have been asked for when AudioReset returns; the aborted done then
        // follows as a queued notice.
        EXPECT_TRUE(endless->stoppedByCaller);
        EXPECT_TRUE(fa::PumpUntil([&] { return r->Dones() == 1; }));
        EXPECT_EQ(r->notes.back(), (Note{'D', TTSBNS_ABORTED}));
      }
      // Destroying the engine object must stop the piece too, even when no reset came first. The
      // join comes last because guard reads endless until it sets released.
      c.reset();
      EXPECT_TRUE(endless->stoppedByCaller);
      guard.join();
    }
  }
}
