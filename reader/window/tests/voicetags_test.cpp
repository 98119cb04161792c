// The voice settings and Insert Tags commands as the main window offers them, over the fake
// speech engines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <memory>

#include "commands.h"
#include "dialogservice.h"
#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "inserttagsdialog.h"
#include "maindialog.h"
#include "readersettings.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "voicesettingdlg.h"
#include "waitfor.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;

// Each test gets a main window built as the reader's start builds it, over the fake audio device
// and both fake speech engines, which are installed before speech starts; TearDown takes them down
// in the reverse order.
class VoiceTagsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // IsReading starts each test false, whatever an earlier test in this process left in it.
    IsReading = false;
    FakeDevice::Install();
    fake5::Install();
    fake4::Install();
    CSettings& settings = ReaderSettings();
    settings.Load(CSettings::kAllGroups);
    // A failed ASSERT here returns from SetUp before the window is made, leaving dialog_ null,
    // which is why TearDown checks it.
    ASSERT_EQ(StartSpeech(settings), 1);
    settings.showVoiceSettings = 0;
    dialog_ = std::make_unique<CMainDialog>();
    features_ = std::make_unique<CFeatureWiring>(*dialog_, settings);
    dialog_->OnInitDialog();
  }
  void TearDown() override {
    features_.reset();
    if (dialog_) dialog_->EndSession();
    dialog_.reset();
    plat::ui::SetDialogs(nullptr);
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
  }
  // The command states are refreshed last, after the text, the tags switch and the caret are in
  // place, so IsCommandEnabled answers for the new state.
  void SetText(const QString& text, bool tags, int caret) {
    dialog_->Editor()->setPlainText(text);
    ReaderSettings().TagsEnabled = tags ? 1 : 0;
    QTextCursor c = dialog_->Editor()->textCursor();
    c.setPosition(caret);
    dialog_->Editor()->setTextCursor(c);
    dialog_->UpdateCommandStates();
  }
  std::unique_ptr<CMainDialog> dialog_;
  std::unique_ptr<CFeatureWiring> features_;
};

TEST_F(VoiceTagsWindowTest, InsertTagsFollowsTheTagsSwitchAndTheEditorsDoubleClickReachesIt) {
  const QString text = QStringLiteral(R"(Wait <pause value="500"/> here)");
  // Caret 9 lies inside the tag: "Wait " takes positions 0 to 4, so the tag starts at 5.
  SetText(text, false, 9);
  EXPECT_FALSE(dialog_->IsCommandEnabled(ID_INSERT_TAGS));
  SetText(text, true, 9);
  ASSERT_TRUE(dialog_->IsCommandEnabled(ID_INSERT_TAGS));
  EXPECT_TRUE(dialog_->IsCommandEnabled(ID_VOICE_SETTINGS));

  // The dialog's answer is arranged before the double click that opens it: the value 500 is
  // replaced by 1200 and OK is pressed.
  WhenModal<CInsertTagsDialog>([](CInsertTagsDialog* d) {
    d->ValueEdit()->setText("1200");
    d->OkButton()->click();
  });
  dialog_->OnEditorDblClk();
  EXPECT_EQ(dialog_->Editor()->toPlainText(), QStringLiteral(R"(Wait <pause value="1200"/> here)"));
}

TEST_F(VoiceTagsWindowTest, VoiceSettingsCommandOpensTheStandAloneDialog) {
  bool standAlone = false;
  WhenModal<CVoiceSettingDlg>([&](CVoiceSettingDlg* d) {
    standAlone = d->StandAlone() && !d->Picker() && d->LanguageBox()->currentIndex() >= 0;
    d->CancelButton()->click();
  });
  dialog_->RunCommand(ID_VOICE_SETTINGS);
  EXPECT_TRUE(standAlone);
}

}  // namespace
