// "&Options" with its eight pages, and the main window taking the settings over once the sheet
// has closed; the stand-alone commands beside it. Over the fake engines and output.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>

#include "colourbutton.h"
#include "commands.h"
#include "dialogservice.h"
#include "editorcontrol.h"
#include "effectdlg.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "lumetdlg.h"
#include "maindialog.h"
#include "messagebox.h"
#include "optionsfeatures.h"
#include "optionstest.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "statuspanes.h"
#include "utilities.h"

namespace {

using namespace optionstest;
using plat::audio::fake::FakeDevice;
using plat::ui::ScriptedMessageBoxes;
using plat::ui::TreePropertySheet;

class FontAnswer : public plat::ui::DialogService {
 public:
  explicit FontAnswer(QFont font) : m_font(std::move(font)) { plat::ui::SetDialogs(this); }
  ~FontAnswer() override { plat::ui::SetDialogs(nullptr); }
  std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return m_font; }

 private:
  QFont m_font;
};

// Acts on the modal dialog of the given kind once it is up; the action ends it.
template <class Dialog>
void WhenShown(std::function<void(Dialog&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*d);
    }
  });
  timer->start();
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WipeStore();
    FakeDevice::Install();
    plat::speech5::fake::FakeEngineOptions voices;
    voices.voices.push_back({"fake/fr", "Fake French", {"fr"}, 2, 0});
    plat::speech5::fake::Install(std::move(voices));
    plat::speech4::fake::Install();
    CSettings& settings = ReaderSettings();
    settings.Load(CSettings::kAllGroups);
    StartSpeech(settings);
    settings.defaultLanguage = 1033;
    settings.showVoiceSettings = 0;
    settings.frameRectangle = "0,0,700,500";
  }
  void TearDown() override {
    if (dialog_) dialog_->Exit();
    features_.reset();
    dialog_.reset();
    StopSpeaking();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    FakeDevice::Uninstall();
    IsReading = false;
    WipeStore();
  }
  CMainDialog& Window() {
    if (!dialog_) {
      dialog_ = std::make_unique<CMainDialog>();
      features_ = std::make_unique<CFeatureWiring>(*dialog_, ReaderSettings());
      dialog_->OnInitDialog();
    }
    return *dialog_;
  }
  static void ShowPage(COptionsSheet& options, plat::ui::PropertyPage& page) {
    options.Sheet().SetActivePage(&page);
    QApplication::processEvents();
  }

  std::unique_ptr<CMainDialog> dialog_;
  std::unique_ptr<CFeatureWiring> features_;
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
    COptionsSheet options(ReaderSettings(), nullptr);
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
  CSettings& settings = ReaderSettings();
  settings.typingEffect = 0;
  COptionsSheet options(settings, nullptr);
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

// OK asks nothing about pages the user only looked at: not the voice page without a language,
// not the language page, not the fonts page; a page the user changed is saved as its own button
// would.
TEST_F(OptionsTest, OkAsksNothingAboutPagesLeftAsTheyWere) {
  CSettings& settings = ReaderSettings();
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
    COptionsSheet options(settings, nullptr);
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
// window shows them even when the dialog then ends with Cancel.
TEST_F(OptionsTest, FontsKeptBeforeCancelAreShown) {
  CMainDialog& window = Window();
  window.Editor()->setPlainText(QStringLiteral("Call me Ishmael."));
  FontAnswer font(QFont(QStringLiteral("DejaVu Sans Mono"), 15));
  ScriptedMessageBoxes boxes({IDYES});
  WhenShown<CLumetDlg>([](CLumetDlg& fonts) {
    fonts.EditingSelectButton()->click();
    QComboBox* languages = fonts.LanguageBox();
    languages->setCurrentIndex(languages->findText(QString::fromStdString(GetLanguageName(1036))));
    fonts.OnLanguageChange();  // "... do you want to save it?" Yes
    fonts.CancelButton()->click();
  });
  window.RunCommand(ID_FONTS_SETTINGS);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(std::string(LoadEditorSettings(0).szFaceName), "DejaVu Sans Mono");
  EXPECT_EQ(window.Editor()->font().family(), QStringLiteral("DejaVu Sans Mono"));
}

// After the sheet the window reads the settings again and shows them: the editor's font and the
// reading colours at once, a new default reading language in the language box, the effects when
// reading next starts.
TEST_F(OptionsTest, WindowTakesTheSettingsOverAfterTheSheet) {
  CMainDialog& window = Window();
  window.Editor()->setPlainText(QStringLiteral("Call me Ishmael. Some years ago."));
  ASSERT_EQ(window.LanguageCombo()->currentData().toInt(), 1033);
  FontAnswer font(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
  ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK, IDOK});
  WhenShown<TreePropertySheet>([](TreePropertySheet& sheet) {
    auto* fonts = qobject_cast<CLumetDlg*>(sheet.Page(5));
    sheet.SetActivePage(fonts);
    fonts->EditingSelectButton()->click();
    fonts->UnreadButton()->SetColour(0x0000AA);
    auto* effects = qobject_cast<CEffectDlg*>(sheet.Page(4));
    sheet.SetActivePage(effects);
    effects->HideTagsBox()->setChecked(true);
    // Another page made German the default reading language.
    RegWriteValue("General\\Voice Settings", "Default Language", "1031", REG_SZ, 0);
    sheet.accept();
  });
  window.RunCommand(ID_OPTIONS);
  EXPECT_EQ(window.Editor()->font().family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(window.Editor()->font().pointSize(), 14);
  EXPECT_EQ(ReaderSettings().hideTags, 1);
  EXPECT_EQ(ReaderSettings().defaultLanguage, 1031);
  EXPECT_EQ(window.LanguageCombo()->currentData().toInt(), 1031);
  EXPECT_EQ(ReaderSettings().Language(FindVoice("1033", kFindLanguage))->unreadColor, 0x0000AAu);

  // A language the user chose in the window stays when the default changes again.
  QComboBox* box = window.LanguageCombo();
  const int french = box->findData(1036);
  ASSERT_GE(french, 0);
  box->setCurrentIndex(french);
  emit box->activated(french);
  WhenShown<TreePropertySheet>([](TreePropertySheet& sheet) {
    RegWriteValue("General\\Voice Settings", "Default Language", "1033", REG_SZ, 0);
    sheet.reject();
  });
  window.RunCommand(ID_OPTIONS);
  EXPECT_EQ(ReaderSettings().defaultLanguage, 1033);
  EXPECT_EQ(box->currentData().toInt(), 1036);
}

// While reading, a new reading font and colours reach the reading copy at once and the
// selection there stays; the stand-alone fonts dialog does the same.
TEST_F(OptionsTest, ReadingCopyTakesNewFontsWhileReading) {
  CMainDialog& window = Window();
  window.Editor()->setPlainText(QStringLiteral("Call me Ishmael. Some years ago, never mind how long precisely."));
  window.RunCommand(ID_START);
  ASSERT_TRUE(IsReading);
  CReaderRichEdit* copy = window.ReadingCopy();
  QTextCursor selection = copy->textCursor();
  selection.setPosition(5);
  selection.setPosition(12, QTextCursor::KeepAnchor);
  copy->setTextCursor(selection);

  const struct {
    const char* what;
    int command;
    const char* family;
  } rows[] = {{"options sheet", ID_OPTIONS, "DejaVu Serif"}, {"fonts settings", ID_FONTS_SETTINGS, "DejaVu Sans"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    FontAnswer font(QFont(QString::fromLatin1(r.family), 22));
    ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK});
    auto change = [](CLumetDlg& fonts) {
      fonts.ReadingSelectButton()->click();
      fonts.BackgroundButton()->SetColour(0xCCEEFF);
      fonts.OkButton()->click();
    };
    if (r.command == ID_OPTIONS) {
      WhenShown<TreePropertySheet>([change](TreePropertySheet& sheet) {
        auto* fonts = qobject_cast<CLumetDlg*>(sheet.Page(5));
        sheet.SetActivePage(fonts);
        change(*fonts);
        sheet.reject();  // what the page saved is taken over all the same
      });
    } else {
      WhenShown<CLumetDlg>(change);
    }
    window.RunCommand(r.command);
    ASSERT_TRUE(IsReading);
    EXPECT_EQ(copy->font().family(), QString::fromLatin1(r.family));
    EXPECT_EQ(copy->palette().color(QPalette::Base), QColor(0xFF, 0xEE, 0xCC));
    EXPECT_EQ(copy->textCursor().anchor(), 5);
    EXPECT_EQ(copy->textCursor().position(), 12);
  }
  window.RunCommand(ID_STOP);
}

// The other stand-alone commands: effect settings, language and about run their dialogs alone.
TEST_F(OptionsTest, StandAloneCommandsRunTheirDialogsAlone) {
  CMainDialog& window = Window();
  const int commands[] = {ID_EFFECT_SETTINGS, ID_LANGUAGE, ID_ABOUT, ID_FONTS_SETTINGS};
  for (const int command : commands) {
    SCOPED_TRACE(command);
    QString title;
    bool alone = false;
    WhenShown<plat::ui::PropertyPage>([&](plat::ui::PropertyPage& page) {
      title = page.windowTitle();
      alone = !page.InSheet();
      page.reject();
    });
    window.RunCommand(command);
    EXPECT_TRUE(alone);
    EXPECT_FALSE(title.contains(QStringLiteral("::"))) << title.toStdString();
  }
}
