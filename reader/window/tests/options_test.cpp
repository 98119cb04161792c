// The options through the main window: what the window itself does with the settings once the
// sheet or the fonts dialog has closed (its editor, its language box, the reading, the reading
// copy). Over the fake engines and output.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTextCursor>
#include <memory>
#include <optional>

#include "colourbutton.h"
#include "commands.h"
#include "dialogservice.h"
#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "lumetdlg.h"
#include "maindialog.h"
#include "messagebox.h"
#include "optionstest.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "statuspanes.h"
#include "waitfor.h"

namespace {

using namespace optionstest;
using plat::audio::fake::FakeDevice;
using plat::ui::ScriptedMessageBoxes;
using plat::ui::TreePropertySheet;

class OptionsWindowTest : public ::testing::Test {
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
    dialog_ = std::make_unique<CMainDialog>();
    features_ = std::make_unique<CFeatureWiring>(*dialog_, settings);
    dialog_->OnInitDialog();
  }
  void TearDown() override {
    dialog_->Exit();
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

  std::unique_ptr<CMainDialog> dialog_;
  std::unique_ptr<CFeatureWiring> features_;
};

}  // namespace

// The window's wiring after the sheet: its editor shows the new font, its language box the new
// default reading language, and the reading reads in it.
TEST_F(OptionsWindowTest, WindowsEditorLanguageBoxAndReadingTakeTheSheetsSettings) {
  CMainDialog& window = *dialog_;
  window.Editor()->setPlainText(QStringLiteral("Call me Ishmael. Some years ago."));
  ASSERT_EQ(window.LanguageCombo()->currentData().toInt(), 1033);
  FontAnswer font(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
  ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK, IDOK});
  WhenModal<TreePropertySheet>([](TreePropertySheet* sheet) {
    auto* fonts = qobject_cast<CLumetDlg*>(sheet->Page(5));
    sheet->SetActivePage(fonts);
    fonts->EditingSelectButton()->click();
    // Another page made German the default reading language.
    RegWriteValue("General\\Voice Settings", "Default Language", "1031", REG_SZ, 0);
    sheet->accept();
  });
  window.RunCommand(ID_OPTIONS);
  EXPECT_EQ(window.Editor()->font().family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(window.Editor()->font().pointSize(), 14);
  EXPECT_EQ(window.LanguageCombo()->currentData().toInt(), 1031);
  EXPECT_EQ(features_->Reading().LanguageId(), 1031);
}

// The window's wiring while reading: a new reading font and colours reach the reading copy at
// once and the selection there stays, from the sheet and from the stand-alone fonts dialog.
TEST_F(OptionsWindowTest, ReadingCopyTakesNewFontsWhileReading) {
  CMainDialog& window = *dialog_;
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
    auto change = [](CLumetDlg* fonts) {
      fonts->ReadingSelectButton()->click();
      fonts->BackgroundButton()->SetColour(0xCCEEFF);
      fonts->OkButton()->click();
    };
    if (r.command == ID_OPTIONS) {
      WhenModal<TreePropertySheet>([change](TreePropertySheet* sheet) {
        auto* fonts = qobject_cast<CLumetDlg*>(sheet->Page(5));
        sheet->SetActivePage(fonts);
        change(fonts);
        sheet->reject();  // what the page saved is taken over all the same
      });
    } else {
      WhenModal<CLumetDlg>(change);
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
