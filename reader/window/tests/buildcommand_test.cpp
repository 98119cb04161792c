// The File menu's Build as the main window wires it: the command is offered, reaches the build,
// which reads the window's reading copy, and the window shows the editor again afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

#include "buildaudiodialog.h"
#include "commands.h"
#include "documentcommands.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "maindialog.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"

namespace {

class BuildWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    CSettings& s = ReaderSettings();
    ASSERT_EQ(StartSpeech(s), 1);
    for (int i = 0; i < s.languageCount; ++i) s.Language(i)->voiceName = "Fake English";
    dir_ = testenv::MakeTempDir("buildwindow");
    // Whatever the build dialog keeps aside stays out of the real temporary folder.
    s.temporaryPath = testenv::MakeTempDir("buildwindowtemp") + "/";
    s.showVoiceSettings = 0;
    window_ = std::make_unique<CMainDialog>();
    features_ = std::make_unique<CFeatureWiring>(*window_, s);
    window_->OnInitDialog();
  }
  void TearDown() override {
    window_->EndSession();
    features_.reset();
    window_.reset();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
  }

  std::string dir_;
  std::unique_ptr<CMainDialog> window_;
  std::unique_ptr<CFeatureWiring> features_;
};

}  // namespace

TEST_F(BuildWindowTest, TheFileMenusBuildReadsTheWindowsCopyAndShowsTheEditorAgain) {
  ASSERT_TRUE(features_->Documents().LoadDocument(
      QString::fromStdString(testenv::WriteFile(dir_ + "/Story.txt", "Hello there."))));
  ASSERT_TRUE(window_->IsCommandEnabled(ID_BUILD));

  int shown = 0;
  QString copied;
  QTimer poll;
  poll.setInterval(10);
  QPointer<CBuildAudioDialog> handled;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<CBuildAudioDialog*>(QApplication::activeModalWidget());
    if (!d || d == handled) return;
    handled = d;
    ++shown;
    copied = window_->ReadingCopy()->toPlainText();
    d->reject();
  });
  poll.start();
  plat::ui::ScriptedMessageBoxes boxes;
  window_->CommandAction(ID_BUILD)->trigger();

  EXPECT_EQ(shown, 1);
  EXPECT_EQ(copied, QStringLiteral("Hello there."));
  // The window put the editor back, emptying the copy the build read from.
  EXPECT_TRUE(window_->ReadingCopy()->toPlainText().isEmpty());
}
