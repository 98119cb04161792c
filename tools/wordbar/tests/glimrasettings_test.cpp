/*
 * Checks glimra::CSettings against a test store that is wiped before each test and each case. Load
 * reads every value from its key, or falls back to a default, and marks nothing as changed. Save
 * writes only the values flagged through Changed, then clears those flags. SaveLanguageRecord
 * writes the rate, volume and voice of one listed language record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "glimrasettings.h"
#include "teststore.h"
#include "utilities.h"

namespace {

class GlimraSettingsTest : public ::testing::Test {
 protected:
  // Every test starts from an empty store. The case loops wipe again, because their cases share
  // one test.
  void SetUp() override { store::Wipe(); }
};

TEST_F(GlimraSettingsTest, ValuesComeFromTheirKeysOrTheirDefaults) {
  const int user = GetUserLanguageId();
  // The expected interface language when none is stored: the user's language id, or 1033 when
  // GetUserLanguageId returns 0.
  const int userOrEnglish = user != 0 ? user : 1033;
  struct Case {
    const char* name;
    std::function<void()> store;
    int outputFormat;
    int readingLanguage;
    int interfaceLanguage;
    std::string frame;
  };
  // Each case fills the store, then states what a fresh Load must yield. The frame default is
  // "0,0,195,24".
  const Case cases[] = {
      {"empty store", [] {}, 39, 1033, userOrEnglish, "0,0,195,24"},
      {"stored values",
       [] {
         store::PutNumber("General\\Voice Settings", "Default Output Format", 35);
         store::PutNumber("General\\Voice Settings", "Default Language", 1031);
         store::PutNumber("General\\Language", "Default Language", 1036);
         // The rectangle comes back as the same text, even with its 9999 values.
         store::PutText("Glimra\\Main Frame", "Frame Rectangle", "100,50,9999,9999");
       },
       35, 1031, 1036, "100,50,9999,9999"},
      // Numbers are read as text, the way the reader writes them too.
      {"numbers as text",
       [] {
         store::PutText("General\\Voice Settings", "Default Output Format", "7");
         store::PutText("General\\Voice Settings", "Default Language", "1036");
       },
       7, 1036, userOrEnglish, "0,0,195,24"},
      // The reader's own frame is not the bar's.
      {"other programs' keys",
       [] {
         store::PutText("Parlanto\\Main Frame", "Frame Rectangle", "1,2,3,4");
         store::PutNumber("Murmora\\Voice Settings", "Default Language", 1031);
       },
       39, 1033, userOrEnglish, "0,0,195,24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::Wipe();
    c.store();
    glimra::CSettings s;
    // Load returns 1 even from an empty store. ChangedValues stays 0, so loading alone never
    // causes a write.
    EXPECT_EQ(s.Load(), 1);
    EXPECT_EQ(s.SavedOutputFormat, c.outputFormat);
    // The current format, read through load(), starts out equal to the saved one.
    EXPECT_EQ(s.CurrentOutputFormat.load(), c.outputFormat);
    EXPECT_EQ(s.ReadingLanguageId, c.readingLanguage);
    EXPECT_EQ(s.InterfaceLanguageId, c.interfaceLanguage);
    EXPECT_EQ(s.frameRectangle, c.frame);
    EXPECT_EQ(s.ChangedValues(), 0u);
  }
  // The word bar keeps a language's colours beside its voice and hears aborted texts end.
  glimra::CSettings s;
  // The colour key is a pattern for one key per language id, as in "General\\Voice
  // Settings\\1031".
  EXPECT_STREQ(s.profile.colourKey, "General\\Voice Settings\\%d");
  EXPECT_FALSE(s.profile.readsBookmarkColour);
  EXPECT_TRUE(s.profile.finishesAbortedText);
}

// Save writes what the bar changed and nothing else, so values another program of the suite
// changed meanwhile survive.
TEST_F(GlimraSettingsTest, SaveWritesOnlyTheValuesTheBarChanged) {
  struct Case {
    unsigned changed;
    std::optional<std::string> format, language, frame;
  };
  // Each case gives the flags passed to Changed and what store::Get must return for each key, as
  // "type:value". nullopt means the key was not written. For example, kReadingLanguage alone
  // writes "REG_DWORD:1031" and leaves format and frame unwritten.
  const Case cases[] = {
      {0, std::nullopt, std::nullopt, std::nullopt},
      {glimra::CSettings::kFrameRectangle, std::nullopt, std::nullopt, "REG_SZ:5,6,200,30"},
      {glimra::CSettings::kReadingLanguage, std::nullopt, "REG_DWORD:1031", std::nullopt},
      {glimra::CSettings::kReadingLanguage | glimra::CSettings::kOutputFormat, "REG_DWORD:7", "REG_DWORD:1031",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed);
    store::Wipe();
    glimra::CSettings s;
    s.Load();
    s.SavedOutputFormat = 7;
    s.ReadingLanguageId = 1031;
    s.InterfaceLanguageId = 1040;
    s.frameRectangle = "5,6,200,30";
    // All four values differ from what Load gave, but only the flagged ones may reach the store.
    s.Changed(c.changed);
    EXPECT_EQ(s.Save(), 1);
    EXPECT_EQ(store::Get("General\\Voice Settings", "Default Output Format"), c.format);
    EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), c.language);
    EXPECT_EQ(store::Get("Glimra\\Main Frame", "Frame Rectangle"), c.frame);
    // The bar never changes the interface language.
    EXPECT_EQ(store::Get("General\\Language", "Default Language"), std::nullopt);
    // Once saved, a value is not written again until it changes again.
    store::Wipe();
    // With the store wiped, this second Save must write nothing, which shows that the first Save
    // cleared the flags.
    s.Save();
    EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), std::nullopt);
  }
}

TEST_F(GlimraSettingsTest, SaveLanguageRecordWritesRateVolumeAndVoiceOfAListedLanguage) {
  glimra::CSettings s;
  auto record = std::make_unique<LanguageRecord>();
  record->languageId = 1031;
  record->rate = -4;
  record->volume = 80;
  record->voiceName = "Fake German";
  record->backgroundColor = 0x123456;
  // The record lives in the languages array. A languageCount of 1 makes this first slot the only
  // listed language.
  s.languages[0] = std::move(record);
  s.languageCount = 1;

  // The record is found by its language id. It is written under "General\\Voice Settings\\"
  // followed by that id.
  EXPECT_EQ(s.SaveLanguageRecord(1031), 1);
  EXPECT_EQ(store::Get("General\\Voice Settings\\1031", "Rate"), "REG_DWORD:-4");
  EXPECT_EQ(store::Get("General\\Voice Settings\\1031", "Volume"), "REG_DWORD:80");
  EXPECT_EQ(store::Get("General\\Voice Settings\\1031", "Voice"), "REG_SZ:Fake German");
  // Colours are the reader's business; the bar writes none.
  EXPECT_EQ(store::Get("General\\Voice Settings\\1031", "Background Color"), std::nullopt);
  EXPECT_EQ(store::Get("Parlanto\\Language\\1031", "Background Color"), std::nullopt);

  // No listed record has 1036, so the call returns 0 and writes nothing.
  EXPECT_EQ(s.SaveLanguageRecord(1036), 0);
  EXPECT_EQ(store::Get("General\\Voice Settings\\1036", "Rate"), std::nullopt);
}

}  // namespace
