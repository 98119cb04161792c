// "&Options" with its eight pages, what the window is told to take over once the sheet has
// closed, and the stand-alone commands beside it; through a stand-in window, over the fake
// engines and output.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colourbutton.h"
#include "commands.h"
#include "dialogservice.h"
#include "editorformat.h"
#include "effectdlg.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "fakecommandwindow.h"
#include "lumetdlg.h"
#include "messagebox.h"
#include "optionsfeatures.h"
#include "optionshost.h"
#include "optionstest.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "utilities.h"
#include "waitfor.h"

namespace {

using namespace optionstest;
using plat::audio::fake::FakeDevice;
using plat::ui::ScriptedMessageBoxes;
using plat::ui::TreePropertySheet;

// The window as the options see it: language and voice boxes filled as the reading fills them,
// and a reading copy. What it is told to take over is recorded; taking a language shows that
// language's voice in the voice box, as the reading does.
class FakeOptionsHost : public OptionsHost {
 public:
  explicit FakeOptionsHost(const CSettings& settings) : m_settings(settings) {
    for (int i = 0; i < settings.languageCount; ++i) {
      const LanguageRecord* record = settings.Language(i);
      languages.addItem(QString::fromStdString(record->languageName), record->languageId);
    }
    for (int i = 0; i < settings.voiceCount; ++i) voices.addItem(QString::fromStdString(settings.Voice(i)->name), i);
    ChooseLanguage(settings.defaultLanguage);
  }

  QComboBox* LanguageCombo() const override { return &languages; }
  QComboBox* VoiceCombo() const override { return &voices; }
  CReaderRichEdit* ReadingCopy() const override { return &copy; }
  void ApplyStoredFonts() override { ++fontsApplied; }
  void TakeLanguageChoice() override {
    languagesTaken.push_back(languages.currentData().toInt());
    ShowVoiceOfLanguage();
  }
  int ReadingWordEnd() const override { return 0; }

  // The user picks a language in the window's box and the reading takes it.
  void ChooseLanguage(int languageId) {
    languages.setCurrentIndex(languages.findData(languageId));
    ShowVoiceOfLanguage();
  }

  mutable QComboBox languages;
  mutable QComboBox voices;
  mutable CReaderRichEdit copy;
  int fontsApplied = 0;
  std::vector<int> languagesTaken;

 private:
  void ShowVoiceOfLanguage() {
    const LanguageRecord* record =
        m_settings.Language(FindVoice(std::to_string(languages.currentData().toInt()), kFindLanguage));
    voices.setCurrentIndex(record ? voices.findData(FindVoice(record->voiceName, kFindVoiceName)) : -1);
  }

  const CSettings& m_settings;
};

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WipeStore();
    FakeDevice::Install();
    plat::speech5::fake::FakeEngineOptions voices;
    voices.voices.push_back({"fake/fr", "Fake French", {"fr"}, 2, 0});
    plat::speech5::fake::Install(std::move(voices));
    plat::speech4::fake::Install();
    settings_.Load(CSettings::kAllGroups);
    StartSpeech(settings_);
    settings_.defaultLanguage = 1033;
    host_ = std::make_unique<FakeOptionsHost>(settings_);
    features_ = std::make_unique<COptionsFeatures>(window_, *host_, settings_);
  }
  void TearDown() override {
    features_.reset();
    host_.reset();
    StopSpeaking();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    FakeDevice::Uninstall();
    IsReading = false;
    WipeStore();
  }
  static void ShowPage(COptionsSheet& options, plat::ui::PropertyPage& page) {
    options.Sheet().SetActivePage(&page);
    QApplication::processEvents();
  }

  CSettings settings_;
  FakeCommandWindow window_;
  std::unique_ptr<FakeOptionsHost> host_;
  std::unique_ptr<COptionsFeatures> features_;
};

QStringList Tree(const QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* group = tree->topLevelItem(i);
    QStringList pages;
    for (int c = 0; c < group->childCount(); ++c) pages << group->child(c)->text(0);
    out << group->text(0) + ": " + pages.join(u", ");
  }
  return out;
}

}  // namespace

// Eight pages in four groups, the voice page first and shown; every page in its page form; the
// captions translated whole before they are split.
TEST_F(OptionsTest, SheetHoldsTheEightPagesInTheirTree) {
  const std::string folder = ProgramFolder();
  WriteLanguageFile(folder, "1031",
                    {{"Options", "Optionen"},
                     {"Voice::Voice settings", "Stimme::Stimmeinstellungen"},
                     {"Voice::Voice output settings", "Stimme::Ausgabe"},
                     {"Please select a child item of '%s'.", "Bitte einen Eintrag unter '%s' w\xC3\xA4hlen."}});
  for (const bool german : {false, true}) {
    SCOPED_TRACE(german ? "German" : "English");
    std::optional<InterfaceLanguage> language;
    if (german) language.emplace(folder, "1031");
    COptionsSheet options(settings_, nullptr);
    TreePropertySheet& sheet = options.Sheet();
    sheet.BuildTree();
    EXPECT_EQ(sheet.windowTitle(), german ? "Optionen" : "Options");
    const QStringList expected = {
        german ? "Stimme: Stimmeinstellungen, Ausgabe" : "Voice: Voice settings, Voice output settings",
        "Others: Actions, Path settings", "GUI: Effect settings, Fonts settings, Language", "About: About Parlanto"};
    EXPECT_EQ(Tree(sheet.Tree()), expected);
    EXPECT_EQ(sheet.ActivePage(), &options.voicePage);
    EXPECT_EQ(sheet.Tree()->currentItem()->parent(), sheet.Tree()->topLevelItem(0));
    EXPECT_FALSE(options.voicePage.StandAlone());
    EXPECT_FALSE(options.fontsPage.StandAlone());
    EXPECT_FALSE(options.effectPage.StandAlone());
    EXPECT_FALSE(options.languagePage.StandAlone());
    EXPECT_FALSE(options.aboutPage.StandAlone());

    // A group rather than a page.
    sheet.Tree()->setCurrentItem(sheet.Tree()->topLevelItem(2));
    bool noted = false;
    for (const QLabel* label : sheet.findChildren<QLabel*>())
      noted = noted || label->text() == (german ? "Bitte einen Eintrag unter 'GUI' w\xC3\xA4hlen."
                                                : "Please select a child item of 'GUI'.");
    EXPECT_TRUE(noted);
  }
}

// The sheet's OK saves the pages that were shown, each as its own save would; a page never
// shown keeps what the store had.
TEST_F(OptionsTest, OkSavesThePagesShownOnly) {
  settings_.typingEffect = 0;
  COptionsSheet options(settings_, nullptr);
  options.Sheet().BuildTree();
  options.Sheet().show();
  ShowPage(options, options.effectPage);
  options.effectPage.TypingEffectBox()->setChecked(true);
  ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK});
  options.Sheet().accept();
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Parlanto\\Action", "Typing Effect"), "1");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Parlanto\\Path", "Temporary Path"), "");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "General\\Language", "Default Language"), "");
  // The voice page, shown first but not touched, says nothing.
  EXPECT_TRUE(boxes.calls.empty());
}

// A store that takes none of the changed pages (here a file size limit of nothing, as on a full
// disk) is said once at OK, not once per page, and keeps what it had.
TEST_F(OptionsTest, OkIntoAStoreThatTakesNothingSaysSoOnce) {
  COptionsSheet options(settings_, nullptr);
  options.Sheet().BuildTree();
  options.Sheet().show();
  ShowPage(options, options.effectPage);
  options.effectPage.TypingEffectBox()->setChecked(true);
  ShowPage(options, options.actionsPage);
  options.actionsPage.MinimizeToTrayBox()->setChecked(true);
  ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK});
  {
    testenv::FileSizeLimit full(0);
    options.Sheet().accept();
  }
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.startsWith("The settings could not be saved in ")) << boxes.calls[0].text.toStdString();
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Parlanto\\Action", "Typing Effect"), "");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Parlanto\\Action", "Minimize To Tray"), "");
}

// OK asks nothing about pages the user only looked at: not the voice page without a language,
// not the language page, not the fonts page; a page the user changed is saved as its own button
// would.
TEST_F(OptionsTest, OkAsksNothingAboutPagesLeftAsTheyWere) {
  const struct {
    const char* what;
    bool changeVoice;
    std::vector<QString> messages;
  } rows[] = {
      {"every page looked at", false, {}},
      {"voice page changed", true, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    COptionsSheet options(settings_, nullptr);
    options.Sheet().BuildTree();
    options.Sheet().show();
    for (plat::ui::PropertyPage* page : std::initializer_list<plat::ui::PropertyPage*>{
             &options.actionsPage, &options.fontsPage, &options.languagePage, &options.voicePage})
      ShowPage(options, *page);
    if (r.changeVoice) {
      QComboBox* languages = options.voicePage.LanguageBox();
      languages->setCurrentIndex(languages->findText(QString::fromStdString(GetLanguageName(1033))));
      options.voicePage.OnLanguageChange();
      options.voicePage.RateBar()->setValue(7);
    }
    ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK});
    options.Sheet().accept();
    std::vector<QString> shown;
    for (const auto& call : boxes.calls) shown.push_back(call.text);
    EXPECT_EQ(shown, r.messages);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "General\\Voice Settings\\1033", "Rate"), r.changeVoice ? "7" : "");
  }
}

// "Fonts settings" alone: a Yes to saving before another language keeps the fonts, so the
// window is told to show them even when the dialog then ends with Cancel.
TEST_F(OptionsTest, FontsKeptBeforeCancelAreShown) {
  FontAnswer font(QFont(QStringLiteral("DejaVu Sans Mono"), 15));
  ScriptedMessageBoxes boxes({IDYES});
  WhenModal<CLumetDlg>([](CLumetDlg* fonts) {
    fonts->EditingSelectButton()->click();
    QComboBox* languages = fonts->LanguageBox();
    languages->setCurrentIndex(languages->findText(QString::fromStdString(GetLanguageName(1036))));
    fonts->OnLanguageChange();  // "... do you want to save it?" Yes
    fonts->CancelButton()->click();
  });
  ASSERT_TRUE(window_.Run(ID_FONTS_SETTINGS));
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(std::string(LoadEditorSettings(0).szFaceName), "DejaVu Sans Mono");
  EXPECT_EQ(host_->fontsApplied, 1);
}

// After the sheet the settings are read again and the window is told to take them over: the
// stored fonts and reading colours at once, a new default reading language where the language
// box still shows the old one, the effects when reading next starts.
TEST_F(OptionsTest, WindowTakesTheSettingsOverAfterTheSheet) {
  ASSERT_EQ(host_->languages.currentData().toInt(), 1033);
  FontAnswer font(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
  ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK, IDOK});
  WhenModal<TreePropertySheet>([](TreePropertySheet* sheet) {
    auto* fonts = qobject_cast<CLumetDlg*>(sheet->Page(5));
    sheet->SetActivePage(fonts);
    fonts->EditingSelectButton()->click();
    fonts->UnreadButton()->SetColour(0x0000AA);
    auto* effects = qobject_cast<CEffectDlg*>(sheet->Page(4));
    sheet->SetActivePage(effects);
    effects->HideTagsBox()->setChecked(true);
    // Another page made German the default reading language.
    RegWriteValue("General\\Voice Settings", "Default Language", "1031", REG_SZ, 0);
    sheet->accept();
  });
  ASSERT_TRUE(window_.Run(ID_OPTIONS));
  EXPECT_EQ(std::string(LoadEditorSettings(0).szFaceName), "DejaVu Sans Mono");
  EXPECT_EQ(host_->fontsApplied, 1);
  EXPECT_EQ(settings_.hideTags, 1);
  EXPECT_EQ(settings_.defaultLanguage, 1031);
  EXPECT_EQ(host_->languages.currentData().toInt(), 1031);
  EXPECT_EQ(host_->languagesTaken, std::vector<int>{1031});
  EXPECT_EQ(settings_.Language(FindVoice("1033", kFindLanguage))->unreadColor, 0x0000AAu);

  // A language the user chose in the window stays when the default changes again.
  host_->ChooseLanguage(1036);
  ASSERT_EQ(host_->languages.currentData().toInt(), 1036);
  WhenModal<TreePropertySheet>([](TreePropertySheet* sheet) {
    RegWriteValue("General\\Voice Settings", "Default Language", "1033", REG_SZ, 0);
    sheet->reject();
  });
  ASSERT_TRUE(window_.Run(ID_OPTIONS));
  EXPECT_EQ(settings_.defaultLanguage, 1033);
  EXPECT_EQ(host_->languages.currentData().toInt(), 1036);
  EXPECT_EQ(host_->languagesTaken, std::vector<int>{1031});
}

// The other stand-alone commands: effect settings, language and about run their dialogs alone.
TEST_F(OptionsTest, StandAloneCommandsRunTheirDialogsAlone) {
  const int commands[] = {ID_EFFECT_SETTINGS, ID_LANGUAGE, ID_ABOUT, ID_FONTS_SETTINGS};
  for (const int command : commands) {
    SCOPED_TRACE(command);
    QString title;
    bool alone = false;
    WhenModal<plat::ui::PropertyPage>([&](plat::ui::PropertyPage* page) {
      title = page->windowTitle();
      alone = !page->InSheet();
      page->reject();
    });
    ASSERT_TRUE(window_.Run(command));
    EXPECT_TRUE(alone);
    EXPECT_FALSE(title.contains(QStringLiteral("::"))) << title.toStdString();
  }
}
