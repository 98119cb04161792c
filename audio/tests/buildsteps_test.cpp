// How a build cuts its text into steps, names its temporaries, and links the step files.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "buildlink.h"
#include "buildsteps.h"
#include "errortext.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "files.h"
#include "lasterror.h"
#include "settings.h"
#include "soundfixtures.h"
#include "speechengine.h"
#include "testenv.h"
#include "wavewriter.h"

namespace fs = std::filesystem;

namespace {

// Installs fake engines for both speech interfaces before StartSpeech. It then changes the English
// language record so a fallback voice shows rate 3 and volume 70, unlike the start voice's 0 and
// 100.
class BuildSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    // An ASSERT failing in SetUp skips the test body.
    ASSERT_EQ(StartSpeech(settings_), 1);
    // The default reading language's settings, so that a fallback shows.
    LanguageRecord* english = settings_.Language(FindVoice("1033", kFindLanguage));
    ASSERT_NE(english, nullptr);
    english->voiceName = "Fake English";
    english->rate = 3;
    english->volume = 70;
  }
  // Speech is shut down before the fakes it was started on are removed.
  void TearDown() override {
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
  }

  std::string Name(int voice) const {
    const VoiceRecord* v = settings_.Voice(voice);
    // "none" makes a step with no valid voice visible in the expected strings.
    return v ? v->name : "none";
  }
  // Renders a step as one string so whole step sequences compare as string vectors, e.g. "3 text
  // 40% [Fake German 5 80] drei ".
  std::string Describe(const BuildStep& s) const {
    const std::string voice =
        "[" + Name(s.voice.voice) + " " + std::to_string(s.voice.rate) + " " + std::to_string(s.voice.volume) + "]";
    switch (s.kind) {
      case BuildStep::Text:
        return std::to_string(s.number) + " text " + std::to_string(s.percent) + "% " + voice + " " + s.text;
      case BuildStep::Voice:
        return std::to_string(s.number) + " voice " + voice;
      case BuildStep::Audio:
        return std::to_string(s.number) + " audio";
      case BuildStep::Link:
        return "link";
    }
    // Reached only for a kind outside the four handled.
    return {};
  }

  CSettings settings_;
};

// One table row per text: what CountSteps reports and what Next yields until the link step.
struct StepCase {
  const char* what;
  std::string text;
  bool tags;
  const char* startVoice;
  int count;                          // steps counted at Start
  std::vector<std::string> audio;     // "step:path" of the copied audio files
  std::vector<std::string> steps;     // Next() until it links
};

}  // namespace

TEST_F(BuildSteps, TheDriverCutsTheTextAtVoiceAndAudioTags) {
  // The newer engine's markup for a 500 ms pause is a silence element followed by a bookmark
  // naming the pause.
  const std::string pauseSapi5 = "<silence msec=\"500\"/><BOOKMARK mark='pause 500' />";
  // A text step's percent is (number − 1) × 100 / count. With 5 counted steps, step 3 gives 40%
  // and step 5 gives 80%; with 2 steps, step 2 gives 50%. Tags off counts 0 yet still yields one
  // text step.
  const StepCase cases[] = {
      // Tags off: the whole text is one step, spoken as it stands.
      {"plain, tags off", "Hello <b> world", false, "Fake English", 0, {}, {"1 text 0% [Fake English 0 100] Hello <b> world", "link"}},
      {"tags as text when off", "a<voice value=\"Fake German\" rate=\"15\" volume=\"080\"/>b", false, "Fake English", 0, {},
       {"1 text 0% [Fake English 0 100] a<voice value=\"Fake German\" rate=\"15\" volume=\"080\"/>b", "link"}},
      {"plain, tags on", "Hello world.", true, "Fake English", 1, {}, {"1 text 0% [Fake English 0 100] Hello world.", "link"}},
      // Pause tags stay inside a step as the engine's markup; voice and audio tags are steps.
      {"pause, voice, audio",
       "One <pause value=\"500\"/>two <voice value=\"Fake German\" rate=\"15\" volume=\"080\"/>drei "
       "<audio src=\"clips/bell.wav\"/>vier",
       true, "Fake English", 5, {"4:clips/bell.wav"},
       {"1 text 0% [Fake English 0 100] One " + pauseSapi5 + "two ", "2 voice [Fake German 5 80]",
        "3 text 40% [Fake German 5 80] drei ", "4 audio", "5 text 80% [Fake German 5 80] vier", "link"}},
      {"only audio tags", "<audio src=\"a.wav\"/><AUDIO SRC=\"/abs/b.wav\"/>", true, "Fake English", 2,
       {"1:a.wav", "2:/abs/b.wav"}, {"1 audio", "2 audio", "link"}},
      {"tag last", "Hi<voice value=\"Fake German\" rate=\"10\" volume=\"100\"/>", true, "Fake English", 2, {},
       {"1 text 0% [Fake English 0 100] Hi", "2 voice [Fake German 0 100]", "link"}},
      // An empty text links nothing into an empty wave.
      {"empty, tags on", "", true, "Fake English", 0, {}, {"link"}},
      {"empty, tags off", "", false, "Fake English", 0, {}, {"link"}},
      // A voice that is not installed: the default reading language's voice, rate and volume.
      {"voice not installed", "<voice value=\"Nobody\" rate=\"12\" volume=\"050\"/>Hi", true, "Fake German", 2, {},
       {"1 voice [Fake English 3 70]", "2 text 50% [Fake English 3 70] Hi", "link"}},
      // Rate "00", volume "000" and blanks inside a number form no tag: text, escaped.
      {"rate 00", "<voice value=\"Fake German\" rate=\"00\" volume=\"080\"/>Hi", true, "Fake English", 1, {},
       {"1 text 0% [Fake English 0 100] &ltvoice value=\"Fake German\" rate=\"00\" volume=\"080\"/&gtHi", "link"}},
      {"volume 000", "<voice value=\"Fake German\" rate=\"12\" volume=\"000\"/>", true, "Fake English", 1, {},
       {"1 text 0% [Fake English 0 100] &ltvoice value=\"Fake German\" rate=\"12\" volume=\"000\"/&gt", "link"}},
      {"blank in rate", "<voice value=\"Fake German\" rate=\"1 \" volume=\"080\"/>x", true, "Fake English", 1, {},
       {"1 text 0% [Fake English 0 100] &ltvoice value=\"Fake German\" rate=\"1 \" volume=\"080\"/&gtx", "link"}},
      {"blank in pause", "a<pause value=\"5 0\"/>b", true, "Fake English", 1, {},
       {"1 text 0% [Fake English 0 100] a&ltpause value=\"5 0\"/&gtb", "link"}},
      // The older engine: backslashes doubled, its own pause markup.
      {"older engine", "a\\b <pause value=\"300\"/>c", true, "fake1", 1, {},
       {"1 text 0% [fake1 0 100] a\\\\b \\Pau=300\\\\Mrk=300\\c", "link"}},
  };
  for (const StepCase& c : cases) {
    // Labels any failure inside the loop with the case name.
    SCOPED_TRACE(c.what);
    // Every case starts at rate 0 and volume 100 with default language 1033, so a changed rate or
    // volume comes from a tag or the fallback.
    CBuildStepDriver driver(c.text, c.tags, BuildVoice{FindVoice(c.startVoice, kFindVoiceName), 0, 100}, 1033);
    std::vector<BuildAudioCopy> audio;
    // Audio copies are collected by CountSteps, before any Next.
    EXPECT_EQ(driver.CountSteps(&audio), c.count);
    std::vector<std::string> copies;
    for (const BuildAudioCopy& a : audio) copies.push_back(std::to_string(a.step) + ":" + a.path);
    EXPECT_EQ(copies, c.audio);
    std::vector<std::string> steps;
    // The guard caps Next at 20 calls, so a driver that never links ends the loop instead of
    // hanging.
    for (int guard = 0; guard < 20; ++guard) {
      steps.push_back(Describe(driver.Next()));
      if (steps.back() == "link") break;
    }
    EXPECT_EQ(steps, c.steps);
    // After linking, Next keeps returning the link step.
    EXPECT_EQ(Describe(driver.Next()), "link");  // and it stays there
  }
}

TEST(BuildFiles, TemporariesAreNamedAfterTheStem) {
  const std::string dir = testenv::MakeTempDir("buildfiles") + "/";
  // The stem drops the directory and only the last extension, so "My.Book.mp3" keeps its inner
  // dot.
  const CBuildFiles files(dir, "/music/My.Book.mp3");
  EXPECT_EQ(files.Stem(), "My.Book");
  EXPECT_EQ(files.Speech(2), dir + "My.Book_Step2_Speech.wav");
  EXPECT_EQ(files.Resampled(2), dir + "My.Book_Step2_Resampled.wav");
  EXPECT_EQ(files.Scratch1(2), dir + "My.Book_Step2_Resampled_Temp1.wav");
  EXPECT_EQ(files.Scratch2(2), dir + "My.Book_Step2_Resampled_Temp2.wav");
  EXPECT_EQ(files.Wave(), dir + "My.Book.wav");
  EXPECT_EQ(files.Mp3(), dir + "My.Book.mp3");
  EXPECT_EQ(files.Playback(), dir + "My.Book_Playback.wav");
  EXPECT_EQ(CBuildFiles(dir, "/music/notes").Stem(), "notes");
}

// A build killed in its work folder: the next start of the suite removes every file the build
// named there, and keeps the folder with a file the user put into it meanwhile.
TEST(BuildFiles, AKilledBuildLeavesTheUsersFileInItsFolder) {
  const std::string parent = testenv::MakeTempDir("buildtemp");
  // The lambda's returned folder comes back here. An empty string marks a setup that failed to
  // make the folder or any of its files.
  const std::string folder = testenv::InAKilledRun([&] {
    const std::string made = plat::files::MakeWorkFolder(parent);
    const CBuildFiles files(made + "/", "/music/Story.mp3");
    bool ok = !made.empty();
    // The && chain skips the remaining writes after the first failure.
    for (const std::string& file : {files.Speech(1), files.Resampled(1), files.Wave(), files.Mp3()})
      ok = ok && !testenv::WriteFile(file, "build").empty();
    return ok ? made : std::string();
  });
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(testenv::ReadFile(folder + "/Story.wav"), "build");
  // The user's file is written after the killed run, so only the build's own names mark files for
  // removal.
  testenv::WriteFile(folder + "/mynotes.txt", "the user's");

  plat::files::RemoveLeftoverWorkingFiles();
  std::vector<std::string> left;
  // Lists what is left so the expectation covers every remaining file, not just the ones checked
  // by name.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"mynotes.txt"});
  EXPECT_EQ(testenv::ReadFile(folder + "/mynotes.txt"), "the user's");
}

namespace {

// running stays 1 so the link is never stopped, and percent receives its progress.
struct LinkFixture {
  std::string dir;
  CBuildFiles files;
  std::atomic<int> running{1};
  std::atomic<int> percent{0};
  LinkFixture() : dir(testenv::MakeTempDir("link") + "/"), files(dir, "/out/Story.wav") {}
  // A step file at the build's format: a tone of its own pitch per step.
  void Step(int n, int rate, std::int64_t frames) {
    // The format follows the rate as in the build: 8-bit unsigned at 8000 Hz and 16-bit otherwise,
    // with the channel count given by BuildFormatFor.
    const BuildWaveFormat f = BuildFormatFor(rate);
    // Each step's tone is 200 Hz times its number, so step 1 is 200 Hz and step 4 is 800 Hz.
    ASSERT_TRUE(fixtures::WriteSound(files.Resampled(n), rate, f.channels,
                                     SF_FORMAT_WAV | (f.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16), frames,
                                     fixtures::Sine(200.0 * n, rate)));
  }
  bool Link(int steps, int rate) { return LinkStepFiles(files, steps, rate, running, &percent); }
};

}  // namespace

// Steps are appended in order; voice steps (no file) and empty files add nothing; the step
// files are gone afterwards.
TEST(BuildLink, JoinsTheStepFilesInStepOrder) {
  // Covers 8-bit mono at 8000, 16-bit mono at 16000 and stereo at 44100.
  for (int rate : {8000, 16000, 44100}) {
    SCOPED_TRACE(rate);
    LinkFixture f;
    f.Step(1, rate, rate / 2);
    // Step 3 is an empty file and step 2 has no file at all; neither may add frames.
    testenv::WriteFile(f.files.Resampled(3), "");
    f.Step(4, rate, rate);
    ASSERT_TRUE(f.Link(4, rate)) << LastErrorText();
    fixtures::Sound linked, first, second;
    ASSERT_TRUE(fixtures::ReadSound(f.files.Wave(), linked));
    const BuildWaveFormat format = BuildFormatFor(rate);
    EXPECT_EQ(linked.info.samplerate, rate);
    EXPECT_EQ(linked.info.channels, format.channels);
    EXPECT_EQ(linked.info.format & SF_FORMAT_SUBMASK, format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    // At 16000 Hz this is 8000 frames from step 1 plus 16000 from step 4, which is 24000.
    EXPECT_EQ(linked.info.frames, rate / 2 + rate);
    // The first half second is step 1's tone, the rest step 4's.
    const std::size_t split = static_cast<std::size_t>(rate / 2) * format.channels;
    const std::vector<double> a(linked.samples.begin(), linked.samples.begin() + split);
    const std::vector<double> b(linked.samples.begin() + split, linked.samples.end());
    EXPECT_NEAR(fixtures::MeasureFrequency(a, format.channels, rate), 200, 5);
    EXPECT_NEAR(fixtures::MeasureFrequency(b, format.channels, rate), 800, 10);
    // Checks all four step paths, including step 2, which never existed.
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(fs::exists(f.files.Resampled(n))) << n;
  }
}

TEST(BuildLink, NoStepsGiveAWaveWithNoSamples) {
  LinkFixture f;
  ASSERT_TRUE(f.Link(0, 22050));
  fixtures::Sound linked;
  ASSERT_TRUE(fixtures::ReadSound(f.files.Wave(), linked));
  EXPECT_EQ(linked.info.frames, 0);
  // A 44-byte file is the RIFF/WAVE header alone, with no data.
  EXPECT_EQ(fs::file_size(f.files.Wave()), 44u);
}

TEST(BuildLink, FailuresNameTheFileAndTheReason) {
  {
    SCOPED_TRACE("a step file of another format is not added as noise");
    LinkFixture f;
    f.Step(1, 16000, 1000);
    // Step 2 is at 22050 Hz while the link runs at 16000, so it must be refused as
    // ERROR_BAD_FORMAT rather than joined.
    ASSERT_TRUE(fixtures::WriteSound(f.files.Resampled(2), 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000,
                                     fixtures::Sine(300, 22050)));
    EXPECT_FALSE(f.Link(2, 16000));
    const std::string reason = SystemErrorText(ERROR_BAD_FORMAT);
    EXPECT_EQ(LastErrorText().rfind("Error occurs while reading " + f.files.Resampled(2) + ": ", 0), 0u) << LastErrorText();
    // Only the first 20 characters of the system text are compared.
    EXPECT_NE(LastErrorText().find(reason.substr(0, 20)), std::string::npos) << LastErrorText();
  }
  {
    SCOPED_TRACE("a file that is no wave");
    LinkFixture f;
    // Text with no wave header fails when opening, before any reading.
    testenv::WriteFile(f.files.Resampled(1), "not a wave file at all, just text");
    EXPECT_FALSE(f.Link(1, 16000));
    EXPECT_EQ(LastErrorText().rfind("Error occurs while opening " + f.files.Resampled(1) + ": ", 0), 0u) << LastErrorText();
  }
  {
    SCOPED_TRACE("the linked wave cannot be written (a full disk)");
    LinkFixture f;
    f.Step(1, 16000, 16000);
    {
      // The limit lasts for this block. 16000 16-bit mono frames need 32000 data bytes, well past
      // 8000, so a write fails partway.
      fixtures::FileSizeLimit limit(8000);
      EXPECT_FALSE(f.Link(1, 16000));
    }
    EXPECT_EQ(LastErrorText().rfind("Error occurs while writing " + f.files.Wave() + ": ", 0), 0u) << LastErrorText();
    // What was written is described by the header.
    fixtures::Sound linked;
    ASSERT_TRUE(fixtures::ReadSound(f.files.Wave(), linked));
    EXPECT_GT(linked.info.frames, 0);
    // The header may never claim more data (frames × 2 bytes after 44) than the file actually
    // holds.
    EXPECT_LE(44u + static_cast<std::uintmax_t>(linked.info.frames) * 2, fs::file_size(f.files.Wave()));
  }
  {
    SCOPED_TRACE("steps a wave cannot hold fail before anything is written");
    LinkFixture f;
    f.Step(1, 16000, 1000);
    f.Step(2, 16000, 1000);
    {
      // Two 1000-frame 16-bit mono steps need 4000 data bytes, over the 3000 limit, so the link
      // fails before creating the wave.
      fixtures::WaveLimit limit(3000);
      EXPECT_FALSE(f.Link(2, 16000));
      EXPECT_EQ(LastErrorText().rfind(WaveLimitContext(f.files.Wave()) + ": ", 0), 0u) << LastErrorText();
    }
    EXPECT_NE(LastErrorText().find("3000 bytes"), std::string::npos) << LastErrorText();
    EXPECT_FALSE(fs::exists(f.files.Wave()));
  }
  {
    SCOPED_TRACE("a step longer than its header can describe is refused, not cut");
    LinkFixture f;
    f.Step(1, 16000, 1000);
    // Makes the file 44 + 2^32 + 2000 bytes, more data than a 32-bit header size can describe.
    ASSERT_TRUE(fixtures::Lengthen(f.files.Resampled(1), 44 + 0x100000000ull + 2000));
    EXPECT_FALSE(f.Link(1, 16000));
    EXPECT_EQ(LastErrorText().rfind(WaveLimitContext(f.files.Resampled(1)) + ": ", 0), 0u) << LastErrorText();
    // 4294967259 is 0xFFFFFFFF minus 36, the largest data size whose RIFF size field (data plus
    // 36) still fits in 32 bits.
    EXPECT_NE(LastErrorText().find("4294967259 bytes"), std::string::npos) << LastErrorText();
    EXPECT_FALSE(fs::exists(f.files.Wave()));
  }
  {
    SCOPED_TRACE("the linked wave cannot be created");
    LinkFixture f;
    // A directory at the wave's path blocks creating it. With 0 steps, that opening is the only
    // thing that can fail.
    fs::create_directory(f.files.Wave());
    EXPECT_FALSE(f.Link(0, 16000));
    EXPECT_EQ(LastErrorText().rfind("Error occurs while opening " + f.files.Wave() + ": ", 0), 0u) << LastErrorText();
  }
}
