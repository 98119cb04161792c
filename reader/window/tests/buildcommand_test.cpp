// The File menu's Build command in the main window: the checks before the build, the build and
// compression dialogs it runs, and the message that ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "buildaudiodialog.h"
#include "dialogservice.h"
#include "documentcommands.h"
#include "editorcontrol.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "fileexportdialog.h"
#include "maindialog.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

class SaveAnswer : public plat::ui::DialogService {
 public:
  QString answer;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
};

class BuildCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    CSettings& s = ReaderSettings();
    ASSERT_EQ(StartSpeech(s), 1);
    for (int i = 0; i < s.languageCount; ++i) s.Language(i)->voiceName = "Fake English";
    dir_ = testenv::MakeTempDir("buildcmd");
    temp_ = testenv::MakeTempDir("buildcmdtemp");
    s.temporaryPath = temp_ + "/";
    s.programFolder = PARLANTO_BIN_DIR "/";
    s.showVoiceSettings = 0;
    plat::ui::SetDialogs(&save_);
    window_ = std::make_unique<CMainDialog>();
    features_ = std::make_unique<CFeatureWiring>(*window_, s);
    window_->OnInitDialog();
  }
  void TearDown() override {
    window_->EndSession();
    features_.reset();
    window_.reset();
    plat::ui::SetDialogs(nullptr);
    CFileExportDialog::SetRunner({});
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
  }
  void Load(const std::string& name, const std::string& text) {
    ASSERT_TRUE(features_->Documents().LoadDocument(QString::fromStdString(testenv::WriteFile(dir_ + "/" + name, text))));
  }
  // Runs Build; each time the build dialog comes up, drive(dialog) acts on it.
  int RunBuild(const std::function<void(CBuildAudioDialog&)>& drive) {
    int shown = 0;
    QTimer poll;
    poll.setInterval(10);
    QPointer<CBuildAudioDialog> handled;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<CBuildAudioDialog*>(QApplication::activeModalWidget());
      if (!d || d == handled) return;
      handled = d;
      ++shown;
      d->SetStagePacing(1);
      drive(*d);
    });
    poll.start();
    window_->RunCommand(ID_BUILD);
    return shown;
  }

  std::string dir_, temp_;
  SaveAnswer save_;
  std::unique_ptr<CMainDialog> window_;
  std::unique_ptr<CFeatureWiring> features_;
};

}  // namespace

TEST_F(BuildCommandTest, AnUntitledDocumentIsSavedFirstAndACancelledSaveBuildsNothing) {
  window_->Editor()->setPlainText("Some words.");
  ASSERT_TRUE(window_->IsCommandEnabled(ID_BUILD));
  CFileExportDialog::SetRunner([](CFileExportDialog&) { return int(QDialog::Rejected); });
  plat::ui::ScriptedMessageBoxes boxes;
  EXPECT_EQ(RunBuild([](CBuildAudioDialog& d) { d.reject(); }), 0);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "If you want to build the audio files output, you must save the file first.");
  EXPECT_EQ(boxes.calls[0].type, static_cast<std::uint32_t>(MB_ICONINFORMATION));
}

TEST_F(BuildCommandTest, StrayTagCharactersAreOfferedForCorrection) {
  Load("Story.tmf", "a < b");
  struct Case {
    int answer;
    int dialogs;  // build dialogs that came up
    int selStart, selEnd;
  } cases[] = {{IDCANCEL, 0, 0, 0}, {IDYES, 0, 2, 3}, {IDNO, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    QTextCursor cursor = window_->Editor()->textCursor();
    cursor.setPosition(0);
    window_->Editor()->setTextCursor(cursor);
    plat::ui::ScriptedMessageBoxes boxes({c.answer});
    EXPECT_EQ(RunBuild([](CBuildAudioDialog& d) { d.reject(); }), c.dialogs);
    ASSERT_GE(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "<, > and \\ not in control tags found, do you want to correct them now?");
    EXPECT_EQ(window_->Editor()->textCursor().selectionStart(), c.selStart);
    EXPECT_EQ(window_->Editor()->textCursor().selectionEnd(), c.selEnd);
    // Exit from the dialog ends the command without a message.
    EXPECT_EQ(boxes.calls.size(), 1u);
  }
}

// A tagged document through the build dialog and the real engine to an MP3 file; then a stopped
// build, which ends with the failure box and its reason.
TEST_F(BuildCommandTest, ABuildEndsWithItsMessage) {
  Load("Story.tmf", "Hello <pause value=\"300\"/>there. <voice value=\"Fake German\" rate=\"10\" volume=\"100\"/>Hallo.");
  QTextCursor cursor = window_->Editor()->textCursor();
  cursor.setPosition(3);
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  window_->Editor()->setTextCursor(cursor);
  save_.answer = QString::fromStdString(dir_ + "/Story.mp3");
  {
    plat::ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunBuild([](CBuildAudioDialog& d) {
                d.WhatCombo()->setCurrentIndex(0);
                d.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatMp3);
                d.StartButton()->click();
              }),
              1);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.toStdString(), dir_ + "/Story.mp3 built successfully!");
    ASSERT_TRUE(fs::exists(dir_ + "/Story.mp3"));
    EXPECT_GT(fs::file_size(dir_ + "/Story.mp3"), 1000u);
    EXPECT_TRUE(fs::is_empty(temp_));
    // The editor is back as it was; the reading copy is empty again.
    EXPECT_EQ(window_->Editor()->textCursor().selectionStart(), 3);
    EXPECT_EQ(window_->Editor()->textCursor().selectionEnd(), 7);
    EXPECT_TRUE(window_->ReadingCopy()->toPlainText().isEmpty());
  }
  {
    plat::speech5::fake::Install().get()->SetDelayPerWordMs(200);
    StartSpeech(ReaderSettings());
    save_.answer = QString::fromStdString(dir_ + "/Stopped.wav");
    plat::ui::ScriptedMessageBoxes boxes({IDYES});
    RunBuild([](CBuildAudioDialog& d) {
      d.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatWave);
      d.StartButton()->click();
      QTimer::singleShot(300, &d, [&d] { d.StopButton()->click(); });
    });
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, "Performing audio file generation, do you really want to stop?");
    // A WAVE build says what it was doing, not what an MP3 build would have done.
    EXPECT_EQ(boxes.calls[1].text.toStdString(), "Error occured when building the audio file: The operation was canceled by the user.");
    EXPECT_EQ(boxes.calls[1].type, static_cast<std::uint32_t>(MB_ICONEXCLAMATION));
    EXPECT_FALSE(fs::exists(dir_ + "/Stopped.wav"));
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

// An MP3 build over a file the user agreed to replace keeps the old file until the new one is
// there: a failed encoding leaves it as it was, a finished one replaces it; nothing else stays.
TEST_F(BuildCommandTest, AnOldMp3StaysUntilTheNewOneIsThere) {
  Load("Story.txt", "Hello there.");
  save_.answer = QString::fromStdString(dir_ + "/Story.mp3");
  struct Case {
    const char* programFolder;
    bool replaced;
  } cases[] = {{"/nonexistent-program-folder/", false}, {PARLANTO_BIN_DIR "/", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programFolder);
    testenv::WriteFile(dir_ + "/Story.mp3", "the old one");
    ReaderSettings().programFolder = c.programFolder;
    plat::ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunBuild([](CBuildAudioDialog& d) {
                d.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatMp3);
                d.StartButton()->click();
              }),
              1);
    ASSERT_EQ(boxes.calls.size(), 1u);
    const std::string shown = boxes.calls[0].text.toStdString();
    if (c.replaced) {
      EXPECT_EQ(shown, dir_ + "/Story.mp3 built successfully!");
      EXPECT_GT(fs::file_size(dir_ + "/Story.mp3"), 1000u);
    } else {
      EXPECT_EQ(shown.rfind("Error occured when compressing to MP3 format", 0), 0u) << shown;
      EXPECT_EQ(testenv::ReadFile(dir_ + "/Story.mp3"), "the old one");
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Story.mp3", "Story.txt"}));
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}
