// Build: the checks before the build, the build and compression dialogs it runs, and the message
// that ends it, over a stand-in for the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buildaudiodialog.h"
#include "buildcommand.h"
#include "commands.h"
#include "dialogservice.h"
#include "documentcommands.h"
#include "editorcontrol.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "fakecommandwindow.h"
#include "fileexportdialog.h"
#include "messagebox.h"
#include "mp3compressdialog.h"
#include "readerrichedit.h"
#include "readingcontrol.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

class SaveAnswer : public plat::ui::DialogService {
 public:
  QString answer;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                       const QString&, const NameCheck&) override { return answer; }
};

// The window's editor and the reading copy behind it.
class FakeBuildHost : public BuildHost {
 public:
  CEditorControl* Editor() const override { return &editor; }
  CReaderRichEdit* ReadingCopy() const override { return &copy; }
  void ShowEditor() override { ++editorShown; }

  mutable CEditorControl editor;
  mutable CReaderRichEdit copy;
  int editorShown = 0;
};

// The build only asks the reading for its rate, volume and voice.
class IdleReadingHost : public ReadingHost {
 public:
  QWidget* Window() override { return nullptr; }
  void ShowReadingView(bool) override {}
  void SetStatus(const QString&, ReadingStatus) override {}
  void SetProgress(int) override {}
  bool IsMinimised() const override { return false; }
  bool InFullScreen() const override { return false; }
  void LeaveFullScreen() override {}
  void UpdateCommandStates() override {}
  QString DocumentPath() const override { return {}; }
};

class BuildCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    ASSERT_EQ(StartSpeech(settings_), 1);
    for (int i = 0; i < settings_.languageCount; ++i) settings_.Language(i)->voiceName = "Fake English";
    dir_ = testenv::MakeTempDir("buildcmd");
    temp_ = testenv::MakeTempDir("buildcmdtemp");
    settings_.temporaryPath = temp_ + "/";
    settings_.programFolder = PARLANTO_BIN_DIR "/";
    settings_.showVoiceSettings = 0;
    plat::ui::SetDialogs(&save_);
    CDocumentCommands::Callbacks cb;
    cb.isReading = [] { return false; };
    cb.stopReading = [] {};
    cb.setTitle = [](const QString&) {};
    documents_ = std::make_unique<CDocumentCommands>(settings_, &host_.editor, window_.Window(), cb);
    documents_->StartUntitled();
    reading_ = std::make_unique<CReadingControl>(settings_, &host_.editor, &host_.copy, nullptr, nullptr, readingHost_);
    reading_->SetupStatusPanes();
    ASSERT_GE(reading_->VoiceIndex(), 0);
    InstallBuildCommand(window_, host_, settings_, *documents_, *reading_);
  }
  void TearDown() override {
    reading_.reset();
    documents_.reset();
    plat::ui::SetDialogs(nullptr);
    CFileExportDialog::SetRunner({});
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
  }
  void Load(const std::string& name, const std::string& text) {
    ASSERT_TRUE(documents_->LoadDocument(QString::fromStdString(testenv::WriteFile(dir_ + "/" + name, text))));
  }
  CEditorControl* Editor() { return &host_.editor; }
  // Loads Story.txt of that many words and makes keep.mp3, which the save dialog answers with;
  // its path.
  std::string WordsAndAnOldMp3(int words) {
    QString text;
    for (int i = 0; i < words; ++i) text += QStringLiteral("word ");
    Load("Story.txt", text.toStdString());
    save_.answer = QString::fromStdString(testenv::WriteFile(dir_ + "/keep.mp3", "the old one"));
    return save_.answer.toStdString();
  }
  // What the document's folder holds, hidden files too, sorted.
  std::vector<std::string> NamesInDir() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    EXPECT_TRUE(window_.Run(ID_BUILD));
    return shown;
  }
  // Runs Build to MP3, started at once; how many build dialogs came up.
  int RunMp3Build() {
    return RunBuild([](CBuildAudioDialog& d) {
      d.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatMp3);
      d.StartButton()->click();
    });
  }

  std::string dir_, temp_;
  SaveAnswer save_;
  CSettings settings_;
  FakeCommandWindow window_;
  FakeBuildHost host_;
  IdleReadingHost readingHost_;
  std::unique_ptr<CDocumentCommands> documents_;
  std::unique_ptr<CReadingControl> reading_;
};

}  // namespace

TEST_F(BuildCommandTest, AnUntitledDocumentIsSavedFirstAndACancelledSaveBuildsNothing) {
  Editor()->setPlainText("Some words.");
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
    QTextCursor cursor = Editor()->textCursor();
    cursor.setPosition(0);
    Editor()->setTextCursor(cursor);
    plat::ui::ScriptedMessageBoxes boxes({c.answer});
    EXPECT_EQ(RunBuild([](CBuildAudioDialog& d) { d.reject(); }), c.dialogs);
    ASSERT_GE(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "<, > and \\ not in control tags found, do you want to correct them now?");
    EXPECT_EQ(Editor()->textCursor().selectionStart(), c.selStart);
    EXPECT_EQ(Editor()->textCursor().selectionEnd(), c.selEnd);
    // Exit from the dialog ends the command without a message.
    EXPECT_EQ(boxes.calls.size(), 1u);
  }
}

// A tagged document through the build dialog and the real engine to an MP3 file; then a stopped
// build, which ends with the failure box and its reason.
TEST_F(BuildCommandTest, ABuildEndsWithItsMessage) {
  Load("Story.tmf", "Hello <pause value=\"300\"/>there. <voice value=\"Fake German\" rate=\"10\" volume=\"100\"/>Hallo.");
  QTextCursor cursor = Editor()->textCursor();
  cursor.setPosition(3);
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  Editor()->setTextCursor(cursor);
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
    // The editor is back as it was, and in sight again.
    EXPECT_EQ(Editor()->textCursor().selectionStart(), 3);
    EXPECT_EQ(Editor()->textCursor().selectionEnd(), 7);
    EXPECT_EQ(host_.editorShown, 1);
  }
  {
    const auto engine = plat::speech5::fake::Install();
    engine->SetDelayPerWordMs(200);
    StartSpeech(settings_);
    save_.answer = QString::fromStdString(dir_ + "/Stopped.wav");
    plat::ui::ScriptedMessageBoxes boxes({IDYES});
    // Stop once the engine has begun the first step, however late a loaded machine lets it begin:
    // the words still to come keep the build going for a while.
    QTimer begun;
    RunBuild([&](CBuildAudioDialog& d) {
      d.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatWave);
      d.StartButton()->click();
      begun.setInterval(5);
      QObject::connect(&begun, &QTimer::timeout, &d, [&begun, &engine, dialog = &d] {
        if (engine->Calls().empty()) return;
        begun.stop();
        dialog->StopButton()->click();
      });
      begun.start();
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

// A Stop answered only after the speech has ended: the build goes no further, so no compression
// starts and an MP3 the user agreed to replace stays as it was; the message says the build was
// stopped, not the compression.
TEST_F(BuildCommandTest, AStopAnsweredLateLeavesTheOldMp3AsItWas) {
  const std::string keep = WordsAndAnOldMp3(30);
  plat::speech5::fake::Install().get()->SetDelayPerWordMs(20);
  StartSpeech(settings_);
  QPointer<CBuildAudioDialog> dialog;
  std::vector<std::string> texts;
  bool held = false;
  plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall& call) {
    texts.push_back(call.text.toStdString());
    if (!call.text.contains(QStringLiteral("really want to stop"))) return int(IDOK);
    held = testenv::SpinUntil([&] { return !dialog || dialog->Held(); }, 20000) && dialog;
    return int(IDYES);
  });
  RunBuild([&](CBuildAudioDialog& d) {
    dialog = &d;
    d.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatMp3);
    d.StartButton()->click();
    QTimer::singleShot(100, &d, [&d] { d.StopButton()->click(); });
  });
  plat::ui::SetMessageBoxHook({});
  EXPECT_TRUE(held);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Performing audio file generation, do you really want to stop?",
                       "Error occured when building the audio file: The operation was canceled by the user."}));
  EXPECT_TRUE(testenv::ReadFile(keep) == "the old one") << "the old MP3 was replaced";
  EXPECT_EQ(NamesInDir(), (std::vector<std::string>{"Story.txt", "keep.mp3"}));
  EXPECT_TRUE(fs::is_empty(temp_));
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
    settings_.programFolder = c.programFolder;
    plat::ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunMp3Build(), 1);
    ASSERT_EQ(boxes.calls.size(), 1u);
    const std::string shown = boxes.calls[0].text.toStdString();
    if (c.replaced) {
      EXPECT_EQ(shown, dir_ + "/Story.mp3 built successfully!");
      EXPECT_GT(fs::file_size(dir_ + "/Story.mp3"), 1000u);
    } else {
      EXPECT_EQ(shown.rfind("Error occured when compressing to MP3 format", 0), 0u) << shown;
      EXPECT_EQ(testenv::ReadFile(dir_ + "/Story.mp3"), "the old one");
    }
    EXPECT_EQ(NamesInDir(), (std::vector<std::string>{"Story.mp3", "Story.txt"}));
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

// An MP3 output named by a link to no file yet: the file the link names is made, through the
// engine and all, and the link stays; nothing else is left anywhere.
TEST_F(BuildCommandTest, AnMp3OutputThatIsALinkToNoFileYetMakesTheFileItNames) {
  Load("Story.txt", "Hello there.");
  fs::create_directory(dir_ + "/t");
  fs::create_symlink("t/nothere.mp3", dir_ + "/dang.mp3");
  save_.answer = QString::fromStdString(dir_ + "/dang.mp3");
  plat::ui::ScriptedMessageBoxes boxes;
  EXPECT_EQ(RunMp3Build(), 1);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text.toStdString(), dir_ + "/dang.mp3 built successfully!");
  EXPECT_EQ(fs::read_symlink(dir_ + "/dang.mp3"), "t/nothere.mp3");
  EXPECT_GT(fs::file_size(dir_ + "/t/nothere.mp3"), 1000u);
  EXPECT_EQ(NamesInDir(), (std::vector<std::string>{"Story.txt", "dang.mp3", "t"}));
  EXPECT_EQ(fs::directory_iterator(dir_ + "/t")->path().filename(), "nothere.mp3");
  EXPECT_TRUE(fs::is_empty(temp_));
}

// A Cancel of the compression answered Yes only after the engine has written its MP3 under the
// hidden name: that file is gone before the message says the job was cancelled, however long the
// user leaves the message open, and the old MP3 stays as it was.
TEST_F(BuildCommandTest, ACompressionCancelledLateLeavesNoHiddenFileUnderItsMessage) {
  const std::string keep = WordsAndAnOldMp3(3000);
  // Cancel once the engine is at work, as the dialog shows.
  QTimer cancel;
  cancel.setInterval(10);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    auto* d = qobject_cast<CMp3CompressDialog*>(QApplication::activeModalWidget());
    if (!d || !d->StatusText().startsWith(QStringLiteral("Generating"))) return;
    cancel.stop();
    d->SetPacing(20);
    d->CancelButton()->click();
  });
  cancel.start();
  std::vector<std::string> texts, namesUnderMessage;
  bool engineEnded = false;
  plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall& call) {
    texts.push_back(call.text.toStdString());
    if (call.text.contains(QStringLiteral("do you really want to exit"))) {
      auto* d = qobject_cast<CMp3CompressDialog*>(QApplication::activeModalWidget());
      engineEnded = d && testenv::SpinUntil([d] { return !d->EngineAlive(); }, 45000);
      return int(IDYES);
    }
    namesUnderMessage = NamesInDir();
    return int(IDOK);
  });
  RunBuild([](CBuildAudioDialog& d) {
    d.QualityCombo()->setCurrentIndex(d.QualityCombo()->count() - 1);
    d.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatMp3);
    d.StartButton()->click();
  });
  plat::ui::SetMessageBoxHook({});
  EXPECT_TRUE(engineEnded);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Compression is processing, do you really want to exit?",
                       "Error occured when compressing to MP3 format: The operation was canceled by the user."}));
  EXPECT_EQ(namesUnderMessage, (std::vector<std::string>{"Story.txt", "keep.mp3"}));
  EXPECT_EQ(testenv::ReadFile(keep), "the old one");
  EXPECT_EQ(NamesInDir(), (std::vector<std::string>{"Story.txt", "keep.mp3"}));
  EXPECT_TRUE(fs::is_empty(temp_));
}

// The save before a build asks about a change made outside as any save does: No builds nothing
// and leaves both texts as they are.
TEST_F(BuildCommandTest, TheSaveBeforeABuildAsksAboutAChangeMadeOutside) {
  Load("Story.txt", "Hello there.");
  Editor()->append("More.");
  testenv::WriteFile(dir_ + "/Story.txt", "Theirs, longer.");
  plat::ui::ScriptedMessageBoxes boxes({IDNO});
  EXPECT_EQ(RunBuild([](CBuildAudioDialog& d) { d.reject(); }), 0);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.contains(QStringLiteral("Story.txt has been changed by another program")));
  EXPECT_EQ(testenv::ReadFile(dir_ + "/Story.txt"), "Theirs, longer.");
  EXPECT_TRUE(Editor()->document()->isModified());
}

// An unchanged document is built as it is, never written again: its time stays, and one that
// cannot be written (its name now a folder, which even root cannot write as a file) builds too.
// A changed one is written before the build dialog comes up.
TEST_F(BuildCommandTest, OnlyAChangedDocumentIsSavedBeforeTheBuild) {
  struct Case {
    const char* name;
    bool change;
    bool unwritable;
  } cases[] = {{"Unchanged.txt", false, false}, {"Unwritable.txt", false, true}, {"Changed.txt", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    // A day old when it is opened: a save would give it a new time.
    testenv::WriteFile(path, "Hello there.");
    const auto old = fs::last_write_time(path) - std::chrono::hours(24);
    fs::last_write_time(path, old);
    ASSERT_TRUE(documents_->LoadDocument(QString::fromStdString(path)));
    if (c.unwritable) {
      fs::remove(path);
      fs::create_directory(path);
    }
    if (c.change) Editor()->append("More.");
    plat::ui::ScriptedMessageBoxes boxes;
    std::string textInDialog;
    EXPECT_EQ(RunBuild([&](CBuildAudioDialog& d) {
                textInDialog = host_.copy.toPlainText().toStdString();
                d.reject();
              }),
              1);
    EXPECT_EQ(textInDialog, c.change ? "Hello there.\nMore." : "Hello there.");
    if (c.unwritable) {
      EXPECT_TRUE(fs::is_directory(path));
    } else if (c.change) {
      EXPECT_EQ(testenv::ReadFile(path), "Hello there.\nMore.");
      EXPECT_FALSE(Editor()->document()->isModified());
    } else {
      EXPECT_EQ(fs::last_write_time(path), old);
    }
    // The cancelled build says only that it failed; nothing asked about saving.
    for (const auto& call : boxes.calls) EXPECT_EQ(call.text.toStdString().rfind("Error occured", 0), 0u) << call.text.toStdString();
  }
}
