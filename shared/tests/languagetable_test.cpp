/*
 * Tests LanguageTable, which reads a numbered .lng file from a suite folder's Language subfolder
 * and maps English text to its translation. It also tests the global helpers built on one shared
 * table. The cases cover how a file is cut into bar-delimited pairs, the 1024-pair cap, which ids
 * may name a file, and how the extension's case is matched. They also cover translating into
 * another language without disturbing the loaded one, and walking a dialog's widgets and menus.
 * Suite() writes one file and returns its folder.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "languagetable.h"
#include "testenv.h"
#include "translatewidgets.h"

namespace {

// A suite folder with one language file.
std::string Suite(const std::string& id, const std::string& bytes,
                  const std::string& folder = testenv::MakeTempDir("suite")) {
  // The default argument makes a new temp folder on each call; passing an existing folder adds a
  // second language file beside the first, as the TranslateInto test does.
  testenv::WriteFile(folder + "/Language/" + id + ".lng", bytes);
  return folder;
}

}  // namespace

TEST(LanguageTable, CuttingTheFile) {
  struct Row {
    const char* why;
    std::string file;
    std::vector<std::pair<std::string, std::string>> pairs;  // English -> what Translate gives
    size_t count;
  };
  // count is what Count() reports, which can differ from the pairs checked: in "|A|B|C|D|" only A
  // to C is stored, so B and D fall back to English. In the first row "|Save|||" stores an empty
  // translation, which Translate answers with the English, yet it still counts, giving 2.
  const Row rows[] = {
      {"pairs and an empty translation", "|Open||Ouvrir|\r\n|Save|||", {{"Open", "Ouvrir"}, {"Save", "Save"}}, 2},
      {"text between and after pairs is ignored", "|A|B|C|D|", {{"A", "C"}, {"B", "B"}, {"D", "D"}}, 1},
      {"unfinished translation", "|Save||", {{"Save", "Save"}}, 0},
      {"no bars at all", "just text\n", {{"just text\n", "just text\n"}}, 0},
      {"blanks, line breaks, BOM and UTF-8 kept inside",
       "\xEF\xBB\xBF; comment\n| Close |\n| Fermer |\n|&Stop\n|\n|Arr\xC3\xAAter|",
       {{" Close ", " Fermer "}, {"&Stop\n", "Arr\xC3\xAAter"}, {"Close", "Close"}}, 2},
      {"case matters", "|Open||Ouvrir|", {{"open", "open"}, {"OPEN", "OPEN"}}, 1},
      {"equal keys: one of them wins, consistently", "|K||1||K||2|", {{"K", "1"}}, 2},
  };
  for (const Row& r : rows) {
    LanguageTable table;
    ASSERT_TRUE(table.Load(Suite("1036", r.file), "1036")) << r.why;
    EXPECT_EQ(table.Count(), r.count) << r.why;
    EXPECT_EQ(table.Id(), "1036");
    // Translate returns its own argument when no pair matches or the translation is empty, so an
    // expected value equal to its key means not translated.
    for (const auto& [english, shown] : r.pairs) EXPECT_EQ(table.Translate(english.c_str()), shown) << r.why;
  }
}

TEST(LanguageTable, AtMost1024PairsAndEveryOneFound) {
  std::string file;
  // 1030 pairs are written, six past the cap; the first 1024 in file order are kept, so key1024 is
  // the first one dropped.
  for (int i = 0; i < 1030; ++i) file += "|key" + std::to_string(i) + "||value" + std::to_string(i) + "|\n";
  LanguageTable table;
  ASSERT_TRUE(table.Load(Suite("1031", file), "1031"));
  EXPECT_EQ(table.Count(), 1024u);
  for (int i = 0; i < 1024; ++i) {
    const std::string key = "key" + std::to_string(i);
    EXPECT_EQ(std::string(table.Translate(key.c_str())), "value" + std::to_string(i));
  }
  EXPECT_STREQ(table.Translate("key1024"), "key1024");
  // A null key yields null, not an empty string.
  EXPECT_EQ(table.Translate(nullptr), nullptr);
}

TEST(LanguageTable, LoadingRules) {
  const std::string folder = Suite("1031", "|Open||\xC3\x96""ffnen|");
  LanguageTable table;
  EXPECT_TRUE(table.Load(folder, "1031"));
  // The built-in English and the empty id load nothing and succeed.
  for (const char* english : {"1033", ""}) {
    EXPECT_TRUE(table.Load(folder, english));
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Id(), "");
    EXPECT_STREQ(table.Translate("Open"), "Open");
  }
  // Only a number names a file; anything else is refused before a path is made.
  testenv::WriteFile(folder + "/evil.lng", "|Open||Pwned|");
  for (const char* bad : {"../evil", "evil", "10 31", "-1031", "1031/../1031", "12345678901"}) {
    // Reloading 1031 before each bad id keeps the following checks meaningful; without it the
    // table would already be empty after the first refusal.
    EXPECT_TRUE(table.Load(folder, "1031"));
    EXPECT_FALSE(table.Load(folder, bad)) << bad;
    EXPECT_EQ(table.Count(), 0u) << bad;  // a failed load leaves English
    EXPECT_STREQ(table.Translate("Open"), "Open");
  }
  EXPECT_FALSE(table.Load(folder, nullptr));
  EXPECT_FALSE(table.Load(folder, "1049"));  // no such file
  // A used table reports success from Unload even right after a failed load, while one that was
  // never loaded reports failure.
  EXPECT_TRUE(table.Unload());
  LanguageTable fresh;
  EXPECT_FALSE(fresh.Unload());
}

// A name that differs only in the case of its extension still names the language; the exact
// name wins over it, and of several others the first by name.
TEST(LanguageTable, TheExtensionsCaseDoesNotHideAFile) {
  const std::string folder = testenv::MakeTempDir("suite");
  testenv::WriteFile(folder + "/Language/1049.LNG", "|Open||Otkryt|");
  // Of the two inexact names for 1031, .LNG is expected to win because it sorts first by byte
  // value: 'N' comes before 'n'.
  testenv::WriteFile(folder + "/Language/1031.Lng", "|Open||Oeffnen (Lng)|");
  testenv::WriteFile(folder + "/Language/1031.LNG", "|Open||Oeffnen (LNG)|");
  testenv::WriteFile(folder + "/Language/1036.LNG", "|Open||Ouvrir (LNG)|");
  // For 1036 the exact lowercase .lng beats the .LNG beside it.
  testenv::WriteFile(folder + "/Language/1036.lng", "|Open||Ouvrir|");
  const struct {
    const char* id;
    const char* file;
    const char* open;
  } rows[] = {{"1049", "1049.LNG", "Otkryt"},
              {"1031", "1031.LNG", "Oeffnen (LNG)"},
              {"1036", "1036.lng", "Ouvrir"},
              {"1040", "", "Open"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    const std::string path = LanguageFilePath(folder, r.id);
    // An empty expected file name stands for no match, in which case LanguageFilePath returns an
    // empty string.
    EXPECT_EQ(path, *r.file ? folder + "/Language/" + r.file : std::string());
    LanguageTable table;
    EXPECT_EQ(table.Load(folder, r.id), *r.file != 0);
    EXPECT_STREQ(table.Translate("Open"), r.open);
  }
}

TEST(LanguageTable, TranslateIntoNeverDisturbsTheGlobalTable) {
  const std::string folder = Suite("1031", "|Open||\xC3\x96""ffnen|\n|Voice||Stimme|");
  Suite("1036", "|Voice||Voix|", folder);
  ASSERT_EQ(LoadLanguageFileFrom(folder, "1031"), 1);
  // The pointer is kept so that a later comparison proves the TranslateInto calls neither reloaded
  // nor freed the global table's text.
  const char* open = Translate("Open");

  EXPECT_EQ(TranslateInto(1036, "Voice"), "Voix");
  EXPECT_EQ(TranslateInto(1031, "Voice"), "Stimme");
  EXPECT_EQ(TranslateInto(1033, "Voice"), "Voice");
  EXPECT_EQ(TranslateInto(1049, "Voice"), "Voice");  // no file: English

  EXPECT_EQ(GetLanguageFileId(), "1031");
  EXPECT_EQ(Translate("Open"), open);  // the same text, still in place
  // The QString and std::string overloads go through the same loaded table.
  EXPECT_EQ(Translate(QString("Voice")), QString("Stimme"));
  EXPECT_EQ(Translate(std::string("Open")), "\xC3\x96""ffnen");

  // Loading the built-in English id succeeds but empties the table and clears the id.
  ASSERT_EQ(LoadLanguageFileFrom(folder, "1033"), 1);
  EXPECT_EQ(GetLanguageFileId(), "");
  EXPECT_STREQ(Translate("Open"), "Open");
  EXPECT_EQ(UnloadLanguageFile(), 1);
}

TEST(LanguageTable, DialogWalkTranslatesCaptionsControlsAndMenus) {
  // Texts of 1022 characters are left untranslated by the dialog walk while 1021 still fit, so the
  // long label keeps its text although the file has a pair for it.
  const std::string longText(1022, 'L');
  const std::string justFits(1021, 'J');
  // The pairs One to Eins and Eins to Doppelt check that each text is looked up once: a second
  // pass would turn the submenu item into Doppelt.
  const std::string file = "|Options||Optionen|\n|&Save||&Speichern|\n|Voice:||Stimme:|\n"
                           "|Output||Ausgabe|\n|Enable tags||Tags einschalten|\n|&File||&Datei|\n"
                           "|E&xit||&Beenden|\n|Recent||Zuletzt|\n|One||Eins|\n|Eins||Doppelt|\n|" +
                           longText + "||too long|\n|" + justFits + "||fits|";
  ASSERT_EQ(LoadLanguageFileFrom(Suite("1031", file), "1031"), 1);

  QDialog dialog;
  dialog.setWindowTitle("Options");
  auto* layout = new QVBoxLayout(&dialog);
  auto* bar = new QMenuBar(&dialog);
  QMenu* fileMenu = bar->addMenu("&File");
  QAction* exit = fileMenu->addAction("E&xit");
  QMenu* recent = fileMenu->addMenu("Recent");
  QAction* one = recent->addAction("One");
  auto* save = new QPushButton("&Save");
  auto* label = new QLabel("Voice:");
  auto* group = new QGroupBox("Output");
  auto* check = new QCheckBox("Enable tags");
  auto* longLabel = new QLabel(QString::fromStdString(longText));
  auto* fitLabel = new QLabel(QString::fromStdString(justFits));
  auto* unknown = new QLabel("Not in the file");
  for (QWidget* w : std::initializer_list<QWidget*>{save, label, group, check, longLabel, fitLabel, unknown})
    layout->addWidget(w);

  // The walk covers the window title, child widgets of several kinds, the menu bar, its submenus
  // and their actions.
  TranslateDialog(&dialog);
  EXPECT_EQ(dialog.windowTitle(), "Optionen");
  EXPECT_EQ(save->text(), "&Speichern");
  EXPECT_EQ(label->text(), "Stimme:");
  EXPECT_EQ(group->title(), "Ausgabe");
  EXPECT_EQ(check->text(), "Tags einschalten");
  EXPECT_EQ(fileMenu->title(), "&Datei");
  EXPECT_EQ(exit->text(), "&Beenden");
  EXPECT_EQ(recent->title(), "Zuletzt");
  EXPECT_EQ(one->text(), "Eins");  // translated once, not twice
  EXPECT_EQ(longLabel->text().size(), 1022);
  EXPECT_EQ(fitLabel->text(), "fits");
  EXPECT_EQ(unknown->text(), "Not in the file");
  // Unloaded so the global table does not carry into later tests.
  UnloadLanguageFile();
}
