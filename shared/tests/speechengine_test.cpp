#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audioout.h"
#include "errortext.h"
#include "fake_audio.h"
#include "fake_speech5.h"
#include "fake_speech4.h"
#include "registry.h"
#include "settings.h"
#include "speech5.h"
#include "speechengine.h"
#include "testenv.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;

class Recorder : public SpeechListener {
 public:
  std::vector<std::string> log;
  int finished = 0;
  void onSpeechStarted() override { log.push_back("started"); }
  void onSpeechFinished() override {
    log.push_back("finished");
    ++finished;
  }
  void onSpeechWord(int start, int end) override {
    log.push_back("word " + std::to_string(start) + "-" + std::to_string(end));
  }
};

void WipeStore() {
  std::function<void(const std::string&)> wipe = [&](const std::string& key) {
    std::vector<std::string> subs;
    if (plat::registry::EnumKeys(HKEY_CURRENT_USER, key, &subs) != ERROR_SUCCESS) return;
    for (const auto& s : subs) wipe(key + "\\" + s);
    plat::registry::DeleteKey(HKEY_CURRENT_USER, key);
  };
  wipe("Software\\Halvorn");
}

class SpeechTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WipeStore();
    device_ = &FakeDevice::Install();
  }
  void TearDown() override {
    StopSpeaking();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
  }
  void Start(fake5::FakeEngineOptions o5 = {}, fake4::FakeEngineOptions o4 = {}) {
    engine5_ = fake5::Install(std::move(o5));
    fake4::Install(std::move(o4));
    ASSERT_EQ(StartSpeech(settings_), 1);
  }
  static int VoiceOfKindIn(const SpeechSettings& s, int kind) {
    for (int i = 0; i < s.voiceCount; ++i)
      if (s.voices[static_cast<std::size_t>(i)]->kind == kind) return i;
    return -1;
  }
  int VoiceOfKind(int kind) const { return VoiceOfKindIn(settings_, kind); }

  CSettings settings_;
  FakeDevice* device_ = nullptr;
  std::shared_ptr<fake5::FakeEngine> engine5_;
};

TEST_F(SpeechTest, ListsOlderModesFirstThenVoicesWithTheirLanguagesDefaults) {
  Start();
  const auto modes = plat::speech4::EnumModes();
  const auto tokens = plat::speech5::EnumVoiceTokens();
  int expectedVoices = 0;
  for (const auto& m : modes) expectedVoices += (m.features & plat::speech4::TTSFEATURE_ANYWORD) ? 1 : 0;
  const int olderCount = expectedVoices;
  // The fake engine has one mode that cannot speak any word: it is not listed.
  EXPECT_EQ(olderCount, static_cast<int>(modes.size()) - 1);
  EXPECT_EQ(FindVoice("fake3", kFindVoiceName), -1);
  expectedVoices += static_cast<int>(tokens.size());
  ASSERT_EQ(settings_.voiceCount, expectedVoices);
  for (int i = 0; i < settings_.voiceCount; ++i) {
    const VoiceRecord& v = *settings_.voices[static_cast<std::size_t>(i)];
    EXPECT_EQ(v.kind, i < olderCount ? 4 : 5) << i;
    if (i >= olderCount) {
      const auto& t = tokens[static_cast<std::size_t>(i - olderCount)];
      EXPECT_EQ(v.idText, t.keyName);
      std::string name;
      t.GetAttribute("Name", &name);
      EXPECT_EQ(v.name, name);
    }
    // Every voice's language has its record.
    EXPECT_GE(FindVoice(std::to_string(v.languageId), kFindLanguage), 0) << v.name;
    EXPECT_EQ(FindVoice(v.name, kFindVoiceName), i) << v.name;  // names are unique here
    EXPECT_EQ(FindVoice(v.idText, kFindVoiceId), i) << v.name;
  }
  // A language sits where its first voice was listed; defaults when nothing is stored.
  ASSERT_GT(settings_.languageCount, 0);
  const LanguageRecord& first = *settings_.languages[0];
  EXPECT_EQ(first.languageId, settings_.voices[0]->languageId);
  EXPECT_EQ(first.voiceName, settings_.voices[0]->name);
  for (int i = 0; i < settings_.languageCount; ++i) {
    const LanguageRecord& l = *settings_.languages[static_cast<std::size_t>(i)];
    EXPECT_EQ(l.rate, 0);
    EXPECT_EQ(l.volume, 50);
    EXPECT_EQ(l.fontHeight, 76);
    // The test's light palette: black on white, red, blue and green dark enough to read there.
    EXPECT_EQ(l.backgroundColor, 0xFFFFFFu);
    EXPECT_EQ(l.readingColor, 0x0000EBu);
    EXPECT_EQ(l.readColor, 0xFF0000u);
    EXPECT_EQ(l.unreadColor, 0u);
    EXPECT_EQ(l.bookmarkColor, 0x008A00u);
    EXPECT_FALSE(l.languageName.empty());
  }
  EXPECT_EQ(FindVoice("", kFindVoiceName), -1);
  EXPECT_EQ(FindVoice("fake english", kFindVoiceName), -1);  // case counts
  EXPECT_EQ(FindVoice("9999", kFindLanguage), -1);

  // Shut-down empties the tables; a new start fills them again.
  ShutdownSpeech();
  EXPECT_EQ(settings_.voiceCount, 0);
  EXPECT_EQ(settings_.languageCount, 0);
  EXPECT_EQ(settings_.voices[0], nullptr);
  ASSERT_EQ(StartSpeech(settings_), 1);
  EXPECT_EQ(settings_.voiceCount, expectedVoices);
}

// An older engine that cannot list its modes leaves the reason in the error text; the newer
// engine's voices are listed all the same.
TEST_F(SpeechTest, AFailedOlderListingLeavesItsReason) {
  SetLastErrorText("");
  engine5_ = fake5::Install();
  fake4::Install()->FailInit(static_cast<HRESULT>(0x80045009u));
  ASSERT_EQ(StartSpeech(settings_), 1);
  EXPECT_EQ(LastErrorText(), "There is no wave driver installed.");
  EXPECT_EQ(VoiceOfKind(4), -1);
  EXPECT_GE(VoiceOfKind(5), 0);
}

TEST_F(SpeechTest, StoredLanguageValuesWin) {
  auto put = [](const std::string& key, const char* name, std::uint32_t type, const std::string& data) {
    plat::registry::SetValue(HKEY_CURRENT_USER, "Software\\Halvorn\\" + key, name, type, data);
  };
  std::string zero(4, '\0');
  put("General\\Voice Settings\\1033", "Volume", REG_DWORD, zero);
  put("General\\Voice Settings\\1033", "Voice", REG_SZ, "Someone");
  put("Parlanto\\Language\\1033", "Font Height", REG_SZ, "");  // empty: the default
  Start();
  const int en = FindVoice("1033", kFindLanguage);
  ASSERT_GE(en, 0);
  const LanguageRecord& l = *settings_.languages[static_cast<std::size_t>(en)];
  EXPECT_EQ(l.volume, 0);
  EXPECT_EQ(l.voiceName, "Someone");
  EXPECT_EQ(l.fontHeight, 76);
  // What SaveLanguageRecord writes, a new listing reads.
  settings_.languages[static_cast<std::size_t>(en)]->rate = 4;
  settings_.languages[static_cast<std::size_t>(en)]->readColor = 0x123456;
  EXPECT_EQ(settings_.SaveLanguageRecord(1033), 1);
  ASSERT_EQ(StartSpeech(settings_), 1);
  const LanguageRecord& again = *settings_.languages[static_cast<std::size_t>(FindVoice("1033", kFindLanguage))];
  EXPECT_EQ(again.rate, 4);
  EXPECT_EQ(again.readColor, 0x123456u);
}

// Rate and volume reach the engines only within the sliders' ranges; a negative rate is
// stored as a 32-bit word.
TEST_F(SpeechTest, StoredRateAndVolumeAreHeldToTheirRanges) {
  struct Row {
    const char* rate;
    const char* volume;
    int wantRate;
    int wantVolume;
  };
  for (const Row& row : {Row{"4", "70", 4, 70}, Row{"99", "150", 10, 100}, Row{"-99", "-5", -10, 0},
                         Row{"4294967291", "99999999999", -5, 100}}) {
    SCOPED_TRACE(std::string(row.rate) + " " + row.volume);
    plat::registry::SetValue(HKEY_CURRENT_USER, "Software\\Halvorn\\General\\Voice Settings\\1033", "Rate", REG_SZ, row.rate);
    plat::registry::SetValue(HKEY_CURRENT_USER, "Software\\Halvorn\\General\\Voice Settings\\1033", "Volume", REG_SZ, row.volume);
    Start();
    const int en = FindVoice("1033", kFindLanguage);
    ASSERT_GE(en, 0);
    EXPECT_EQ(settings_.languages[static_cast<std::size_t>(en)]->rate, row.wantRate);
    EXPECT_EQ(settings_.languages[static_cast<std::size_t>(en)]->volume, row.wantVolume);
  }
}

TEST_F(SpeechTest, TablesNeverGrowBeyondTheirRoom) {
  fake4::FakeEngineOptions none;
  none.voices.clear();
  // More languages than the table holds: voices of the languages left out are not listed.
  fake5::FakeEngineOptions many;
  many.voices.clear();
  const char* tags[] = {
      "af", "sq", "ar-SA", "ar-EG", "ar-MA", "hy", "eu", "be", "bg", "ca", "zh-CN", "zh-TW", "zh-HK",
      "hr", "cs", "da", "nl-NL", "nl-BE", "en-US", "en-GB", "en-AU", "en-CA", "en-IE", "en-NZ",
      "en-ZA", "en-IN", "et", "fi", "fr-FR", "fr-CA", "fr-BE", "fr-CH", "ka", "de-DE", "de-AT",
      "de-CH", "el", "gu", "he", "hi", "hu", "is", "id", "ga", "it-IT", "it-CH", "ja", "kn", "kk",
      "ko", "ky", "lv", "lt", "mk", "ms", "ml", "mt", "mr", "mn", "ne", "nb", "or", "fa", "pl",
      "pt-PT", "pt-BR", "pa", "ro", "ru", "sr", "sk", "sl", "es-ES", "es-MX", "es-AR", "es-CO",
      "sw", "sv", "ta", "te", "th", "tr", "uk", "ur", "vi", "cy"};
  int n = 0;
  for (const char* tag : tags)
    many.voices.push_back({"fake/" + std::to_string(n), "Voice " + std::to_string(n++), {tag}, 1, 0});
  Start(std::move(many), none);
  EXPECT_EQ(settings_.languageCount, kMaxLanguages);
  EXPECT_LT(settings_.voiceCount, n);
  for (int i = 0; i < settings_.voiceCount; ++i)
    EXPECT_GE(FindVoice(std::to_string(settings_.voices[static_cast<std::size_t>(i)]->languageId), kFindLanguage), 0);
  ShutdownSpeech();
  fake5::Uninstall();

  // More voices than the table holds.
  fake5::FakeEngineOptions english;
  english.voices.clear();
  for (int i = 0; i < kMaxVoices + 20; ++i)
    english.voices.push_back({"fake/e" + std::to_string(i), "English " + std::to_string(i), {"en-us"}, 2, 0});
  Start(std::move(english), none);
  EXPECT_EQ(settings_.voiceCount, kMaxVoices);
  EXPECT_EQ(settings_.languageCount, 1);
}

TEST_F(SpeechTest, SpeaksToTheDeviceAndTellsTheListener) {
  Start();
  const int voice = VoiceOfKind(5);
  ASSERT_GE(voice, 0);
  settings_.CurrentOutputFormat = 7;  // 8 kHz 16-bit stereo
  Recorder r;
  ASSERT_TRUE(Speak(&r, 0, 100, voice, "Hello big world.", nullptr, false));
  EXPECT_EQ(SpeakState, 5);
  ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return r.finished > 0; }));
  EXPECT_EQ(r.log, (std::vector<std::string>{"started", "word 0-5", "word 6-9", "word 10-16", "finished"}));
  ASSERT_NE(device_->Last(), nullptr);
  EXPECT_EQ(device_->Last()->Format().rate, 8000u);
  EXPECT_EQ(device_->Last()->Format().channels, 2);
  // Speech that ended by itself leaves the state, so a skip is still asked for.
  EXPECT_EQ(SpeakState, 5);
  EXPECT_TRUE(SkipSentence());
}

TEST_F(SpeechTest, StopEndsTheSpeechWithOneFinish) {
  Start();
  const int voice = VoiceOfKind(5);
  Recorder r;
  ASSERT_TRUE(Speak(&r, 0, 100, voice, "one two three four five six seven", nullptr, false));
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return !r.log.empty(); }, 5000, false));
  device_->AdvanceMs(30);
  EXPECT_TRUE(StopSpeaking());
  EXPECT_EQ(SpeakState, 0);
  plat::audio::fake::PlayUntil([&] { return r.finished > 0; });
  plat::audio::fake::Pump(100);
  EXPECT_EQ(r.finished, 1);
  EXPECT_EQ(r.log.back(), "finished");
  EXPECT_FALSE(SkipSentence());
  EXPECT_TRUE(StopSpeaking());  // nothing speaks: still fine
  EXPECT_EQ(SpeakState, 0);
}

TEST_F(SpeechTest, AListenerThatGoesAwayIsNotTold) {
  Start();
  const int voice = VoiceOfKind(5);
  {
    Recorder r;
    ASSERT_TRUE(Speak(&r, 0, 100, voice, "one two", nullptr, false));
  }
  Recorder later;
  ASSERT_TRUE(Speak(&later, 0, 100, voice, "three", nullptr, false));
  ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return later.finished > 0; }));
  EXPECT_EQ(later.log, (std::vector<std::string>{"started", "word 0-5", "finished"}));
}

TEST_F(SpeechTest, AVoiceOutsideTheTableFails) {
  Start();
  Recorder r;
  for (int bad : {-1, settings_.voiceCount, 100000}) {
    EXPECT_FALSE(Speak(&r, 0, 100, bad, "x", nullptr, false)) << bad;
    EXPECT_NE(LastErrorText().find("Call SAPI object error"), std::string::npos);
  }
  EXPECT_EQ(SpeakState, 0);
  EXPECT_TRUE(r.log.empty());
}

TEST_F(SpeechTest, SpeechIntoAFileTellsNoListener) {
  Start();
  const int voice = VoiceOfKind(5);
  Recorder device;
  ASSERT_TRUE(Speak(&device, 0, 100, voice, "first", nullptr, false));
  ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return device.finished > 0; }));
  device.log.clear();
  Recorder r;
  const std::string path = testenv::MakeTempDir("say") + "/out.wav";
  settings_.CurrentOutputFormat = 22;
  ASSERT_TRUE(Speak(&r, 0, 100, voice, "one <silence msec=\"100\"/> two", path.c_str(), true));
  plat::audio::fake::Pump(50);
  EXPECT_TRUE(r.log.empty());
  EXPECT_TRUE(device.log.empty());
  const std::string bytes = testenv::ReadFile(path);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(SpeakState, 5);
}

// Speech into a file removes an old file of that name only when it is a regular file of this user:
// a pipe or a folder under the name stays, with the reason said, for either engine.
TEST_F(SpeechTest, SpeechIntoAFileLeavesAPipeOrFolderOfItsName) {
  Start();
  const std::string dir = testenv::MakeTempDir("sayname");
  const std::string pipe = dir + "/pipe.wav", folder = dir + "/folder.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  struct Row {
    int kind;
    std::string path;
    std::uint32_t error;
    const char* context;
  };
  const Row rows[] = {
      {5, pipe, ERROR_NAME_IS_PIPE, "Can't create "},
      {5, folder, ERROR_NAME_IS_FOLDER, "Can't create "},
      {4, pipe, ERROR_NAME_IS_PIPE, "Can't not create "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    Recorder r;
    EXPECT_FALSE(Speak(&r, 0, 100, VoiceOfKind(row.kind), "one", row.path.c_str(), false));
    const std::string reason = SystemErrorText(row.error);
    EXPECT_EQ(LastErrorText(), row.context + row.path + ": " + reason.substr(0, reason.size() - 2));
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(SpeechTest, StoppingAFileWrittenOnAWorkerCancelsIt) {
  fake5::FakeEngineOptions o;
  o.delayPerWordMs = 50;
  Start(std::move(o));
  const int voice = VoiceOfKind(5);
  const std::string path = testenv::MakeTempDir("say") + "/out.wav";
  std::atomic<int> result{-1};
  std::string error;
  std::thread worker([&] {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "word ";
    result = Speak(nullptr, 0, 100, voice, text, path.c_str(), false) ? 1 : 0;
    error = LastErrorText();
  });
  // Stopped once some speech is in the file, however long the machine took to get there.
  const bool writing = testenv::SpinUntil([&] {
    std::error_code ec;
    return result >= 0 || (SpeakState == 5 && std::filesystem::file_size(path, ec) > 44 && !ec);
  }, 30000);
  EXPECT_TRUE(StopSpeaking());
  worker.join();
  ASSERT_TRUE(writing);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, SystemErrorText(ERROR_CANCELLED).substr(0, SystemErrorText(ERROR_CANCELLED).size() - 2));
  EXPECT_EQ(SpeakState, 0);
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);  // the part written stays
}

TEST_F(SpeechTest, OlderEngineReportsThroughTheRequestsListener) {
  Start();
  const int voice = VoiceOfKind(4);
  ASSERT_GE(voice, 0);
  EXPECT_EQ(settings_.voices[static_cast<std::size_t>(voice)]->age, "Between 20 and 60 years old");
  // Pause tags converted for the older engine; positions are told in the text before conversion.
  const std::string doc = "Hi <pause value=\"500\" />there";
  PauseMarkupList pauses;
  const std::string text = ConvertPauseTags(voice, doc, &pauses);
  Recorder r;
  ASSERT_TRUE(Speak(&r, 0, 100, voice, text, nullptr, true, &pauses));
  EXPECT_EQ(SpeakState, 4);
  ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return r.finished > 0; }));
  EXPECT_EQ(r.log, (std::vector<std::string>{"started", "word 0-2", "word 24-29", "finished"}));
  EXPECT_EQ(doc.substr(24, 5), "there");
}

TEST_F(SpeechTest, OlderEngineFileIsCompleteWhenTheListenerHearsTheEnd) {
  Start();
  const int voice = VoiceOfKind(4);
  Recorder r;
  const std::string path = testenv::MakeTempDir("say4") + "/out.wav";
  std::string bytesAtEnd;
  class FileWatcher : public Recorder {
   public:
    std::string path;
    std::string* bytes = nullptr;
    void onSpeechFinished() override {
      *bytes = testenv::ReadFile(path);
      Recorder::onSpeechFinished();
    }
  } w;
  w.path = path;
  w.bytes = &bytesAtEnd;
  ASSERT_TRUE(Speak(&w, 0, 100, voice, "one two three", path.c_str(), false));
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return w.finished > 0; }));
  ASSERT_GT(bytesAtEnd.size(), 44u);
  std::uint32_t riffSize = 0, dataSize = 0;
  std::memcpy(&riffSize, bytesAtEnd.data() + 4, 4);
  std::memcpy(&dataSize, bytesAtEnd.data() + 40, 4);
  EXPECT_EQ(riffSize + 8, bytesAtEnd.size());  // the header is up to date
  EXPECT_EQ(dataSize + 44, bytesAtEnd.size());
  EXPECT_EQ(w.log.front(), "started");
}

TEST_F(SpeechTest, StoppingTheOlderEngineFollowsEachProgramsRule) {
  Start();
  const int voice = VoiceOfKind(4);
  Recorder r;
  ASSERT_TRUE(Speak(&r, 0, 100, voice, "one two three four five", nullptr, false));
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return !r.log.empty(); }));
  EXPECT_TRUE(StopSpeaking());
  EXPECT_EQ(SpeakState, 0);
  // The stop has queued the aborted text's end.
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(r.finished, 0);  // the reader hears nothing of an aborted text
  ShutdownSpeech();

  // The word bar's settings hear the end of an aborted text too.
  class WordBarSettings : public SpeechSettings {
   public:
    WordBarSettings() : SpeechSettings(kWordBarProfile) {}
  } bar;
  ASSERT_EQ(StartSpeech(bar), 1);
  Recorder b;
  ASSERT_TRUE(Speak(&b, 0, 100, VoiceOfKindIn(bar, 4), "one two three four five", nullptr, false));
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return !b.log.empty(); }));
  EXPECT_TRUE(StopSpeaking());
  EXPECT_TRUE(plat::audio::fake::PlayUntil([&] { return b.finished > 0; }, 2000));
  EXPECT_EQ(b.finished, 1);
  ShutdownSpeech();
}

// Switching between the two engines keeps one sound device open: the one the latest voice
// speaks through. A stopped request of the older engine lets go of its device as well.
TEST_F(SpeechTest, SwitchingEnginesKeepsOnlyTheSpeakingEnginesDeviceOpen) {
  Start();
  const int newer = VoiceOfKind(5), older = VoiceOfKind(4);
  ASSERT_GE(newer, 0);
  ASSERT_GE(older, 0);
  for (int round = 0; round < 3; ++round) {
    for (int voice : {newer, older}) {
      Recorder r;
      ASSERT_TRUE(Speak(&r, 0, 100, voice, "one two", nullptr, false));
      ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return r.finished > 0; }));
      EXPECT_EQ(device_->OpenCount(), 1) << "round " << round << ", voice " << voice;
    }
  }
  Recorder stopped;
  ASSERT_TRUE(Speak(&stopped, 0, 100, older, "one two three four five", nullptr, false));
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return !stopped.log.empty(); }));
  EXPECT_TRUE(StopSpeaking());
  Recorder r;
  ASSERT_TRUE(Speak(&r, 0, 100, newer, "one two", nullptr, false));
  ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return r.finished > 0; }));
  EXPECT_TRUE(plat::audio::fake::PumpUntil([&] { return device_->OpenCount() == 1; }, 2000));
  EXPECT_EQ(device_->OpenCount(), 1);
}

// The sound device is held only while speech plays: after each engine's speech it goes, and the
// next speech opens it again and is heard whole, with its start, its words and its end. Through
// SDL's disk driver, which starts its file anew at each opening of the device.
TEST_F(SpeechTest, EachEnginesDeviceGoesOnceItsSpeechEndsAndTheNextSpeechIsHeardWhole) {
  const std::string file = testenv::MakeTempDir("disk") + "/speech.raw";
  if (!testenv::PlayIntoFile(file)) return;
  FakeDevice::Uninstall();
  plat::audio::sdlIdleCloseMs = 50;
  Start();
  // 8 kHz 16-bit mono for the newer engine and the older one's first voice at 8 kHz in stereo:
  // both fake engines' samples reach the file as they are.
  settings_.CurrentOutputFormat = 6;
  const struct {
    int kind;
    std::size_t channels;
  } engines[] = {{kSpeakNewer, 1}, {kSpeakOlder, 2}};
  const struct {
    const char* text;
    std::vector<std::string> log;
    std::size_t frames;  // of voice: 100 a character
  } texts[] = {
      {"one two", {"started", "word 0-3", "word 4-7", "finished"}, 600},
      {"three four five", {"started", "word 0-5", "word 6-10", "word 11-15", "finished"}, 1300},
  };
  for (const auto& e : engines) {
    const int voice = VoiceOfKind(e.kind);
    ASSERT_GE(voice, 0);
    for (int round = 0; round < 2; ++round) {
      for (const auto& t : texts) {
        SCOPED_TRACE(std::string(t.text) + ", kind " + std::to_string(e.kind) + ", round " + std::to_string(round));
        Recorder r;
        ASSERT_TRUE(Speak(&r, 0, 100, voice, t.text, nullptr, false)) << LastErrorText();
        ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return r.finished > 0; }));
        ASSERT_TRUE(plat::audio::fake::PumpUntil([] { return plat::audio::OpenSdlDevices() == 0; }));
        EXPECT_EQ(r.log, t.log);
        EXPECT_EQ(testenv::SamplesOf(file, 8000), t.frames * e.channels);
      }
    }
  }
  plat::audio::sdlIdleCloseMs = 1000;
}

}  // namespace
