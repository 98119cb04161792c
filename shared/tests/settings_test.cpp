/*
 * Tests CSettings against the current user's registry under the Software\Halvorn family key. Each
 * test wipes that subtree, then loads, saves or seeds values through the registry helpers and
 * checks both the fields and the stored types and bytes. Load and Save take group masks, so the
 * tests also check that only the asked groups reach the store. Numbers are compared as the four
 * bytes of a 32-bit word in host order, built with memcpy. Defaults, stored overrides, the
 * temporary-path fallback, Init's recorded program path and per-language records are each covered.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "registry.h"
#include "settings.h"
#include "testenv.h"

namespace {

using plat::registry::Hive;

// The trailing backslash lets key names be appended directly; SetUp drops it to name the key it
// wipes.
const std::string kFamily = "Software\\Halvorn\\";

// Every test starts from an empty store.
class SettingsTest : public ::testing::Test {
 protected:
  // This yields "Software\\Halvorn", so every test begins with no stored values at all.
  void SetUp() override { Wipe(kFamily.substr(0, kFamily.size() - 1)); }
  // Children are removed before their parent, depth first. If EnumKeys fails, for example because
  // the key is absent, nothing is deleted.
  static void Wipe(const std::string& key) {
    std::vector<std::string> subs;
    if (plat::registry::EnumKeys(Hive::CurrentUser, key, &subs) != ERROR_SUCCESS) return;
    for (const auto& s : subs) Wipe(key + "\\" + s);
    plat::registry::DeleteKey(Hive::CurrentUser, key);
  }
  // The query goes into the caller's Value or into a scratch one when v is null. The result is
  // true only on ERROR_SUCCESS, so the helper serves both as an existence check and as a read.
  static bool Has(const std::string& key, const std::string& name, plat::registry::Value* v = nullptr) {
    plat::registry::Value tmp;
    return plat::registry::QueryValue(Hive::CurrentUser, kFamily + key, name, v ? v : &tmp) ==
           ERROR_SUCCESS;
  }
  // A fatal ASSERT inside a void helper returns only from the helper, not from the calling test.
  static void PutText(const std::string& key, const std::string& name, const std::string& text) {
    ASSERT_EQ(plat::registry::SetValue(Hive::CurrentUser, kFamily + key, name, REG_SZ, text),
              ERROR_SUCCESS);
  }
  // A REG_DWORD is stored as the raw four bytes of n, the same layout the dw lambda builds for
  // comparison.
  static void PutNumber(const std::string& key, const std::string& name, std::uint32_t n) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &n, 4);
    ASSERT_EQ(plat::registry::SetValue(Hive::CurrentUser, kFamily + key, name, REG_DWORD, bytes),
              ERROR_SUCCESS);
  }
};

TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaultsAndSavesThemInTheirPlaces) {
  CSettings s;
  s.Load(CSettings::kAllGroups);
  // The default temporary path is UserTempFolder with a slash appended; a later line checks that
  // this folder exists after Load.
  const std::string temp = plat::files::UserTempFolder() + "/";
  EXPECT_EQ(s.defaultOutputFormat, 39);
  EXPECT_EQ(s.CurrentOutputFormat, 39);
  EXPECT_EQ(s.buildOutputFormat, 39);
  EXPECT_EQ(s.defaultLanguage, 1033);
  EXPECT_EQ(s.temporaryPath, temp);
  struct stat st;
  EXPECT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(s.hideCursor, 1);
  EXPECT_EQ(s.windowState, 2);
  EXPECT_EQ(s.frameRectangle, "0,0,640,480");
  EXPECT_EQ(s.minimizeToTray, 0);
  EXPECT_EQ(s.closeMinimizes, 0);
  EXPECT_EQ(s.delay, 3);
  EXPECT_EQ(s.synchronizeTime, 0);
  EXPECT_EQ(s.showVoiceSettings, 1);
  EXPECT_EQ(s.defaultConversionFormat, 0);
  EXPECT_EQ(s.hideTags, 0);
  EXPECT_EQ(s.typingEffect, 0);
  EXPECT_EQ(s.showWarning, 0);
  EXPECT_EQ(s.editorFontHeight, 16);
  EXPECT_NE(s.editorFormat.dwMask & CFM_COLOR, 0u);
  EXPECT_EQ(s.languageCount, 0);
  EXPECT_EQ(s.voiceCount, 0);

  // Setting a non-default value before Save shows that General\Language\Default Language is
  // written from the field, not from a default.
  s.interfaceLanguage = 1031;
  s.Save(CSettings::kAllGroups);
  struct Expect {
    const char* key;
    const char* name;
    std::uint32_t type;
    std::string data;
  };
  auto dw = [](std::uint32_t n) {
    std::string b(4, '\0');
    std::memcpy(b.data(), &n, 4);
    return b;
  };
  // Every value Save(kAllGroups) must write, with its type and exact bytes. Delay goes under
  // Brevant\Action; a later check confirms it is absent from Parlanto\Action.
  const Expect written[] = {
      {"General\\Voice Settings", "Default Output Format", REG_DWORD, dw(39)},
      {"General\\Voice Settings", "Default Language", REG_DWORD, dw(1033)},
      {"General\\Language", "Default Language", REG_DWORD, dw(1031)},
      {"Parlanto\\Action", "Close Minimizes", REG_DWORD, dw(0)},
      {"Parlanto\\Action", "Minimize To Tray", REG_DWORD, dw(0)},
      {"Brevant\\Action", "Delay", REG_DWORD, dw(3)},
      {"Parlanto\\Action", "Show Voice Settings", REG_DWORD, dw(1)},
      {"Parlanto\\Action", "Default Convertion Format", REG_DWORD, dw(0)},
      {"Parlanto\\Action", "Hide Tags", REG_DWORD, dw(0)},
      {"Parlanto\\Action", "Typing Effect", REG_DWORD, dw(0)},
      {"Parlanto\\Action", "Show Warning", REG_DWORD, dw(0)},
      {"Parlanto\\Main Frame", "Hide Cursor", REG_DWORD, dw(1)},
      {"Parlanto\\Main Frame", "Window State", REG_DWORD, dw(2)},
      {"Parlanto\\Main Frame", "Frame Rectangle", REG_SZ, "0,0,640,480"},
      {"Parlanto\\Path", "Temporary Path", REG_SZ, temp},
  };
  for (const auto& e : written) {
    plat::registry::Value v;
    ASSERT_TRUE(Has(e.key, e.name, &v)) << e.key << " " << e.name;
    EXPECT_EQ(v.type, e.type) << e.name;
    EXPECT_EQ(v.data, e.data) << e.name;
  }
  // Read-only and loaded-only values are never written.
  EXPECT_FALSE(Has("Parlanto\\Action", "Synchronize Time"));
  EXPECT_FALSE(Has("Parlanto\\Action", "Delay"));
  EXPECT_FALSE(Has("Parlanto\\Editor settings", "Font Height"));

  // What was saved loads back.
  CSettings again;
  again.Load(CSettings::kAllGroups);
  EXPECT_EQ(again.interfaceLanguage, 1031);
  EXPECT_EQ(again.temporaryPath, temp);
}

// Save(kActions) writes Close Minimizes as the bytes 1,0,0,0 and leaves the other groups absent.
// Delay 7 comes back through Load(kActions), so delay belongs to the action group even though it
// is stored under Brevant.
TEST_F(SettingsTest, SavesOnlyTheGroupsAsked) {
  CSettings s;
  s.Load(CSettings::kAllGroups);
  s.closeMinimizes = 1;
  s.delay = 7;
  s.Save(CSettings::kActions);
  plat::registry::Value v;
  ASSERT_TRUE(Has("Parlanto\\Action", "Close Minimizes", &v));
  EXPECT_EQ(v.data, std::string("\1\0\0\0", 4));
  EXPECT_FALSE(Has("Parlanto\\Main Frame", "Window State"));
  EXPECT_FALSE(Has("Parlanto\\Path", "Temporary Path"));
  EXPECT_FALSE(Has("General\\Voice Settings", "Default Output Format"));
  CSettings again;
  again.Load(CSettings::kActions);
  EXPECT_EQ(again.closeMinimizes, 1);
  EXPECT_EQ(again.delay, 7);
}

// Seeded values override the defaults. A Font Height of 0 is kept rather than replaced by 16, and
// one stored Default Output Format of 23 sets all three format fields. Load also creates the
// stored temporary folder, as the S_ISDIR check shows.
TEST_F(SettingsTest, StoredValuesWin) {
  const std::string work = testenv::MakeTempDir("tmp") + "/Work";
  PutText("Parlanto\\Path", "Temporary Path", work);
  PutNumber("Parlanto\\Editor settings", "Font Height", 0);
  PutNumber("General\\Voice Settings", "Default Output Format", 23);
  PutNumber("Parlanto\\Main Frame", "Hide Cursor", 0);
  PutNumber("Parlanto\\Action", "Synchronize Time", 30);
  PutText("Parlanto\\Main Frame", "Frame Rectangle", "10,20,300,400");
  CSettings s;
  s.Load(CSettings::kAllGroups);
  EXPECT_EQ(s.temporaryPath, work);  // kept exactly, no separator added
  struct stat st;
  EXPECT_EQ(::stat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(s.editorFontHeight, 0);
  EXPECT_EQ(s.defaultOutputFormat, 23);
  EXPECT_EQ(s.CurrentOutputFormat, 23);
  EXPECT_EQ(s.buildOutputFormat, 23);
  EXPECT_EQ(s.hideCursor, 0);
  EXPECT_EQ(s.synchronizeTime, 30);
  EXPECT_EQ(s.frameRectangle, "10,20,300,400");
}

// Each row stores a bad Temporary Path and expects Load(kPath) to fall back to the default. The
// working directory is switched so that a relative value like "work/tmp" would land in cwd; at the
// end only the file "f" may be there.
TEST_F(SettingsTest, AnUnusableTemporaryPathFallsBackToThePrivateDefault) {
  // Started from a folder of its own, so that nothing created there goes unseen.
  const std::string cwd = testenv::MakeTempDir("cwd");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  const std::string readOnly = testenv::MakeTempDir("ro");
  ::chmod(readOnly.c_str(), 0500);
  // A slash is appended only when missing, matching the form Load produces.
  std::string def = plat::files::UserTempFolder();
  if (def.back() != '/') def += '/';

  const struct {
    const char* what;
    std::function<void()> store;
  } rows[] = {
      {"a number", [] { PutNumber("Parlanto\\Path", "Temporary Path", 5); }},
      {"a relative path", [] { PutText("Parlanto\\Path", "Temporary Path", "work/tmp"); }},
      {"a bare name", [] { PutText("Parlanto\\Path", "Temporary Path", "Work"); }},
      {"a file", [&] { PutText("Parlanto\\Path", "Temporary Path", testenv::WriteFile(cwd + "/f", "x")); }},
      // Unless the mode bits bind no one (root), a folder without the write right is refused too.
      {"a read-only folder", [&] { PutText("Parlanto\\Path", "Temporary Path", readOnly + "/"); }},
  };
  for (const auto& row : rows) {
    row.store();
    CSettings s;
    s.Load(CSettings::kPath);
    // Root ignores mode bits, so the read-only row is not checked when the effective uid is 0.
    if (std::string(row.what) != "a read-only folder" || ::geteuid() != 0) {
      EXPECT_EQ(s.temporaryPath, def) << row.what;
    }
  }
  std::vector<std::string> made;
  // Listing cwd proves that no folder was created for the relative or bare names.
  for (const auto& e : std::filesystem::directory_iterator(cwd)) made.push_back(e.path().filename());
  EXPECT_EQ(made, std::vector<std::string>{"f"});
  ASSERT_EQ(::chdir(old), 0);
  ::chmod(readOnly.c_str(), 0700);
}

// Construction leaves programFolder empty and writes nothing. Init stores Application Path as
// ProgramPath and sets programFolder to ProgramFolder plus a slash.
TEST_F(SettingsTest, InitRecordsTheProgramAndItsFolder) {
  CSettings s;
  EXPECT_TRUE(s.programFolder.empty());  // construction touches nothing
  EXPECT_FALSE(Has("Parlanto\\Path", "Application Path"));
  s.Init();
  plat::registry::Value v;
  ASSERT_TRUE(Has("Parlanto\\Path", "Application Path", &v));
  EXPECT_EQ(v.data, plat::files::ProgramPath());
  EXPECT_EQ(s.programFolder, plat::files::ProgramFolder() + "/");
}

TEST_F(SettingsTest, SaveLanguageRecordWritesOnlyKnownLanguages) {
  CSettings s;
  auto rec = std::make_unique<LanguageRecord>();
  rec->languageId = 1031;
  rec->rate = -3;
  rec->volume = 80;
  rec->voiceName = "German";
  rec->backgroundColor = 0xFFFFFF;
  rec->readingColor = 0x0000FF;
  rec->readColor = 0xFF0000;
  rec->unreadColor = 0;
  rec->bookmarkColor = 0x00FF00;
  rec->fontHeight = 76;
  s.languages[0] = std::move(rec);
  s.languageCount = 1;

  // An id with no record returns 0 and writes neither the voice nor the language key.
  EXPECT_EQ(s.SaveLanguageRecord(1033), 0);
  EXPECT_FALSE(Has("General\\Voice Settings\\1033", "Rate"));
  EXPECT_FALSE(Has("Parlanto\\Language\\1033", "Font Height"));

  EXPECT_EQ(s.SaveLanguageRecord(1031), 1);
  plat::registry::Value v;
  ASSERT_TRUE(Has("General\\Voice Settings\\1031", "Rate", &v));
  // A rate of -3 is stored as its 32-bit two's-complement word, giving the bytes FD FF FF FF.
  EXPECT_EQ(v.data, std::string("\xFD\xFF\xFF\xFF", 4));
  ASSERT_TRUE(Has("General\\Voice Settings\\1031", "Voice", &v));
  EXPECT_EQ(v.type, static_cast<std::uint32_t>(REG_SZ));
  EXPECT_EQ(v.data, "German");
  for (const char* name : {"Background Color", "Reading Font Color", "Read Font Color",
                           "Unread Font Color", "Bookmark Font Color", "Font Height"})
    EXPECT_TRUE(Has("Parlanto\\Language\\1031", name)) << name;

  s.editorFontHeight = 12;
  // Id 0 saves editorFontHeight under Editor settings: 12 becomes 0C 00 00 00.
  EXPECT_EQ(s.SaveLanguageRecord(0), 1);
  ASSERT_TRUE(Has("Parlanto\\Editor settings", "Font Height", &v));
  EXPECT_EQ(v.data, std::string("\x0C\0\0\0", 4));
}

}  // namespace
