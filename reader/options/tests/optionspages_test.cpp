// The small pages of the options: actions, effects, the temporary folder, the interface
// language and about; each page over a private store, settings in and settings out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "aboutdlg.h"
#include "actionsdlg.h"
#include "dialogservice.h"
#include "effectdlg.h"
#include "langdlg.h"
#include "longtext.h"
#include "messagebox.h"
#include "optionstest.h"
#include "pathdlg.h"
#include "readablecolours.h"
#include "settings.h"
#include "shellintegration.h"
#include "textlabel.h"

namespace {

using namespace optionstest;
using plat::ui::ScriptedMessageBoxes;

// Records what the desktop is asked to open and what the folder picker is asked; answers with
// a folder chosen beforehand (empty: cancelled).
class RecordingDialogs : public plat::ui::DialogService {
 public:
  RecordingDialogs() { plat::ui::SetDialogs(this); }
  ~RecordingDialogs() override { plat::ui::SetDialogs(nullptr); }
  QString BrowseForFolder(QWidget*, const QString& title, const QString& initial) override {
    asked.push_back(title + " | " + initial);
    return folder;
  }
  bool OpenUrl(const QUrl& url) override {
    opened.push_back(url);
    return opens;
  }
  QString folder;
  bool opens = true;
  std::vector<QString> asked;
  std::vector<QUrl> opened;
};

void PressEnter(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
}

class OptionsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WipeStore();
    folder_ = ProgramFolder();
    settings_.programFolder = folder_;
    settings_.Load(CSettings::kAllGroups);
  }
  void TearDown() override {
    QFile::remove(DesktopEntryPath());
    WipeStore();
  }
  static std::string Stored(const char* key, const char* name) { return Read(HKEY_CURRENT_USER, key, name); }
  std::string folder_;
  CSettings settings_;
};

}  // namespace

// What the actions page shows comes from the settings; what it saves lands in the two groups.
TEST_F(OptionsPagesTest, ActionsPageShowsAndSavesItsFiveSettings) {
  const struct {
    int tray, closeMin, cursor, voice, warning;
  } rows[] = {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 1}, {0, 1, 0, 1, 0}, {1, 1, 1, 1, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.tray << r.closeMin << r.cursor << r.voice << r.warning);
    settings_.minimizeToTray = r.tray;
    settings_.closeMinimizes = r.closeMin;
    settings_.hideCursor = r.cursor;
    settings_.showVoiceSettings = r.voice;
    settings_.showWarning = r.warning;
    CActionsDlg page(settings_);
    page.EnsureCreated();
    EXPECT_EQ(page.MinimizeToTrayBox()->isChecked(), r.tray != 0);
    EXPECT_EQ(page.CloseMinimizesBox()->isChecked(), r.closeMin != 0);
    EXPECT_EQ(page.HideCursorBox()->isChecked(), r.cursor != 0);
    EXPECT_EQ(page.ShowVoiceSettingsBox()->isChecked(), r.voice != 0);
    EXPECT_EQ(page.ShowWarningBox()->isChecked(), r.warning != 0);

    // Every box flipped, then saved with the page's own button.
    for (QCheckBox* box : {page.MinimizeToTrayBox(), page.CloseMinimizesBox(), page.HideCursorBox(),
                           page.ShowVoiceSettingsBox(), page.ShowWarningBox()})
      box->setChecked(!box->isChecked());
    page.SaveButton()->click();
    EXPECT_EQ(Stored("Parlanto\\Action", "Minimize To Tray"), std::to_string(!r.tray));
    EXPECT_EQ(Stored("Parlanto\\Action", "Close Minimizes"), std::to_string(!r.closeMin));
    EXPECT_EQ(Stored("Parlanto\\Main Frame", "Hide Cursor"), std::to_string(!r.cursor));
    EXPECT_EQ(Stored("Parlanto\\Action", "Show Voice Settings"), std::to_string(!r.voice));
    EXPECT_EQ(Stored("Parlanto\\Action", "Show Warning"), std::to_string(!r.warning));
  }
}

// The verb, the browser items and the delay are not offered: the page writes them again as it
// found them, with the texts of the interface language.
TEST_F(OptionsPagesTest, ActionsPageKeepsTheHiddenStatesAsItFoundThem) {
  WriteLanguageFile(folder_, "1031", {{"&Read with Parlanto", "Mit Parlanto &lesen"}});
  const struct {
    bool verb, items;
    int delay;
  } rows[] = {{false, false, 3}, {true, false, 0}, {false, true, 7}, {true, true, 12}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.verb << r.items << r.delay);
    WipeStore();
    ApplyShellIntegration(folder_, r.verb, r.items);
    RegWriteValue("Parlanto\\Action", "Delay", &r.delay, REG_DWORD, sizeof r.delay);
    settings_.Load(CSettings::kAllGroups);
    InterfaceLanguage german(folder_, "1031");
    CActionsDlg page(settings_);
    page.EnsureCreated();
    for (QWidget* hidden : std::initializer_list<QWidget*>{page.TextFileVerbBox(), page.BrowserItemsBox(), page.DelayEdit()})
      EXPECT_TRUE(hidden->isHidden());
    page.OnOK();
    const ShellIntegrationState state = ReadShellIntegrationState(folder_);
    EXPECT_EQ(state.textFileVerb, r.verb);
    EXPECT_EQ(state.browserItems, r.items);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "txtfile\\shell\\speech"), r.verb ? "Mit Parlanto &lesen" : "");
    EXPECT_EQ(QFile::exists(DesktopEntryPath()), r.verb);
    EXPECT_EQ(Stored("Parlanto\\Action", "Delay"), std::to_string(r.delay));
  }
}

// A store that cannot take the page (here a file size limit of nothing, as on a full disk): the
// page says so, naming the settings file and the reason; the store keeps all it had (the shell
// verb the page removes before writing it again too), and the reader goes on with it.
TEST_F(OptionsPagesTest, ActionsPageThatCannotBeStoredIsSaidAndKeepsWhatIsStored) {
  ApplyShellIntegration(folder_, true, false);
  settings_.Load(CSettings::kAllGroups);
  ASSERT_EQ(settings_.minimizeToTray, 0);
  CActionsDlg page(settings_);
  page.EnsureCreated();
  page.MinimizeToTrayBox()->setChecked(true);
  ScriptedMessageBoxes boxes;
  {
    testenv::FileSizeLimit full(0);
    page.SaveButton()->click();
  }
  ASSERT_EQ(boxes.calls.size(), 1u);
  std::string reason = SystemErrorText(ERROR_FILE_TOO_LARGE);
  reason.resize(reason.size() - 2);
  EXPECT_EQ(boxes.calls[0].text.toStdString(),
            "The settings could not be saved in " + plat::registry::StorePath() + ": " + reason);
  EXPECT_EQ(settings_.minimizeToTray, 0);
  EXPECT_EQ(Stored("Parlanto\\Action", "Minimize To Tray"), "");
  EXPECT_TRUE(ReadShellIntegrationState(folder_).textFileVerb);
  EXPECT_TRUE(QFile::exists(DesktopEntryPath()));
  // With room again the same click keeps it.
  page.SaveButton()->click();
  EXPECT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(Stored("Parlanto\\Action", "Minimize To Tray"), "1");
  EXPECT_EQ(settings_.minimizeToTray, 1);
}

// Alone the effect page has OK and Cancel and its own title; in the sheet only its save button.
// OK and the save store both boxes; Cancel and Enter store nothing.
TEST_F(OptionsPagesTest, EffectPageAloneAndAsAPage) {
  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "alone" : "page");
    WipeStore();
    settings_.hideTags = 1;
    settings_.typingEffect = 0;
    CEffectDlg page(settings_);
    page.SetStandAlone(alone);
    page.EnsureCreated();
    EXPECT_EQ(page.OkButton()->text(), alone ? "&OK" : "&Save");
    EXPECT_EQ(page.CancelButton()->isHidden(), !alone);
    EXPECT_EQ(page.windowTitle(), alone ? "Effect settings" : "GUI::Effect settings");
    EXPECT_TRUE(page.HideTagsBox()->isChecked());
    EXPECT_FALSE(page.TypingEffectBox()->isChecked());

    page.HideTagsBox()->setChecked(false);
    page.TypingEffectBox()->setChecked(true);
    PressEnter(page.TypingEffectBox());
    PressEnter(&page);
    page.OnCancel();
    EXPECT_EQ(Stored("Parlanto\\Action", "Hide Tags"), "");
    page.OkButton()->click();
    EXPECT_EQ(Stored("Parlanto\\Action", "Hide Tags"), "0");
    EXPECT_EQ(Stored("Parlanto\\Action", "Typing Effect"), "1");
    EXPECT_EQ(settings_.typingEffect, 1);
  }
}

// The free space in the largest unit it passes, with six decimals; the bytes themselves up to 1K.
TEST_F(OptionsPagesTest, FreeSpaceIsToldInItsUnit) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } rows[] = {
      {0, "Free space available in /t is 0 bytes"},
      {1024, "Free space available in /t is 1024 bytes"},
      {1025, "Free space available in /t is 1.000977K bytes"},
      {0x100000, "Free space available in /t is 1024.000000K bytes"},
      {0x100001, "Free space available in /t is 1.000001M bytes"},
      {0x40000000, "Free space available in /t is 1024.000000M bytes"},
      {0x40000000ull * 3 / 2, "Free space available in /t is 1.500000G bytes"},
      {0x40000000ull * 5000, "Free space available in /t is 5000.000000G bytes"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(CPathDlg::FreeSpaceText(QStringLiteral("/t"), r.bytes).toStdString(), r.text) << r.bytes;
}

// The folder page's free-space line, naming a folder of a long name, leaves the page as wide as
// it was.
TEST_F(OptionsPagesTest, PathPageStaysAsWideWithALongFolder) {
  CPathDlg page(settings_);
  page.EnsureCreated();
  EXPECT_EQ(testenv::Widening(page.FreeSpaceLabel(), "Can't access " + testenv::LongPath()), "");
}

// The folder page: what it shows, what it refuses, what the picker and the file manager get.
TEST_F(OptionsPagesTest, PathPageChoosesChecksAndSavesTheFolder) {
  const std::string tmp = testenv::MakeTempDir("tmpfiles") + "/";
  settings_.temporaryPath = tmp;
  RecordingDialogs dialogs;
  ScriptedMessageBoxes boxes;
  CPathDlg page(settings_);
  page.EnsureCreated();
  EXPECT_EQ(page.FolderEdit()->text().toStdString(), tmp);
  EXPECT_TRUE(page.FolderEdit()->isReadOnly());
  EXPECT_TRUE(page.FreeSpaceLabel()->text().startsWith(QString::fromStdString("Free space available in " + tmp)))
      << page.FreeSpaceLabel()->text().toStdString();

  // The picker starts in the folder; cancelling it changes nothing.
  page.BrowseButton()->click();
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].toStdString(), "Select the folder to store the temporary files: | " + tmp);
  EXPECT_EQ(page.FolderEdit()->text().toStdString(), tmp);

  // Saving each folder text; the refused ones keep the stored folder and say why.
  const std::string chosen = testenv::MakeTempDir("chosen");
  const std::string file = testenv::WriteFile(testenv::MakeTempDir("f") + "/plain", "x");
  const struct {
    const char* what;
    std::string folder;
    bool saved;
  } rows[] = {
      {"a folder that is there", chosen + "/", true},
      {"the same without its slash", chosen, true},
      {"the root needs no check", "/", true},
      {"a folder that is not there", chosen + "/gone/", false},
      {"a file", file + "/", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    WipeStore();
    boxes.calls.clear();
    page.FolderEdit()->setText(QString::fromStdString(r.folder));
    page.SaveButton()->click();
    EXPECT_EQ(Stored("Parlanto\\Path", "Temporary Path"), r.saved ? r.folder : "");
    ASSERT_EQ(boxes.calls.size(), r.saved ? 0u : 1u);
    if (!r.saved) {
      std::string shown = r.folder;
      shown.pop_back();
      EXPECT_TRUE(boxes.calls[0].text.endsWith(QString::fromStdString(shown))) << boxes.calls[0].text.toStdString();
    }
  }

  // A folder chosen in the picker, with the page's unsaved text kept after it.
  dialogs.folder = QString::fromStdString(chosen);
  page.FolderEdit()->setText(QString::fromStdString(tmp));
  page.BrowseButton()->click();
  EXPECT_EQ(page.FolderEdit()->text().toStdString(), chosen + "/");
  EXPECT_TRUE(page.FreeSpaceLabel()->text().contains(QString::fromStdString(chosen)));

  // Explore opens the stored folder, not the one shown.
  page.ExploreButton()->click();
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(dialogs.opened[0], QUrl::fromLocalFile(QString::fromStdString(settings_.temporaryPath)));
  // A folder that has gone is told with its path.
  boxes.calls.clear();
  settings_.temporaryPath = chosen + "/gone/";
  page.ExploreButton()->click();
  EXPECT_EQ(dialogs.opened.size(), 1u);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.contains(QString::fromStdString(settings_.temporaryPath)));

  // A stored folder that has gone cannot be asked for its space.
  CPathDlg gone(settings_);
  gone.EnsureCreated();
  EXPECT_EQ(gone.FreeSpaceLabel()->text().toStdString(), "Can't access " + settings_.temporaryPath);
}

// About: OK only alone; the link opens the web site.
TEST_F(OptionsPagesTest, AboutPageAloneAndAsAPage) {
  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "alone" : "page");
    RecordingDialogs dialogs;
    CAboutDlg page;
    page.SetStandAlone(alone);
    page.EnsureCreated();
    EXPECT_EQ(page.OkButton()->isHidden(), !alone);
    EXPECT_EQ(page.windowTitle(), alone ? "About Parlanto" : "About::About Parlanto");
    EXPECT_EQ(page.VersionLabel()->text(), "Parlanto Version 1.13");
    page.Link()->Click();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0], QUrl(QString::fromLatin1(CAboutDlg::kWebSite)));
  }
}

// The web links take the palette's link colour, kept readable: on a dark grey theme whose link
// colour is still the classic blue (1.2:1 on it) they are lightened, on a light one they stay.
TEST_F(OptionsPagesTest, WebLinksReadOnLightAndDarkThemes) {
  const QPalette old = QApplication::palette();
  const QColor darkGrey(0x42, 0x42, 0x45);
  QPalette dark = old;
  for (auto role : {QPalette::Window, QPalette::Button}) dark.setColor(role, darkGrey);
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Link, QColor(0, 0, 255));
  QPalette light = old;
  light.setColor(QPalette::Button, QColor(0xEF, 0xEF, 0xEF));
  light.setColor(QPalette::Link, QColor(0, 0x55, 0xAA));
  for (const QPalette& palette : {light, dark}) {
    QApplication::setPalette(palette);
    const QColor button = palette.color(QPalette::Button);
    SCOPED_TRACE(button.name().toStdString());
    CAboutDlg page;
    page.EnsureCreated();
    const QColor link = plat::ui::ToQColor(page.Link()->GetTextColor());
    EXPECT_GE(ContrastRatio(link, button), kReadableContrast) << link.name().toStdString();
    if (palette == light) {
      EXPECT_EQ(link, palette.color(QPalette::Link));
    }
  }
  QApplication::setPalette(old);
}

// The language page over two language files the test makes, beside a file titled 1033 and
// files whose names are no language id.
TEST_F(OptionsPagesTest, LanguagePageListsTheFilesAndSavesTheChoiceForTheNextStart) {
  WriteLanguageFile(folder_, "1031",
                    {{"~LANGUAGEVERSION", "1.12"},
                     {"~LANGUAGEAUTHOR", "Greta"},
                     {"~LANGUAGEAUTHORINFO", "greta@example.org"},
                     {"Read selected with Parlanto", "Auswahl mit Parlanto lesen"},
                     {"Language Name", "Sprache"}});
  WriteLanguageFile(folder_, "1036", {{"Read selected with Parlanto", "Lire la s\xC3\xA9lection avec Parlanto"}});
  WriteLanguageFile(folder_, "1033", {{"Language Name", "English twice"}});
  WriteLanguageFile(folder_, "german", {});
  testenv::WriteFile(folder_ + "Language/1036.bmp", "not a picture");
  QImage flag(18, 16, QImage::Format_RGB32);
  flag.fill(Qt::yellow);
  ASSERT_TRUE(flag.save(QString::fromStdString(folder_ + "Language/1031.bmp"), "BMP"));
  const std::string item = "Software\\Microsoft\\Internet Explorer\\MenuExt\\Auswahl mit Parlanto lesen";
  InterfaceLanguage german(folder_, "1031");
  settings_.interfaceLanguage = 1031;
  ApplyShellIntegration(folder_, false, true);
  RecordingDialogs dialogs;

  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "alone" : "page");
    CLangDlg page(settings_);
    page.SetStandAlone(alone);
    page.EnsureCreated();
    QTreeWidget* list = page.List();
    EXPECT_EQ(list->headerItem()->text(0), "Sprache");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const struct {
      int id;
      const char *name, *version, *author, *info;
    } rows[] = {{1033, "English (United States)", "1.12", "Halvorn", "www.halvorn.example"},
                {1031, "German (Germany)", "1.12", "Greta", "greta@example.org"},
                {1036, "French (France)", "", "", ""}};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const QTreeWidgetItem* row = list->topLevelItem(i);
      EXPECT_EQ(row->data(0, CLangDlg::kLanguageIdRole).toInt(), rows[i].id);
      EXPECT_EQ(row->text(0).toStdString(), rows[i].name);
      EXPECT_EQ(row->text(1).toStdString(), rows[i].version);
      EXPECT_EQ(row->text(2).toStdString(), rows[i].author);
      EXPECT_EQ(row->text(3).toStdString(), rows[i].info);
      // Each row its own picture: only German has one.
      EXPECT_EQ(row->icon(0).isNull(), rows[i].id != 1031);
    }
    // Each heading and each entry whole in its column.
    for (int column = 0; column < list->columnCount(); ++column) {
      EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << column;
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        EXPECT_LT(list->fontMetrics().horizontalAdvance(list->topLevelItem(i)->text(column)), list->columnWidth(column))
            << list->topLevelItem(i)->text(column).toStdString();
    }
    // The running language is selected; the reader's texts are still German afterwards.
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->data(0, CLangDlg::kLanguageIdRole).toInt(), 1031);
    EXPECT_EQ(Translate(std::string("Language Name")), "Sprache");
    EXPECT_EQ(page.CancelButton()->isHidden(), !alone);
    // The link carries the language the page found.
    page.Link()->Click();
    ASSERT_FALSE(dialogs.opened.empty());
    EXPECT_EQ(dialogs.opened.back().query().toStdString(), "LangID=1031&Version=1.12");

    const std::string before = Stored("General\\Language", "Default Language");
    PressEnter(list);
    EXPECT_EQ(Stored("General\\Language", "Default Language"), before);
    list->setCurrentItem(list->topLevelItem(2));
    ScriptedMessageBoxes boxes;
    page.OkButton()->click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "The language setting will take effect on next time when started.");
    EXPECT_EQ(Stored("General\\Language", "Default Language"), "1036");
    EXPECT_EQ(settings_.interfaceLanguage, 1031);
    EXPECT_TRUE(SubKeys(HKEY_CURRENT_USER, item).empty() && Read(HKEY_CURRENT_USER, item).empty());
    EXPECT_EQ(Read(HKEY_CURRENT_USER,
                   "Software\\Microsoft\\Internet Explorer\\MenuExt\\Lire la s\xC3\xA9lection avec Parlanto"),
              folder_ + "Parlanto_Selection.htm");
    // Back to German for the next round.
    RelabelShellIntegration(folder_, 1031);
  }
}

// Every row the page offers is a language a program can load: a file named "1049.LNG" is listed
// and loads; two names of one language give one row, the file the load reads.
TEST_F(OptionsPagesTest, LanguagePageOffersWhatLoads) {
  WriteLanguageFile(folder_, "1049", {});
  WriteLanguageFile(folder_, "1031", {{"~LANGUAGEAUTHOR", "Greta"}});
  testenv::WriteFile(folder_ + "Language/1049.LNG", "|~LANGUAGEAUTHOR||Olga|");
  testenv::WriteFile(folder_ + "Language/1031.LNG", "|~LANGUAGEAUTHOR||Someone else|");
  std::filesystem::remove(folder_ + "Language/1049.lng");
  settings_.interfaceLanguage = 1033;
  CLangDlg page(settings_);
  page.EnsureCreated();
  QTreeWidget* list = page.List();
  std::vector<std::pair<int, std::string>> shown;
  for (int i = 1; i < list->topLevelItemCount(); ++i)
    shown.emplace_back(list->topLevelItem(i)->data(0, CLangDlg::kLanguageIdRole).toInt(),
                       list->topLevelItem(i)->text(2).toStdString());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::pair<int, std::string>>{{1031, "Greta"}, {1049, "Olga"}}));
  for (const auto& [id, author] : shown) {
    LanguageTable table;
    EXPECT_TRUE(table.Load(folder_, std::to_string(id).c_str())) << id;
    EXPECT_STREQ(table.Translate("~LANGUAGEAUTHOR"), author.c_str());
  }
}

// No language files: English alone, selected when it is the language; a stored language with no
// row leaves nothing selected and saving asks for a choice instead of storing nothing.
TEST_F(OptionsPagesTest, LanguagePageWithoutFiles) {
  for (const int language : {1033, 1049}) {
    SCOPED_TRACE(language);
    settings_.interfaceLanguage = language;
    CLangDlg page(settings_);
    page.SetStandAlone(true);
    page.EnsureCreated();
    ASSERT_EQ(page.List()->topLevelItemCount(), 1);
    EXPECT_EQ(page.List()->currentItem() != nullptr, language == 1033);
    if (language == 1033) continue;
    ScriptedMessageBoxes boxes;
    page.OkButton()->click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Select a language first, please");
    EXPECT_EQ(Stored("General\\Language", "Default Language"), "");
  }
}
