// The saver's settings: where each value lives, its default, and the start-up repair.
#include "saver.h"

#include "editorformat.h"

namespace {

class SaverSettingsTest : public SaverTest {};

// With nothing in the store, Start fills every saver value from its default; each test begins on a
// fresh store and a fresh folder.
TEST_F(SaverSettingsTest, AbsentValuesTakeTheirDefaults) {
  Start();
  EXPECT_EQ(settings_->ReadingLanguageId, 1033);
  EXPECT_EQ(settings_->SavedOutputFormat, 39);
  // The output format in use starts as the stored one: CurrentOutputFormat is read with load() and
  // equals SavedOutputFormat.
  EXPECT_EQ(settings_->CurrentOutputFormat.load(), 39);
  EXPECT_EQ(settings_->TypingEffect, 1);
  EXPECT_EQ(settings_->ReadingOrder, 0);
  EXPECT_EQ(murmora::FileCount(), 0);
  // A language's colours and line height: reading red and read blue (light enough to read) on
  // black, the unread text black too, so that the typing effect hides it.
  const LanguageRecord* english = settings_->Language(FindVoice("1033", kFindLanguage));
  // ASSERT ends the test here, so the record is never dereferenced when no voice speaks English.
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->backgroundColor, 0x000000u);
  EXPECT_EQ(english->readingColor, 0x0000FFu);
  EXPECT_EQ(english->readColor, 0xFF6161u);
  EXPECT_EQ(english->unreadColor, 0x000000u);
  EXPECT_EQ(english->fontHeight, 76);
  EXPECT_EQ(english->rate, 0);
  EXPECT_EQ(english->volume, 50);
}

// The values are put under the saver's keys before Start, so Start reads them rather than the
// defaults.
TEST_F(SaverSettingsTest, ValuesAreReadAndWrittenUnderTheSaversKeys) {
  store::PutNumber("Murmora\\Voice Settings", "Default Output Format", 22);
  store::PutNumber("Murmora\\Voice Settings", "Default Language", 1031);
  store::PutNumber("Murmora\\Action", "Typing Effect", 0);
  store::PutNumber("Murmora\\Action", "Reading Order", 1);
  store::PutNumber("Murmora\\Language\\1031", "Background Color", 0x123456);
  store::PutNumber("Murmora\\Language\\1031", "Font Height", 40);
  // The reader's and the word bar's values are not the saver's.
  store::PutNumber("General\\Voice Settings", "Default Language", 1036);
  // A different colour under another program's key would show if the saver read that key instead
  // of its own.
  store::PutNumber("Parlanto\\Language\\1031", "Background Color", 0x654321);
  Start();
  EXPECT_EQ(settings_->SavedOutputFormat, 22);
  EXPECT_EQ(settings_->CurrentOutputFormat.load(), 22);
  EXPECT_EQ(settings_->ReadingLanguageId, 1031);
  EXPECT_EQ(settings_->TypingEffect, 0);
  EXPECT_EQ(settings_->ReadingOrder, 1);
  const LanguageRecord* german = settings_->Language(FindVoice("1031", kFindLanguage));
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->backgroundColor, 0x123456u);
  EXPECT_EQ(german->fontHeight, 40);

  // Wipe empties the store, so only the Save calls that follow are seen.
  store::Wipe();
  settings_->ReadingOrder = 0;
  // Save(kVoice) writes the voice group only: Reading Order stays absent though it was changed in
  // memory.
  settings_->Save(murmora::CSettings::kVoice);
  EXPECT_EQ(store::Get("Murmora\\Voice Settings", "Default Output Format"), "REG_DWORD:22");
  EXPECT_EQ(store::Get("Murmora\\Voice Settings", "Default Language"), "REG_DWORD:1031");
  EXPECT_EQ(store::Get("Murmora\\Action", "Reading Order"), std::nullopt);
  // Save with no argument also writes the Action group.
  settings_->Save();
  EXPECT_EQ(store::Get("Murmora\\Action", "Typing Effect"), "REG_DWORD:0");
  EXPECT_EQ(store::Get("Murmora\\Action", "Reading Order"), "REG_DWORD:0");
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), std::nullopt);

  // SaveLanguageRecord returns 1 for a spoken language and writes the voice under the shared
  // General key and the colours and heights under the saver's own key; Bookmark Font Color is not
  // among them.
  EXPECT_EQ(settings_->SaveLanguageRecord(1031), 1);
  EXPECT_EQ(store::Get("General\\Voice Settings\\1031", "Voice"), "REG_SZ:Fake German");
  EXPECT_EQ(store::Get("Murmora\\Language\\1031", "Background Color"), "REG_DWORD:" + std::to_string(0x123456));
  EXPECT_EQ(store::Get("Murmora\\Language\\1031", "Font Height"), "REG_DWORD:40");
  EXPECT_EQ(store::Get("Murmora\\Language\\1031", "Bookmark Font Color"), std::nullopt);
  EXPECT_EQ(settings_->SaveLanguageRecord(1049), 0);  // no voice speaks it
  EXPECT_EQ(store::Get("General\\Voice Settings\\1049", "Rate"), std::nullopt);
}

TEST_F(SaverSettingsTest, TheFileCountIsANumberWithinTheListsRange) {
  // Empty, non-numeric and negative counts read as 0; a count too large is capped at 32767.
  const std::pair<const char*, int> cases[] = {{"3", 3}, {"", 0}, {"abc", 0}, {"-5", 0}, {"99999999", 32767}};
  for (const auto& [text, count] : cases) {
    SCOPED_TRACE(text);
    store::PutText("Murmora\\FileList", "Count", text);
    EXPECT_EQ(murmora::FileCount(), count);
  }
  store::PutText("Murmora\\FileList", "File2", "/home/someone/b.txt");
  // FilePath(n) reads File<n>; an entry that is absent gives an empty path.
  EXPECT_EQ(murmora::FilePath(2), "/home/someone/b.txt");
  EXPECT_EQ(murmora::FilePath(3), "");
}

TEST_F(SaverSettingsTest, TheStartRepairsLanguagesAndVoicesAndWritesEveryLanguageBack) {
  // Start replaces a reading language that no voice speaks with the first voice's language and
  // stores it back.
  store::PutNumber("Murmora\\Voice Settings", "Default Language", 1049);  // nobody speaks it
  // Start replaces a stored voice name that no engine offers with the voice that speaks that
  // language.
  store::PutText("General\\Voice Settings\\1031", "Voice", "Gone Voice");
  Start();
  EXPECT_EQ(settings_->ReadingLanguageId, settings_->Voice(0)->languageId);
  EXPECT_EQ(store::Get("Murmora\\Voice Settings", "Default Language"),
            "REG_DWORD:" + std::to_string(settings_->Voice(0)->languageId));
  EXPECT_EQ(store::Get("General\\Voice Settings\\1031", "Voice"), "REG_SZ:Fake German");
  for (int i = 0; i < settings_->languageCount; ++i) {
    const std::string key = "Murmora\\Language\\" + std::to_string(settings_->Language(i)->languageId);
    SCOPED_TRACE(key);
    EXPECT_EQ(store::Get(key, "Unread Font Color"), "REG_DWORD:0");
    EXPECT_EQ(store::Get(key, "Height"), "REG_DWORD:555");
    // The font description's height agrees with "Height" at this display's dpi.
    EXPECT_EQ(store::Get(key, "lfHeight"), "REG_DWORD:" + std::to_string(-(555 * DisplayPixelsPerInchY() + 720) / 1440));
    EXPECT_TRUE(store::Get(key, "Face Name").has_value());
  }
}

}  // namespace
