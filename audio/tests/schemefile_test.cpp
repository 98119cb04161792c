// Scheme files: what is written, what is read back, and what a foreign or damaged file becomes.
#include <gtest/gtest.h>

#include <string>

#include "dubbingscheme.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "schemefile.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"

namespace {

// Fake speech engines are installed so that voice lookups resolve against a known list. TearDown
// shuts speech down before uninstalling them.
class SchemeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    dir_ = testenv::MakeTempDir("schemes");
  }
  void TearDown() override {
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
  }
  // Starting speech lists the voices into settings_; FindVoice and voice names in files resolve
  // only after this call.
  void List() { ASSERT_EQ(StartSpeech(settings_), 1); }
  std::string Write(const std::string& name, const std::string& text) {
    return testenv::WriteFile(dir_ + "/" + name, text);
  }
  const DubbingScheme& Scheme() const { return settings_.dubbingScheme; }

  CSettings settings_;
  std::string dir_;
};

TEST_F(SchemeFile, EveryKeyRoundTripsInItsOrder) {
  List();
  // The fields are, in order: voice, Rate, Volume, Playback, Tempo, Pitch and Scale, as the checks
  // below confirm one by one.
  settings_.dubbingScheme = {FindVoice("Fake German", kFindVoiceName), -3, 77, 1, 50, -4, 120};
  const std::string path = dir_ + "/mine.sch";
  ASSERT_EQ(SaveScheme(settings_.dubbingScheme, settings_, path), 1);
  // Keys are written in a fixed order (Playback, Token, Rate, Scale, Pitch, Tempo, Volume), and
  // Token holds the voice's name, not its index.
  EXPECT_EQ(testenv::ReadFile(path),
            "[Scheme]\nPlayback=1\nToken=Fake German\nRate=-3\nScale=120\nPitch=-4\nTempo=50\nVolume=77\n");

  // Clearing the scheme first makes every value checked below come from the file.
  settings_.dubbingScheme = {};
  ASSERT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, path), 1);
  EXPECT_EQ(Scheme().voice, FindVoice("Fake German", kFindVoiceName));
  EXPECT_EQ(Scheme().Rate, -3);
  EXPECT_EQ(Scheme().Volume, 77);
  EXPECT_EQ(Scheme().Playback, 1);
  EXPECT_EQ(Scheme().Tempo, 50);
  EXPECT_EQ(Scheme().Pitch, -4);
  EXPECT_EQ(Scheme().Scale, 120);

  // Saving into a file of the desktop's making keeps its other lines and its spelling.
  const std::string theirs = Write("theirs.sch", "; from elsewhere\r\n[scheme]\r\nTEMPO=1\r\n[Other]\r\nX=y\r\n");
  settings_.dubbingScheme.Tempo = 7;
  ASSERT_EQ(SaveScheme(settings_.dubbingScheme, settings_, theirs), 1);
  // The section and key are matched ignoring case: TEMPO is updated in place with its spelling
  // kept, the missing keys follow it with CRLF endings, and the comment and [Other] section stay
  // untouched.
  EXPECT_EQ(testenv::ReadFile(theirs),
            "; from elsewhere\r\n[scheme]\r\nTEMPO=7\r\nPlayback=1\r\nToken=Fake German\r\nRate=-3\r\nScale=120\r\n"
            "Pitch=-4\r\nVolume=77\r\n[Other]\r\nX=y\r\n");
}

// A voice that is not installed, or no file at all, gives the default reading language's voice;
// saving then names that voice.
TEST_F(SchemeFile, AMissingVoiceFallsBackToTheDefaultLanguagesVoice) {
  List();
  // With the default language set to 1031, the fallback voice is expected to be Fake German.
  settings_.defaultLanguage = 1031;
  // The unknown voice is replaced, but the Rate from the same file is still taken.
  const std::string path = Write("gone.sch", "[Scheme]\nToken=Some Voice Long Gone\nRate=4\n");
  ASSERT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, path), 1);
  EXPECT_EQ(Scheme().voice, FindVoice("Fake German", kFindVoiceName));
  EXPECT_EQ(Scheme().Rate, 4);
  ASSERT_EQ(SaveScheme(settings_.dubbingScheme, settings_, path), 1);
  EXPECT_NE(testenv::ReadFile(path).find("Token=Fake German\n"), std::string::npos);

  settings_.defaultLanguage = 1033;
  // With no file at all, the voice comes from the default language's voiceName, and every number
  // is 0.
  ASSERT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, dir_ + "/none.sch"), 1);
  EXPECT_EQ(Scheme().voice, FindVoice(settings_.Language(FindVoice("1033", kFindLanguage))->voiceName, kFindVoiceName));
  EXPECT_EQ(Scheme().Rate, 0);
  EXPECT_EQ(Scheme().Volume, 0);
  EXPECT_EQ(Scheme().Playback, 0);
}

// Read before any voice is listed, a scheme names no voice at all rather than a wrong one.
TEST_F(SchemeFile, ReadBeforeTheVoicesAreListedNamesNoVoice) {
  const std::string path = Write("early.sch", "[Scheme]\nToken=Fake French\nTempo=20\n");
  // A voice index of 3 is set beforehand so the test can tell that loading replaces it with -1
  // rather than leaving it.
  settings_.dubbingScheme.voice = 3;
  ASSERT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, path), 1);
  EXPECT_EQ(Scheme().voice, -1);
  EXPECT_EQ(Scheme().Tempo, 20);
  List();
  ASSERT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, path), 1);
  EXPECT_EQ(Scheme().voice, FindVoice("Fake French", kFindVoiceName));
}

// Numbers are the leading decimal number of the value, held to the range of their control, so
// nothing out of range reaches the track bars or the dubbing.
TEST_F(SchemeFile, NumbersAreHeldToTheirControlsRanges) {
  List();
  // A pointer to member picks which field each line sets. The ranges shown are: Rate -10..10,
  // Volume 0..100, Tempo -95..150, Pitch -30..30, Scale -95..250 and Playback 0..1. For example,
  // "5abc" gives 5, "3.9" gives 3, and a number too long to fit clamps to 250.
  struct Case {
    const char* line;
    int DubbingScheme::*field;
    int expected;
  } cases[] = {
      {"Rate=99", &DubbingScheme::Rate, 10},
      {"Rate=-99", &DubbingScheme::Rate, -10},
      {"Rate=5abc", &DubbingScheme::Rate, 5},
      {"Rate=abc", &DubbingScheme::Rate, 0},
      {"Rate=  +7 ", &DubbingScheme::Rate, 7},
      {"Volume=150", &DubbingScheme::Volume, 100},
      {"Volume=-5", &DubbingScheme::Volume, 0},
      {"Tempo=1000", &DubbingScheme::Tempo, 150},
      {"Tempo=-100", &DubbingScheme::Tempo, -95},
      {"Tempo=3.9", &DubbingScheme::Tempo, 3},
      {"Pitch=31", &DubbingScheme::Pitch, 30},
      {"Pitch=-31", &DubbingScheme::Pitch, -30},
      {"Scale=99999999999999999999", &DubbingScheme::Scale, 250},
      {"Scale=-96", &DubbingScheme::Scale, -95},
      {"Playback=7", &DubbingScheme::Playback, 1},
      {"Playback=-1", &DubbingScheme::Playback, 0},
  };
  for (const Case& c : cases) {
    // The same file is overwritten for every case, and each holds only one key.
    const std::string path = Write("n.sch", std::string("[Scheme]\n") + c.line + "\n");
    ASSERT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, path), 1);
    EXPECT_EQ(settings_.dubbingScheme.*c.field, c.expected) << c.line;
  }
}

TEST_F(SchemeFile, AFileThatCannotBeReadOrWrittenFails) {
  List();
  // Every number is nonzero here, so the check after the failed load shows that the values were
  // reset to the defaults.
  settings_.dubbingScheme = {0, 5, 5, 1, 5, 5, 5};
  // The scheme folder itself cannot be read as a file, so the load returns 0.
  EXPECT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, dir_), 0);
  EXPECT_EQ(Scheme().Tempo, 0);  // the defaults, as for a missing file
  EXPECT_EQ(SaveScheme(settings_.dubbingScheme, settings_, dir_), 0);
  EXPECT_EQ(SaveScheme(settings_.dubbingScheme, settings_, dir_ + "/no/such/folder.sch"), 0);
}

TEST(SchemeName, IsTheFileNameWithoutItsExtension) {
  // The name is the text after the last / or \, without its last extension only: "x.y.sch" gives
  // "x.y", and a dot in a folder name, as in "/a/b.c/name", is ignored.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/parlanto/schemes/Default.sch", "Default"}, {"Default", "Default"}, {"/a/b.c/name", "name"},
      {"/a/x.y.sch", "x.y"},                            {"C:\\Schemes\\Old.sch", "Old"}, {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(SchemeName(path), name) << path;
}

}  // namespace
