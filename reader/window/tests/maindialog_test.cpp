/*
 * Drives the main reader window through its lifecycle: each test builds a CMainDialog, calls
 * OnInitDialog, exercises one behaviour and ends with Exit, while checking what the window leaves
 * in the current user's registry. The registry helpers write or delete a value and then reload
 * every settings group, so the next dialog sees the change as a fresh start would. Hooks on the
 * dialog stand in for loading, save questions and starting. Pump or WaitFor lets queued events run
 * before each check, since closing, handovers and clipboard state arrive through the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include "editorcontrol.h"
#include <QThread>
#include <QTimer>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTextCursor>

#include "dialogservice.h"
#include "files.h"
#include "ipc.h"
#include "messagebox.h"
#include <QUrl>
#include "maindialog.h"
#include "openrequest.h"
#include "parlantoapp.h"
#include "readersettings.h"
#include "readingstate.h"
#include "registry.h"
#include "settings.h"
#include "statusbar.h"
#include "statuspanes.h"
#include "testenv.h"
#include "waitfor.h"

namespace {

// Key under which the running window records its handle; tests check it is written at start, read
// by HandOverToRunningInstance and cleared at exit.
const char* kRunning = "Software\\Halvorn\\Parlanto\\Running";

std::string RegText(const char* key, const char* name) {
  plat::registry::Value value;
  if (plat::registry::QueryValue(HKEY_CURRENT_USER, key, name, &value) != ERROR_SUCCESS) return "<none>";
  return value.data;
}

// Changes a value and loads the settings again, as a new start would.
void RegSet(const char* key, const char* name, const std::string& text) {
  plat::registry::SetValue(HKEY_CURRENT_USER, key, name, REG_SZ, text);
  ReaderSettings().Load(CSettings::kAllGroups);
}

// Deletes a value and reloads all settings groups, so the next dialog falls back to defaults just
// as RegSet's changes take effect.
void RegDelete(const char* key, const char* name) {
  plat::registry::DeleteValue(HKEY_CURRENT_USER, key, name);
  ReaderSettings().Load(CSettings::kAllGroups);
}

// Runs several rounds so that events posted while earlier ones are handled also run before the
// caller checks state.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class MainDialogTest : public ::testing::Test {
 protected:
  // Each test starts with close and tray minimizing unset, no recorded handle and reading off, so
  // leftovers from an earlier test cannot change the outcome.
  void SetUp() override {
    RegDelete("Software\\Halvorn\\Parlanto\\Action", "Close Minimizes");
    RegDelete("Software\\Halvorn\\Parlanto\\Action", "Minimize To Tray");
    RegDelete(kRunning, "Handle");
    IsReading = false;
  }
};

}  // namespace

TEST_F(MainDialogTest, HandleIsWrittenAtStartAndRemovedAtExit) {
  bool finished = false;
  {
    CMainDialog dialog;
    QObject::connect(&dialog, &CMainDialog::finished, [&] { finished = true; });
    dialog.OnInitDialog();
    const std::uint32_t handle = dialog.WindowNumber();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(RegText(kRunning, "Handle"), std::to_string(handle));
    EXPECT_TRUE(plat::ipc::IsWindow(handle));
    EXPECT_FALSE(HandOverToRunningInstance({}));  // a second start would quit

    // Exit both emits finished and unregisters the window, so the same handle no longer names a
    // live window.
    dialog.Exit();
    EXPECT_TRUE(finished);
    EXPECT_EQ(RegText(kRunning, "Handle"), "<none>");
    EXPECT_FALSE(plat::ipc::IsWindow(handle));
  }
  // A handle left by a killed reader names no live window: the next start goes on.
  RegSet(kRunning, "Handle", "4242");
  EXPECT_TRUE(HandOverToRunningInstance({"/tmp/a.txt"}));
  // Text that is not a number is treated like a dead handle, so the start continues.
  RegSet(kRunning, "Handle", "junk");
  EXPECT_TRUE(HandOverToRunningInstance({}));
}

// Exit removes the handle only while the stored value is still its own; a value written by a later
// reader survives.
TEST_F(MainDialogTest, ExitLeavesAHandleThatALaterReaderWrote) {
  CMainDialog dialog;
  dialog.OnInitDialog();
  RegSet(kRunning, "Handle", "777777");
  dialog.Exit();
  EXPECT_EQ(RegText(kRunning, "Handle"), "777777");
}

// With Close Minimizes set to "1", closing from the title bar minimizes instead of finishing and
// the handle stays registered; with "0" a plain close finishes at once.
TEST_F(MainDialogTest, CloseMinimizesKeepsTheProgramRunningButExitCloses) {
  RegSet("Software\\Halvorn\\Parlanto\\Action", "Close Minimizes", "1");
  CMainDialog dialog;
  bool finished = false;
  QObject::connect(&dialog, &CMainDialog::finished, [&] { finished = true; });
  dialog.OnInitDialog();
  dialog.showNormal();
  Pump();
  dialog.close();  // the title bar's close button
  Pump();
  EXPECT_FALSE(finished);
  EXPECT_EQ(dialog.SizeState(), SIZE_MINIMIZED);
  EXPECT_NE(RegText(kRunning, "Handle"), "<none>");

  // The exit command bypasses the minimizing close.
  dialog.RunCommand(ID_EXIT);
  EXPECT_TRUE(finished);

  RegSet("Software\\Halvorn\\Parlanto\\Action", "Close Minimizes", "0");
  CMainDialog second;
  bool secondFinished = false;
  QObject::connect(&second, &CMainDialog::finished, [&] { secondFinished = true; });
  second.OnInitDialog();
  second.show();
  second.close();
  EXPECT_TRUE(secondFinished);
}

// When askSaveChanges returns false the exit stops before anything else: onStop is never called,
// finished never fires and the handle stays.
TEST_F(MainDialogTest, CancelledSaveQuestionKeepsTheWindow) {
  CMainDialog dialog;
  bool finished = false, stopped = false;
  QObject::connect(&dialog, &CMainDialog::finished, [&] { finished = true; });
  dialog.hooks().askSaveChanges = [] { return false; };
  dialog.hooks().onStop = [&] { stopped = true; };
  dialog.OnInitDialog();
  dialog.Exit();
  EXPECT_FALSE(finished);
  EXPECT_FALSE(stopped);
  EXPECT_NE(RegText(kRunning, "Handle"), "<none>");
}

// A logout or kill ends the program as Exit does but asks nothing; when it comes while a modal
// dialog's scope is still open, the window closes once that scope has unwound.
TEST_F(MainDialogTest, EndingTheSessionAsksNothingAndWaitsForAModalScope) {
  CMainDialog dialog;
  bool finished = false, stopped = false;
  int asked = 0;
  QObject::connect(&dialog, &CMainDialog::finished, [&] { finished = true; });
  dialog.hooks().askSaveChanges = [&] {
    ++asked;
    return false;
  };
  dialog.hooks().onStop = [&] { stopped = true; };
  dialog.OnInitDialog();
  {
    // ModalScope marks a modal dialog as running; EndSession inside it is deferred, so pumping
    // events does not yet finish the window.
    CMainDialog::ModalScope modal(dialog);
    dialog.EndSession();
    Pump();
    EXPECT_FALSE(finished);
  }
  // Leaving the scope lets the deferred close run through the event loop, hence WaitFor rather
  // than an immediate check.
  EXPECT_TRUE(WaitFor([&] { return finished; }));
  // The session end never calls askSaveChanges, yet still calls onStop and clears the handle.
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(dialog.Finished());
  EXPECT_EQ(RegText(kRunning, "Handle"), "<none>");
}

// The language and voice panes grow to show their names whole, while the progress pane keeps
// its width and a narrow window still leaves the status text its room.
TEST_F(MainDialogTest, StatusPanesShowWholeNames) {
  CMainDialog dialog;
  dialog.OnInitDialog();
  dialog.showNormal();
  dialog.resize(420, 500);
  Pump();
  // Widths recorded before the names are added; ItemRect(0) is the status text pane, which must
  // keep its width.
  const int progress = dialog.Progress()->width(), status = dialog.StatusBar()->ItemRect(0).width();
  const int language = dialog.LanguageCombo()->width(), voice = dialog.VoiceCombo()->width();
  dialog.LanguageCombo()->addItems({"English (United States)", "Portuguese (Brazil)"});
  dialog.VoiceCombo()->addItems({"slt", "Chinese (Cantonese, latin as Jyutping)"});
  Pump();
  // Too narrow for the names: the status text keeps its room, no pane shrinks.
  EXPECT_EQ(dialog.StatusBar()->ItemRect(0).width(), status);
  EXPECT_EQ(dialog.Progress()->width(), progress);
  EXPECT_GE(dialog.LanguageCombo()->width(), language);
  EXPECT_GE(dialog.VoiceCombo()->width(), voice);

  // At 1100 pixels each combo must reach at least its WholeNamesWidth while the progress pane
  // still keeps its width.
  dialog.resize(1100, 500);
  Pump();
  for (CStatusPaneCombo* combo : {dialog.LanguageCombo(), dialog.VoiceCombo()})
    EXPECT_GE(combo->width(), combo->WholeNamesWidth());
  EXPECT_EQ(dialog.Progress()->width(), progress);
  dialog.Exit();
}

// The tray ignores double-clicks and its context menu while any modal dialog runs, whether started
// through RunModal or by a plain exec.
TEST_F(MainDialogTest, TrayIsIgnoredWhileAModalDialogRuns) {
  CMainDialog dialog;
  dialog.OnInitDialog();
  dialog.showNormal();
  Pump();
  int toggles = 0;
  // Replacing the ID_SHOW_HIDE handler counts the toggles a tray double-click would trigger.
  dialog.SetCommandHandler(ID_SHOW_HIDE, [&] { ++toggles; });

  bool answeredDuring = true, menuDuring = true;
  QDialog modal(&dialog);
  // The single-shot timer fires inside the modal's own event loop, so the checks see the window
  // while the dialog is open; reject then ends that loop.
  QTimer::singleShot(0, &modal, [&] {
    answeredDuring = dialog.TrayAnswers();
    dialog.OnTrayDoubleClick();
    menuDuring = dialog.OnTrayContextMenu(QPoint(10, 10));
    modal.reject();
  });
  dialog.RunModal(modal);
  EXPECT_FALSE(answeredDuring);
  EXPECT_FALSE(menuDuring);
  EXPECT_EQ(toggles, 0);

  // A dialog some other part opens on its own quiets the tray just as well.
  QDialog plain;
  bool answeredDuringPlain = true;
  QTimer::singleShot(0, &plain, [&] {
    answeredDuringPlain = dialog.TrayAnswers();
    dialog.OnTrayDoubleClick();
    plain.reject();
  });
  plain.exec();
  EXPECT_FALSE(answeredDuringPlain);
  EXPECT_EQ(toggles, 0);

  // With both dialogs closed the tray answers again: one double-click toggles once and the menu
  // opens; it is hidden so it does not linger into Exit.
  EXPECT_TRUE(dialog.TrayAnswers());
  dialog.OnTrayDoubleClick();
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(dialog.OnTrayContextMenu(QPoint(10, 10)));
  dialog.TrayMenu()->hide();
  dialog.Exit();
}

// An open-document record received through OnCopyData during a modal dialog is queued and loaded
// only after the dialog ends; loadDocument fails only for "/missing.txt".
TEST_F(MainDialogTest, HandOverDuringAModalDialogWaitsForItsEnd) {
  CMainDialog dialog;
  QStringList loaded;
  int started = 0;
  dialog.hooks().loadDocument = [&](const QString& path) {
    loaded << path;
    return path != "/missing.txt";
  };
  dialog.hooks().onStart = [&] { ++started; };
  dialog.OnInitDialog();

  // MakeOpenDocumentRequest builds the same byte record a second start sends.
  const auto record = MakeOpenDocumentRequest("/docs/book.txt");
  QStringList loadedDuring;
  QDialog modal(&dialog);
  QTimer::singleShot(0, &modal, [&] {
    dialog.OnCopyData(record.data(), record.size());
    Pump();
    loadedDuring = loaded;
    modal.accept();
  });
  modal.exec();
  EXPECT_TRUE(loadedDuring.isEmpty());
  // The deferred load runs through the event loop after exec returns, hence WaitFor.
  ASSERT_TRUE(WaitFor([&] { return !loaded.isEmpty(); }));
  EXPECT_EQ(loaded, QStringList{"/docs/book.txt"});
  EXPECT_EQ(started, 1);

  // A document that cannot be loaded is not read, and says why; a malformed record does nothing
  // at all.
  plat::ui::ScriptedMessageBoxes boxes;
  const auto missing = MakeOpenDocumentRequest("/missing.txt");
  dialog.OnCopyData(missing.data(), missing.size());
  ASSERT_TRUE(WaitFor([&] { return loaded.size() == 2; }));
  // The failed load leaves started at one and raises exactly one message box.
  EXPECT_EQ(started, 1);
  EXPECT_EQ(boxes.calls.size(), 1u);
  auto broken = MakeOpenDocumentRequest("/docs/other.txt");
  // Dropping the last byte makes the record one byte short, which the decoder refuses, so neither
  // loadDocument nor a box is reached.
  broken.pop_back();
  dialog.OnCopyData(broken.data(), broken.size());
  Pump();
  EXPECT_EQ(loaded.size(), 2);
  EXPECT_EQ(boxes.calls.size(), 1u);
  dialog.Exit();
}

// BusyScope marks a handler as still running; an Exit inside it is postponed, keeping the handle
// registered, and completes once the scope is left.
TEST_F(MainDialogTest, ClosingWhileAHandlerWaitsHappensAfterItUnwinds) {
  CMainDialog dialog;
  bool finished = false;
  QObject::connect(&dialog, &CMainDialog::finished, [&] { finished = true; });
  dialog.OnInitDialog();
  bool finishedInside = true;
  {
    CMainDialog::BusyScope busy(dialog);
    dialog.Exit();
    Pump();
    finishedInside = finished;
    EXPECT_NE(RegText(kRunning, "Handle"), "<none>");
  }
  EXPECT_FALSE(finishedInside);
  EXPECT_TRUE(WaitFor([&] { return finished; }));
  EXPECT_EQ(RegText(kRunning, "Handle"), "<none>");
}

// Commands are enabled only while a handler is set and reading is off; F5 sent to the editor still
// reaches ID_START through the window's accelerators.
TEST_F(MainDialogTest, CommandsWithoutAHandlerStayDisabled) {
  CMainDialog dialog;
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.IsCommandEnabled(ID_START));
  int starts = 0;
  dialog.SetCommandHandler(ID_START, [&] { ++starts; });
  EXPECT_TRUE(dialog.IsCommandEnabled(ID_START));

  // F5 goes through the accelerators even when the editor has the focus.
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(dialog.Editor(), &f5);
  EXPECT_EQ(starts, 1);

  // IsReading is a global flag; UpdateCommandStates recomputes the enabled states from it, after
  // which F5 no longer runs the handler.
  IsReading = true;
  dialog.UpdateCommandStates();
  EXPECT_FALSE(dialog.IsCommandEnabled(ID_START));
  QApplication::sendEvent(dialog.Editor(), &f5);
  EXPECT_EQ(starts, 1);
  // Reset here too, because Exit below runs with the flag as left.
  IsReading = false;
  dialog.Exit();
}

// The paste command follows clipboard changes through the event loop, hence WaitFor after setting
// data.
TEST_F(MainDialogTest, PasteFollowsTheClipboardAndTakesPlainTextOnly) {
  CMainDialog dialog;
  dialog.OnInitDialog();
  QApplication::clipboard()->clear();
  Pump();
  EXPECT_FALSE(dialog.IsCommandEnabled(ID_PASTE));

  // The data offers HTML marking a word bold and plain text; the editor must take only the plain
  // text, so position 2 carries no bold weight.
  auto* mime = new QMimeData;
  mime->setHtml("<b>bold</b> words");
  mime->setText("bold words");
  QApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(WaitFor([&] { return dialog.IsCommandEnabled(ID_PASTE); }));
  dialog.RunCommand(ID_PASTE);
  EXPECT_EQ(dialog.Editor()->toPlainText(), "bold words");
  QTextCursor cursor(dialog.Editor()->document());
  cursor.setPosition(2);
  EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);

  // Paste is also disabled while reading.
  IsReading = true;
  dialog.UpdateCommandStates();
  EXPECT_FALSE(dialog.IsCommandEnabled(ID_PASTE));
  IsReading = false;
  dialog.Exit();
}

TEST_F(MainDialogTest, PlacementIsRestoredAndSaved) {
  const char* frameKey = "Software\\Halvorn\\Parlanto\\Main Frame";
  RegSet(frameKey, "Window State", "0");
  // Frame Rectangle is left,top,right,bottom: "100,50,740,530" gives position 100,50 and size 640
  // by 480; Window State "0" means not maximised.
  RegSet(frameKey, "Frame Rectangle", "100,50,740,530");
  {
    CMainDialog dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.pos(), QPoint(100, 50));
    EXPECT_EQ(dialog.size(), QSize(640, 480));
    EXPECT_FALSE(dialog.WasMaximised());
    dialog.move(120, 60);
    dialog.resize(500, 400);
    dialog.Exit();
  }
  // Moving to 120,60 with size 500 by 400 is saved as right 620 and bottom 460.
  EXPECT_EQ(RegText(frameKey, "Frame Rectangle"), "120,60,620,460");

  RegDelete(frameKey, "Window State");  // first start: maximised
  CMainDialog dialog;
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.WasMaximised());
  EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
  dialog.Exit();
}

namespace {

// Stands in for the desktop service: records every URL it is asked to open and returns answer,
// which tests flip to model a desktop that cannot open it.
class RecordingDialogs : public plat::ui::DialogService {
 public:
  bool OpenUrl(const QUrl& url) override {
    opened << url.toString();
    return answer;
  }
  QStringList opened;
  bool answer = true;
};

}  // namespace

// Help commands go through the installed DialogService; the first three produce two web URLs and a
// mailto link, while a failure shows a box naming the target and the reason.
TEST_F(MainDialogTest, OutsideTargetsOpenWithTheDesktopAndFailuresShowABox) {
  RecordingDialogs desktop;
  plat::ui::SetDialogs(&desktop);
  plat::ui::ScriptedMessageBoxes boxes;
  CMainDialog dialog;
  dialog.OnInitDialog();

  dialog.RunCommand(ID_ONLINE_FAQ);
  dialog.RunCommand(ID_GET_MORE_VOICES);
  dialog.RunCommand(ID_GET_SUPPORT);
  ASSERT_EQ(desktop.opened.size(), 3);
  EXPECT_TRUE(desktop.opened[0].endsWith("?LangID=1033&Version=1.12")) << desktop.opened[0].toStdString();
  EXPECT_TRUE(desktop.opened[1].endsWith("?Name=Parlanto&LangID=1033&Version=1.12"));
  EXPECT_TRUE(desktop.opened[2].startsWith("mailto:"));
  EXPECT_TRUE(boxes.calls.empty());

  // No help file beside this test program: a box saying what could not be opened and why, and
  // nothing is opened.
  dialog.RunCommand(ID_USER_MANUAL);
  // The manual is looked up in the program folder; with no file there the box gives the full path
  // and the system's reason, and the desktop service is not called.
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text.toStdString(), "Can not open " + plat::files::ProgramFolder() +
                                                   "/Parlanto.html: The system cannot find the file specified.");
  EXPECT_EQ(desktop.opened.size(), 3);

  // A desktop with no program for web pages.
  desktop.answer = false;
  // OpenUrl now returns false, so the same command shows a second box ending in the no-program
  // reason.
  dialog.RunCommand(ID_ONLINE_FAQ);
  ASSERT_EQ(boxes.calls.size(), 2u);
  EXPECT_TRUE(boxes.calls[1].text.startsWith("Can not open https://")) << boxes.calls[1].text.toStdString();
  EXPECT_TRUE(boxes.calls[1].text.endsWith("?LangID=1033&Version=1.12: No program on this desktop is set up to open it."))
      << boxes.calls[1].text.toStdString();

  // The updater is not installed here.
  EXPECT_FALSE(dialog.IsCommandEnabled(ID_MORVICK));
  // The sound recorder command is enabled exactly when SoundRecorderProgram finds a program, so
  // the check holds with or without one.
  EXPECT_EQ(dialog.IsCommandEnabled(ID_SOUND_RECORDER), !CMainDialog::SoundRecorderProgram().isEmpty());
  // Clears the global service before the local recorder goes out of scope.
  plat::ui::SetDialogs(nullptr);
  dialog.Exit();
}

// Only the first of several dropped files is loaded; a missing file loads nothing, and when
// askSaveChanges declines the drop is abandoned.
TEST_F(MainDialogTest, DroppedFileOpensOnlyTheFirstAndOnlyWhenItExists) {
  const std::string folder = testenv::MakeTempDir("drop");
  testenv::WriteFile(folder + "/one.txt", "one");
  testenv::WriteFile(folder + "/two.txt", "two");
  CMainDialog dialog;
  QStringList loaded;
  bool askAnswer = true;
  dialog.hooks().askSaveChanges = [&] { return askAnswer; };
  dialog.hooks().loadDocument = [&](const QString& path) {
    loaded << path;
    return true;
  };
  dialog.OnInitDialog();
  auto drop = [&](const QList<QUrl>& urls) { dialog.OnDropFiles(urls); };
  const QString one = QString::fromStdString(folder + "/one.txt");
  drop({QUrl::fromLocalFile(one), QUrl::fromLocalFile(QString::fromStdString(folder + "/two.txt"))});
  EXPECT_EQ(loaded, QStringList{one});
  drop({QUrl::fromLocalFile(QString::fromStdString(folder + "/missing.txt"))});
  askAnswer = false;
  drop({QUrl::fromLocalFile(one)});
  EXPECT_EQ(loaded.size(), 1);
  // Lets Exit proceed, since askAnswer is false and a refusal would keep the window open.
  dialog.hooks().askSaveChanges = [] { return true; };
  dialog.Exit();
}

// A stored FirstRun Path replaces the command line file and the value is deleted in every case; a
// path to a missing file loads nothing yet still skips the command line, and only with no value is
// openCommandLineFile tried once.
TEST_F(MainDialogTest, FirstRunPathIsOpenedOnceInsteadOfTheCommandLine) {
  const char* pathKey = "Software\\Halvorn\\Parlanto\\Path";
  const std::string folder = testenv::MakeTempDir("firstrun");
  const std::string welcome = testenv::WriteFile(folder + "/Welcome.txt", "hello");
  struct Case {
    std::string firstRun;
    QStringList loaded;
    int commandLineTries;
  };
  const Case cases[] = {
      {welcome, {QString::fromStdString(welcome)}, 0},
      {folder + "/gone.txt", {}, 0},  // the value still goes, the command line is not asked
      {"", {}, 1},
  };
  for (const Case& c : cases) {
    // An empty firstRun case means the value is absent, so it is deleted rather than written.
    if (c.firstRun.empty()) RegDelete(pathKey, "FirstRun Path");
    else RegSet(pathKey, "FirstRun Path", c.firstRun);
    CMainDialog dialog;
    QStringList loaded;
    int commandLineTries = 0;
    dialog.hooks().loadDocument = [&](const QString& path) {
      loaded << path;
      return true;
    };
    dialog.hooks().openCommandLineFile = [&] {
      ++commandLineTries;
      return false;
    };
    dialog.OnInitDialog({"/tmp/other.txt"});
    EXPECT_EQ(loaded, c.loaded) << c.firstRun;
    EXPECT_EQ(commandLineTries, c.commandLineTries) << c.firstRun;
    EXPECT_EQ(RegText(pathKey, "FirstRun Path"), "<none>");
    dialog.Exit();
  }
}
