// The main window with the documents, tags and reading plugged in, over the fake speech engines:
// what a user meets through the window, a second start or the toolbar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "commandline.h"
#include "documentcommands.h"
#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "fileexportdialog.h"
#include "findreplacedialog.h"
#include "maindialog.h"
#include "messagebox.h"
#include "openrequest.h"
#include "parlantoapp.h"
#include "programstarts.h"
#include "readersettings.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "runninginstance.h"
#include "settings.h"
#include "speechengine.h"
#include "statuspanes.h"
#include "testenv.h"
#include "waitfor.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;
using plat::ui::ScriptedMessageBoxes;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A second start inherits this process's store and runtime folder, and hands over to the window
// of the test while the test waits for it.
const QString kProgram = QStringLiteral(PARLANTO_BIN_DIR "/parlanto");

std::vector<std::uint8_t> TextRequest(const std::string& text, int languageId) {
  OpenRequest request;
  request.kind = OPEN_REQUEST_TEXT;
  request.languageId = languageId;
  request.third = text;
  return EncodeOpenRequest(request);
}

class ReaderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = &FakeDevice::Install();
    engine5_ = fake5::Install();
    fake4::Install();
    CSettings& s = ReaderSettings();
    s.Load(CSettings::kAllGroups);
    ASSERT_EQ(StartSpeech(s), 1);
    s.defaultLanguage = 1033;
    s.showVoiceSettings = 0;
    s.showWarning = 1;
    for (int i = 0; i < s.languageCount; ++i) {
      LanguageRecord* rec = s.Language(i);
      if (rec->languageId == 1031) rec->voiceName = "Fake German";
      if (rec->languageId == 1033) rec->voiceName = "Fake English";
      if (rec->languageId == 1036) rec->voiceName = "Fake French";
    }
    dir_ = testenv::MakeTempDir("window");
    dialog_ = std::make_unique<CMainDialog>();
    features_ = std::make_unique<CFeatureWiring>(*dialog_, s);
    features_->Reading().SetTimerPeriods(50, 1);
    dialog_->OnInitDialog({});
    dialog_->show();
  }
  void TearDown() override {
    {
      ScriptedMessageBoxes boxes({IDNO});  // nothing is saved on the way out
      dialog_->Exit();
    }
    CFileExportDialog::SetRunner({});
    features_.reset();
    dialog_.reset();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
    IsReading = false;
    AutoScroll = false;
  }

  // Plays the fake output on and handles what it reports until cond holds.
  bool RunUntil(const std::function<bool()>& cond, int timeoutMs = 10000) {
    return PlayOnUntil(*device_, cond, timeoutMs);
  }
  void Load(const std::string& path) { ASSERT_TRUE(features_->Documents().LoadDocument(Q(path))); }
  void Type(const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(dialog_->Editor(), &press);
  }
  bool EditorShown() const { return dialog_->Editor()->isVisibleTo(dialog_.get()); }
  QString SpokenVoice() const {
    const auto calls = engine5_->Calls();
    return calls.empty() ? QString() : Q(calls.back().params.voice);
  }

  std::string dir_;
  FakeDevice* device_ = nullptr;
  std::shared_ptr<fake5::FakeEngine> engine5_;
  std::unique_ptr<CMainDialog> dialog_;
  std::unique_ptr<CFeatureWiring> features_;
};

TEST_F(ReaderWindowTest, HandedTextIsANewUntitledDocumentThatSaveNeverWritesOverTheOldOne) {
  const std::string book = testenv::WriteFile(dir_ + "/book.txt", "Once upon a time there was a reader.");
  Load(book);
  features_->Reading().OnStart();
  ASSERT_TRUE(RunUntil([&] { return features_->Reading().WordEnd() >= 9; }));
  features_->Reading().OnAutoScroll();
  ASSERT_TRUE(AutoScroll);

  const auto record = TextRequest("Guten Morgen allerseits.", 1031);
  dialog_->OnCopyData(record.data(), record.size());
  ASSERT_TRUE(RunUntil([&] { return !engine5_->Calls().empty() && engine5_->Calls().back().text == "Guten Morgen allerseits."; }));

  // The old reading was stopped and the text is read in the language the request names.
  EXPECT_TRUE(IsReading);
  EXPECT_EQ(features_->Reading().LanguageId(), 1031);
  EXPECT_EQ(dialog_->LanguageCombo()->currentData().toInt(), 1031);
  EXPECT_EQ(dialog_->VoiceCombo()->currentText(), QStringLiteral("Fake German"));
  EXPECT_EQ(SpokenVoice(), QStringLiteral("fake/de"));
  EXPECT_TRUE(AutoScroll);  // as the interrupted reading had it
  // A new untitled document, changed, under its own title.
  EXPECT_TRUE(features_->Documents().IsUntitled());
  EXPECT_EQ(features_->Documents().DocumentPath(), features_->Documents().UntitledPath());
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Untitled - Parlanto*"));
  EXPECT_EQ(dialog_->Editor()->toPlainText(), QStringLiteral("Guten Morgen allerseits."));

  features_->Reading().OnStop();
  bool askedWhere = false;
  CFileExportDialog::SetRunner([&](CFileExportDialog&) {
    askedWhere = true;
    return int(QDialog::Rejected);
  });
  dialog_->RunCommand(ID_SAVE);
  EXPECT_TRUE(askedWhere);
  EXPECT_EQ(testenv::ReadFile(book), "Once upon a time there was a reader.");
}

TEST_F(ReaderWindowTest, HandedTextWithoutAKnownLanguageIsReadInTheUsersLanguage) {
  struct Case {
    int requested;
    const char* session;
    int language;
    const char* voice;
  };
  const Case cases[] = {
      {0, "de_DE.UTF-8", 1031, "fake/de"},
      {1043, "fr_FR.UTF-8", 1036, "fake/fr"},  // Dutch has no voice here
      {0, "C.UTF-8", 1033, "fake/en-us"},      // no user language: the reading language
      {1036, "de_DE.UTF-8", 1036, "fake/fr"},  // a named language with a voice wins
  };
  const char* saved = std::getenv("LC_ALL");
  const std::string before = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    setenv("LC_ALL", c.session, 1);
    ScriptedMessageBoxes boxes({IDNO});  // the earlier handed text is not saved
    const std::size_t calls = engine5_->Calls().size();
    const auto record = TextRequest("Words to read.", c.requested);
    dialog_->OnCopyData(record.data(), record.size());
    ASSERT_TRUE(RunUntil([&] { return engine5_->Calls().size() > calls; }));
    EXPECT_EQ(features_->Reading().LanguageId(), c.language);
    EXPECT_EQ(SpokenVoice(), QString::fromUtf8(c.voice));
    features_->Reading().OnStop();
  }
  if (saved) setenv("LC_ALL", before.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST_F(ReaderWindowTest, MissingHandedOverFileShowsTheErrorAFirstStartShows) {
  const std::string kept = testenv::WriteFile(dir_ + "/kept.txt", "Kept text.");
  Load(kept);
  const std::string missing = dir_ + "/no such book.txt";
  ScriptedMessageBoxes boxes;
  reader::SetCommandLineArguments({missing});
  EXPECT_TRUE(features_->OpenCommandLineFile());
  ASSERT_EQ(boxes.calls.size(), 1u);

  const auto record = MakeOpenDocumentRequest(missing);
  dialog_->OnCopyData(record.data(), record.size());
  ASSERT_TRUE(RunUntil([&] { return boxes.calls.size() == 2; }));
  EXPECT_EQ(boxes.calls[1].text, boxes.calls[0].text);
  EXPECT_TRUE(boxes.calls[1].text.contains(QStringLiteral("no such book.txt")));
  EXPECT_EQ(boxes.calls[1].type & MB_ICONMASK, MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes.calls[1].owner, dialog_.get());
  // The open document stays, and nothing is read.
  EXPECT_EQ(dialog_->Editor()->toPlainText(), QStringLiteral("Kept text."));
  EXPECT_EQ(features_->Documents().DocumentPath(), Q(kept));
  EXPECT_FALSE(IsReading);
  EXPECT_TRUE(engine5_->Calls().empty());
}

TEST_F(ReaderWindowTest, TitleStarFollowsTheChangedStateThroughSave) {
  const std::string path = testenv::WriteFile(dir_ + "/notes.txt", "abc");
  Load(path);
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("notes - Parlanto"));
  Type(QStringLiteral("x"));
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("notes - Parlanto*"));
  dialog_->RunCommand(ID_SAVE);
  EXPECT_EQ(testenv::ReadFile(path), "xabc");
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("notes - Parlanto"));
  Type(QStringLiteral("y"));
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("notes - Parlanto*"));
}

TEST_F(ReaderWindowTest, TagsButtonShowsTheRealStateWhileAskingAndAfterTheAnswer) {
  Load(testenv::WriteFile(dir_ + "/marked.tmf", "a <pause value=\"300\"/> b"));
  ASSERT_TRUE(dialog_->IsCommandChecked(ID_ENABLE_TAGS));
  auto* button = qobject_cast<QToolButton*>(dialog_->ToolBar()->widgetForAction(dialog_->CommandAction(ID_ENABLE_TAGS)));
  ASSERT_NE(button, nullptr);

  struct Step {
    int answer;
    bool tagsAfter;
  };
  // No keeps the tags; Yes drops them; turning them on again asks nothing.
  const Step steps[] = {{IDNO, true}, {IDYES, false}, {0, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.answer);
    std::vector<bool> checkedWhileAsking;
    plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall&) {
      checkedWhileAsking.push_back(dialog_->IsCommandChecked(ID_ENABLE_TAGS));
      return step.answer;
    });
    button->click();
    plat::ui::SetMessageBoxHook({});
    EXPECT_EQ(checkedWhileAsking, step.answer ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_EQ(ReaderSettings().TagsEnabled != 0, step.tagsAfter);
    EXPECT_EQ(dialog_->IsCommandChecked(ID_ENABLE_TAGS), step.tagsAfter);
    EXPECT_EQ(button->isChecked(), step.tagsAfter);
  }
}

TEST_F(ReaderWindowTest, RestartQuestionAtTheFirstTagLeavesTheEditorUsable) {
  // A voice of the other engine at the very start, and a stray "<" that the copy escapes.
  Load(testenv::WriteFile(dir_ + "/two.tmf", "<voice value=\"fake1\" rate=\"10\" volume=\"100\"/>1 < 2"));
  struct Case {
    int answer;
    const char* status;
  };
  const Case cases[] = {{IDYES, "Stopped."}, {IDNO, "Ready."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedMessageBoxes boxes({IDNO, c.answer});  // read on past the stray "<", then the restart
    dialog_->RunCommand(ID_START);
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_TRUE(boxes.calls[1].text.contains(QStringLiteral("must restart the reading")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsReading);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(dialog_->StatusText(), QString::fromUtf8(c.status));
    EXPECT_TRUE(dialog_->IsCommandEnabled(ID_START));
    EXPECT_FALSE(dialog_->IsCommandEnabled(ID_STOP));
    EXPECT_TRUE(engine5_->Calls().empty());
  }
}

// A document handed over while the window asks whether to save before it closes keeps the window
// open and is opened and read once the question is answered: Yes saves the typed text first
// (the start comes while the Save As box is up), No leaves it unsaved without asking again, and
// Cancel keeps it, so the document asks once more. Every start ends with status 0.
TEST_F(ReaderWindowTest, ADocumentHandedOverWhileTheWindowAsksBeforeClosingIsOpened) {
  struct Case {
    std::vector<int> answers;
    bool duringSaveAs;
  };
  const Case cases[] = {{{IDYES}, true}, {{IDNO}, false}, {{IDCANCEL, IDNO}, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front());
    const std::string typed = std::to_string(++n) + " typed before closing. ";
    Type(Q(typed));
    const std::string handed = testenv::WriteFile(dir_ + "/handed" + std::to_string(n) + ".txt", "Handed over.");
    const std::string savedAs = dir_ + "/typed" + std::to_string(n) + ".txt";
    int started = -100;
    const auto handOver = [&] { started = testenv::RunToEnd(kProgram, {Q(handed)}); };
    CFileExportDialog::SetRunner([&](CFileExportDialog& d) {
      if (c.duringSaveAs) handOver();
      d.selectFile(Q(savedAs));
      return int(QDialog::Accepted);
    });
    std::size_t asked = 0;
    plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall&) {
      if (asked == 0 && !c.duringSaveAs) handOver();
      return c.answers.at(std::min(asked++, c.answers.size() - 1));
    });
    const std::size_t calls = engine5_->Calls().size();
    dialog_->Exit();
    ASSERT_TRUE(RunUntil([&] {
      return engine5_->Calls().size() > calls && engine5_->Calls().back().text == "Handed over.";
    }));
    plat::ui::SetMessageBoxHook({});
    CFileExportDialog::SetRunner({});
    EXPECT_EQ(started, 0);
    EXPECT_EQ(asked, c.answers.size());
    EXPECT_FALSE(dialog_->Finished());
    EXPECT_EQ(reader::ReadRunningHandle(), dialog_->WindowNumber());
    EXPECT_EQ(features_->Documents().DocumentPath(), Q(handed));
    EXPECT_EQ(dialog_->Editor()->toPlainText(), QStringLiteral("Handed over."));
    if (c.answers.front() == IDYES) {
      EXPECT_EQ(testenv::ReadFile(savedAs), typed);
    }
    features_->Reading().OnStop();
  }
}

// Once the window has been answered and is closing, a start finds no reader to hand its document
// to (it would be dropped with the window): it goes on as the reader itself, with the document.
// The start runs on a thread of this process while the window stops its reading on the way out.
TEST_F(ReaderWindowTest, AStartWhileTheWindowIsClosingGoesOnAsTheReader) {
  const std::string handed = testenv::WriteFile(dir_ + "/late.txt", "Too late for the first.");
  std::atomic<int> goesOn{-1};
  int exitCode = -1;
  const auto stop = dialog_->hooks().onStop;
  dialog_->hooks().onStop = [&] {
    std::thread start([&] { goesOn = HandOverToRunningInstance({handed}, &exitCode) ? 1 : 0; });
    // This window answers whatever reaches it meanwhile.
    EXPECT_TRUE(testenv::SpinUntil([&] { return goesOn >= 0; }, 30000));
    start.join();
    stop();
  };
  {
    ScriptedMessageBoxes boxes({IDNO});
    Type(QStringLiteral("Left unsaved."));
    dialog_->Exit();
  }
  EXPECT_TRUE(dialog_->Finished());
  EXPECT_EQ(goesOn, 1);
  EXPECT_EQ(exitCode, 0);
}

}  // namespace

// The window can outlive its features: what they plugged in goes with them, and the window's
// commands, a double click and the session's end reach only what the window has of its own.
TEST_F(ReaderWindowTest, TheWindowOutlivesItsFeatures) {
  ASSERT_TRUE(dialog_->HasCommandHandler(ID_START));
  features_.reset();
  CMainDialog bare;
  for (const CommandInfo& command : CommandTable()) {
    SCOPED_TRACE(std::string(command.text));
    EXPECT_EQ(dialog_->HasCommandHandler(command.id), bare.HasCommandHandler(command.id));
    if (!bare.HasCommandHandler(command.id)) {
      EXPECT_FALSE(dialog_->IsCommandEnabled(command.id));
    }
  }
  dialog_->UpdateCommandStates();
  dialog_->OnEditorDblClk();
  const std::string own = testenv::WriteFile(dir_ + "/own.txt", "The window's own open.");
  ASSERT_TRUE(dialog_->hooks().loadDocument(Q(own)));
  EXPECT_EQ(dialog_->Editor()->toPlainText(), "The window's own open.");
  dialog_->Editor()->SetModified(true);
  dialog_->EndSession();
  EXPECT_TRUE(dialog_->Finished());
}

// Every edit is one step of Undo, offered alike by Ctrl+Z, the Edit menu and the toolbar from the
// first edit on, whichever way the text came into the editor: an edit that leaves the caret where
// it was (Delete at the start) too, and deletions at one place each after a move of the caret.
TEST_F(ReaderWindowTest, TheFirstEditAfterTheTextComesInIsUndoneFromTheKeys) {
  const QString line = QStringLiteral("Copyright line one.");
  const std::string path = testenv::WriteFile(dir_ + "/copyright.txt", line.toStdString());
  struct Road {
    const char* what;
    std::function<void()> bring;
  };
  const Road roads[] = {
      {"opened", [&] { Load(path); }},
      {"named on the command line", [&] {
         reader::SetCommandLineArguments({path});
         dialog_->hooks().openCommandLineFile();
       }},
      {"handed over by a second start", [&] {
         OpenRequest request;
         request.kind = OPEN_REQUEST_DOCUMENT;
         request.second = path;
         const auto record = EncodeOpenRequest(request);
         dialog_->OnCopyData(record.data(), record.size());
       }},
      {"handed over as text", [&] {
         const auto record = TextRequest(line.toStdString(), 1033);
         dialog_->OnCopyData(record.data(), record.size());
       }},
      {"typed into a new document", [&] {
         dialog_->RunCommand(ID_NEW);
         Type(line);
       }},
  };
  QAction* undo = dialog_->CommandAction(ID_UNDO);
  QWidget* undoButton = dialog_->ToolBar()->widgetForAction(undo);
  ASSERT_NE(undoButton, nullptr);
  auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(dialog_->Editor(), &event);
  };
  auto undoable = [&] { return undo->isEnabled() && undoButton->isEnabled(); };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    {
      ScriptedMessageBoxes boxes({IDNO});  // the last road's changes are not saved
      road.bring();
      QCoreApplication::processEvents();
    }
    if (IsReading) features_->Reading().OnStop();
    ASSERT_EQ(dialog_->Editor()->toPlainText(), line);
    if (std::string(road.what) == "typed into a new document") {
      press(Qt::Key_Z, Qt::ControlModifier);  // the typing, one step
      ASSERT_TRUE(dialog_->Editor()->toPlainText().isEmpty());
      Type(line);
      dialog_->Editor()->document()->clearUndoRedoStacks();
      dialog_->UpdateCommandStates();
    }
    ASSERT_FALSE(undoable());

    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(dialog_->Editor()->toPlainText(), line.mid(1));
    EXPECT_TRUE(undoable());
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog_->Editor()->toPlainText(), line);
    EXPECT_FALSE(undoable());

    // Three deletions, each after Ctrl+Home: three steps.
    for (int i = 0; i < 3; ++i) {
      press(Qt::Key_Home, Qt::ControlModifier);
      press(Qt::Key_Delete);
    }
    EXPECT_EQ(dialog_->Editor()->toPlainText(), line.mid(3));
    for (int i = 2; i >= 0; --i) {
      press(Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(dialog_->Editor()->toPlainText(), line.mid(i));
    }
    EXPECT_FALSE(undoable());
  }
}

// Undo of Replace All puts the caret and the view back where they were before it (the caret
// behind the last replacement and the view at the end are where Replace All left them, and where
// its Redo puts them again).
TEST_F(ReaderWindowTest, UndoOfReplaceAllPutsTheCaretAndTheViewBack) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "line " + std::to_string(i) + " with a cat in it\n";
  Load(testenv::WriteFile(dir_ + "/cats.txt", text));
  CEditorControl* editor = dialog_->Editor();
  const QString original = editor->toPlainText();
  QTextCursor caret = editor->textCursor();
  caret.setPosition(original.indexOf(QStringLiteral("line 300 ")) + 3);
  editor->setTextCursor(caret);
  editor->ensureCursorVisible();
  QCoreApplication::processEvents();
  // The line the view's first row of pixels shows.
  auto topInView = [&] { return editor->cursorForPosition(QPoint(0, 1)).position(); };
  const int caretBefore = editor->textCursor().position();
  const int topBefore = topInView();
  ASSERT_GT(topBefore, 0);

  dialog_->RunCommand(ID_REPLACE);
  auto* find = dialog_->findChild<CFindReplaceDialog*>();
  ASSERT_NE(find, nullptr);
  find->FindEdit()->setText(QStringLiteral("cat"));
  find->ReplaceEdit()->setText(QStringLiteral("dog"));
  {
    ScriptedMessageBoxes boxes;
    find->ReplaceAllButton()->click();
  }
  find->close();
  QCoreApplication::processEvents();
  const QString replaced = editor->toPlainText();
  ASSERT_EQ(replaced.count(QStringLiteral("dog")), 300);  // from the caret on
  const int behindTheLast = replaced.lastIndexOf(QStringLiteral("dog")) + 3;
  EXPECT_EQ(editor->textCursor().position(), behindTheLast);

  auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(editor, &event);
    QCoreApplication::processEvents();
  };
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->toPlainText(), original);
  EXPECT_EQ(editor->textCursor().position(), caretBefore);
  EXPECT_EQ(topInView(), topBefore);

  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(editor->toPlainText(), replaced);
  EXPECT_EQ(editor->textCursor().position(), behindTheLast);
}
