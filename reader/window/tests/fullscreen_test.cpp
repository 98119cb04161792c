// Full-screen reading in the main window over the fake speech engines: the command, its ways out
// and the window coming back as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>

#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "findreplace.h"
#include "findreplacedialog.h"
#include "fullscreen.h"
#include "fullscreentitlebar.h"
#include "maindialog.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "statusbar.h"
#include "testenv.h"
#include "waitfor.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;
using plat::ui::ScriptedMessageBoxes;

// Four hundred numbered sentences, so the reading is still going when each way out of full screen
// is taken, and WordEnd can grow by more than twenty words.
QString LongText() {
  QString text;
  for (int i = 0; i < 400; ++i) text += QStringLiteral("Word%1 goes on. ").arg(i);
  return text;
}

// Each test gets fake audio, both fake speech engines, the stored settings, a started speech layer
// and a shown main window. The window's features are wired before OnInitDialog, in the same order
// InitInstance uses.
class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = &FakeDevice::Install();
    fake5::Install();
    fake4::Install();
    CSettings& s = ReaderSettings();
    s.Load(CSettings::kAllGroups);
    ASSERT_EQ(StartSpeech(s), 1);
    // Language 1033 gets the voice "Fake English" below, so the reading is spoken by the fake
    // engine. Hiding the cursor is on for ExpectFullScreen's CursorHiding check.
    s.defaultLanguage = 1033;
    s.showVoiceSettings = 0;
    s.hideCursor = 1;
    for (int i = 0; i < s.languageCount; ++i) {
      if (s.Language(i)->languageId == 1033) s.Language(i)->voiceName = "Fake English";
    }
    dialog_ = std::make_unique<CMainDialog>();
    features_ = std::make_unique<CFeatureWiring>(*dialog_, s);
    features_->Reading().SetTimerPeriods(50, 1);
    dialog_->OnInitDialog({});
    dialog_->show();
  }
  void TearDown() override {
    {
      // Exit may put up a message box; the scripted box answers No, so the teardown does not block
      // on a modal box.
      ScriptedMessageBoxes boxes({IDNO});
      dialog_->Exit();
    }
    features_.reset();
    dialog_.reset();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
    // The reading flags are globals. They are reset here so the next test does not begin as if
    // reading or scrolling.
    IsReading = false;
    AutoScroll = false;
  }

  CFullScreen& Screen() { return features_->FullScreen(); }
  CFullScreenTitleBar* Bar() { return Screen().TitleBar(); }
  bool RunUntil(const std::function<bool()>& cond, int ms = 10000) { return PlayOnUntil(*device_, cond, ms); }
  void StartReading(const QString& text) {
    dialog_->Editor()->setPlainText(text);
    features_->Reading().OnStart();
    // The test waits for a first word end as well as IsReading, so later key presses meet a
    // reading that is already under way.
    ASSERT_TRUE(RunUntil([&] { return IsReading && features_->Reading().WordEnd() > 0; }));
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Only a key press is sent, to the focused widget or else the reading copy; the shortcuts
    // under test act on the press alone.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog_->ReadingCopy();
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
  }
  // Full screen with its bar slid in and nothing of the frame left.
  void ExpectFullScreen() {
    EXPECT_TRUE(dialog_->FullScreenMode());
    EXPECT_TRUE(dialog_->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(dialog_->menuBar()->isHidden());
    EXPECT_TRUE(dialog_->ToolBar()->isHidden());
    EXPECT_TRUE(dialog_->StatusBar()->isHidden());
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_TRUE(Bar()->SlidingDown());
    EXPECT_TRUE(dialog_->ReadingCopy()->CursorHiding());
    EXPECT_TRUE(Screen().ScreenSaver().Wanted());
    EXPECT_TRUE(dialog_->IsCommandChecked(ID_FULL_SCREEN));
  }
  // Back in its frame, in the state it had.
  void ExpectWindowAsBefore(bool maximised, const QRect& geometry) {
    EXPECT_FALSE(dialog_->FullScreenMode());
    EXPECT_FALSE(dialog_->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(bool(dialog_->windowState() & Qt::WindowMaximized), maximised);
    EXPECT_EQ(dialog_->SizeState(), maximised ? SIZE_MAXIMIZED : SIZE_RESTORED);
    if (!maximised) {
      // The normal place and size are waited for rather than checked once, since they can settle
      // after the state has changed.
      EXPECT_TRUE(WaitFor([&] { return dialog_->geometry() == geometry; }));
    }
    EXPECT_FALSE(dialog_->menuBar()->isHidden());
    EXPECT_FALSE(dialog_->ToolBar()->isHidden());
    EXPECT_FALSE(dialog_->StatusBar()->isHidden());
    EXPECT_TRUE(Bar()->isHidden());
    EXPECT_FALSE(dialog_->ReadingCopy()->CursorHiding());
    EXPECT_FALSE(Screen().ScreenSaver().Wanted());
    EXPECT_FALSE(dialog_->IsCommandChecked(ID_FULL_SCREEN));
  }

  FakeDevice* device_ = nullptr;
  std::unique_ptr<CMainDialog> dialog_;
  std::unique_ptr<CFeatureWiring> features_;
};

// Every road out of full screen brings the window back as it was, normal with its place and size
// or maximised; only Stop and the end of reading end the reading.
TEST_F(FullScreenTest, EveryRoadOutRestoresTheEarlierState) {
  // Each road is tried from a normal window and from a maximised one: 7 roads times 2 states makes
  // 14 rounds in one window.
  enum Road { F11, Escape, Stop, EndOfReading, BarMaximize, BarDoubleClick, SysRestore };
  const struct {
    Road road;
    const char* name;
  } roads[] = {{F11, "F11"},
               {Escape, "Escape"},
               {Stop, "Stop"},
               {EndOfReading, "end of reading"},
               {BarMaximize, "the bar's Maximize"},
               {BarDoubleClick, "a double click on the bar"},
               {SysRestore, "the window's restore"}};
  const QRect normal(120, 90, 640, 420);
  for (bool maximised : {false, true}) {
    for (const auto& r : roads) {
      SCOPED_TRACE(std::string(r.name) + (maximised ? ", maximised" : ", normal"));
      // Roads such as F11 or Escape leave the reading running; it is stopped here so that
      // StartReading begins afresh.
      if (IsReading) features_->Reading().OnStop();
      dialog_->setWindowState(Qt::WindowNoState);
      // The geometry is set while the window is in no state, so a normal round has this place to
      // come back to; a maximised round is then maximised over it.
      dialog_->setGeometry(normal);
      if (maximised) dialog_->setWindowState(Qt::WindowMaximized);
      // The short text ends by itself for the end-of-reading road. Every other road needs the
      // reading still on when it is taken.
      StartReading(r.road == EndOfReading ? QStringLiteral("Short one.") : LongText());

      Key(Qt::Key_F11);
      ExpectFullScreen();
      // Full screen remembers SW_SHOWMAXIMIZED or SW_SHOWNORMAL as the state to come back to.
      EXPECT_EQ(Screen().SavedShowCommand(), maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
      // No document is loaded, so the bar shows the untitled title.
      EXPECT_EQ(Bar()->Text(), QStringLiteral("Untitled - Parlanto"));

      switch (r.road) {
        case F11: Key(Qt::Key_F11); break;
        case Escape: Key(Qt::Key_Escape); break;
        // F7 is the reading's Stop.
        case Stop: Key(Qt::Key_F7); break;
        case EndOfReading: ASSERT_TRUE(RunUntil([] { return !IsReading; })); break;
        case BarMaximize: Bar()->ClickButton(CFullScreenTitleBar::kMaximize); break;
        case BarDoubleClick: {
          QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(250, 10), QPointF(250, 10), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(Bar(), &click);
          break;
        }
        case SysRestore: dialog_->OnSysCommand(SC_RESTORE); break;
      }
      ExpectWindowAsBefore(maximised, normal);
      // Only Stop and the end of reading leave IsReading false; the five other roads keep the
      // reading on.
      EXPECT_EQ(IsReading, r.road != Stop && r.road != EndOfReading);
    }
  }
}

// The reading goes on through both switches, and its words keep coming while full screen.
TEST_F(FullScreenTest, ReadingGoesOnWhileSwitching) {
  StartReading(LongText());
  dialog_->RunCommand(ID_FULL_SCREEN);
  ASSERT_TRUE(dialog_->FullScreenMode());
  const int before = features_->Reading().WordEnd();
  // More than twenty further words show that the reading really advances in full screen, not only
  // that it is flagged on.
  ASSERT_TRUE(RunUntil([&] { return features_->Reading().WordEnd() > before + 20; }));
  EXPECT_TRUE(dialog_->ReadingCopy()->isVisible());
  dialog_->RunCommand(ID_FULL_SCREEN);
  ASSERT_FALSE(dialog_->FullScreenMode());
  EXPECT_TRUE(IsReading);
  const int later = features_->Reading().WordEnd();
  ASSERT_TRUE(RunUntil([&] { return features_->Reading().WordEnd() > later + 20; }));
  // After leaving full screen, the status bar is back and still says the reading goes on.
  EXPECT_EQ(dialog_->StatusText(), QStringLiteral("Reading..."));
}

// Minimised from full screen the bar goes away and the cursor shows; coming back is full screen
// again. Leaving full screen while minimised (the reading stops meanwhile) keeps the window down,
// and it comes back as it was before full screen.
TEST_F(FullScreenTest, MinimisedAndRestoredInFullScreen) {
  dialog_->setWindowState(Qt::WindowMaximized);
  StartReading(LongText());
  dialog_->RunCommand(ID_FULL_SCREEN);
  ASSERT_TRUE(dialog_->FullScreenMode());
  // The slide is finished first, so the Minimize click meets a bar that is fully in place.
  Bar()->FinishSlide();

  Bar()->ClickButton(CFullScreenTitleBar::kMinimize);
  EXPECT_EQ(dialog_->SizeState(), SIZE_MINIMIZED);
  EXPECT_TRUE(Bar()->HideAfterSlide());
  EXPECT_FALSE(dialog_->ReadingCopy()->CursorHiding());
  Bar()->FinishSlide();
  EXPECT_TRUE(Bar()->isHidden());

  // Toggling the minimised window brings back full screen, not the maximised frame beneath it.
  dialog_->OnToggleMainWindow();
  ExpectFullScreen();
  EXPECT_NE(dialog_->SizeState(), SIZE_MINIMIZED);

  dialog_->OnSysCommand(SC_MINIMIZE);
  // Stopping while minimised leaves full screen, yet the window stays minimised and no longer asks
  // to keep the screen saver off.
  features_->Reading().OnStop();
  EXPECT_FALSE(dialog_->FullScreenMode());
  EXPECT_TRUE(dialog_->windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(Screen().ScreenSaver().Wanted());
  dialog_->OnToggleMainWindow();
  EXPECT_FALSE(dialog_->FullScreenMode());
  // The next toggle returns the window to the maximised state it had before full screen.
  EXPECT_TRUE(dialog_->windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(dialog_->windowState() & (Qt::WindowFullScreen | Qt::WindowMinimized));
}

// With "Hide Cursor" on, the reading's tick hides an idle cursor over the copy in full screen;
// with it off the cursor stays.
TEST_F(FullScreenTest, IdleCursorIsHiddenOnlyWhenWanted) {
  // A clock the test moves by hand, so idleness needs no real wait.
  auto now = std::chrono::steady_clock::now();
  dialog_->ReadingCopy()->SetClock([&] { return now; });
  for (int hide : {1, 0}) {
    SCOPED_TRACE(hide);
    ReaderSettings().hideCursor = hide;
    StartReading(LongText());
    dialog_->RunCommand(ID_FULL_SCREEN);
    // Seven seconds pass on that clock with no mouse movement over the copy.
    now += std::chrono::seconds(7);
    // With hiding off the test waits only half a second, since nothing should happen; the check
    // after it tells the two cases apart.
    RunUntil([&] { return dialog_->ReadingCopy()->CursorHidden(); }, hide ? 10000 : 500);
    EXPECT_EQ(dialog_->ReadingCopy()->CursorHidden(), hide == 1);
    // Leaving full screen shows the cursor again in either case.
    dialog_->RunCommand(ID_FULL_SCREEN);
    EXPECT_FALSE(dialog_->ReadingCopy()->CursorHidden());
    features_->Reading().OnStop();
  }
}

// Full screen is for reading: the command waits for it, while find and replace wait for the
// reading to end.
TEST_F(FullScreenTest, CommandsFollowTheReading) {
  // With no reading, the full-screen command is off while find and replace are on. Starting the
  // reading below swaps both.
  EXPECT_FALSE(dialog_->IsCommandEnabled(ID_FULL_SCREEN));
  for (int id : {ID_FIND, ID_FIND_NEXT, ID_REPLACE}) EXPECT_TRUE(dialog_->IsCommandEnabled(id)) << id;
  dialog_->Editor()->setFocus();
  // Ctrl+F from the editor opens the find dialog in find-only mode.
  Key(Qt::Key_F, Qt::ControlModifier);
  CFindReplace& find = features_->Find();
  ASSERT_NE(find.Dialog(), nullptr);
  EXPECT_TRUE(find.Dialog()->IsFindOnly());
  find.Dialog()->FindEdit()->setText("goes");

  StartReading(LongText());
  EXPECT_TRUE(dialog_->IsCommandEnabled(ID_FULL_SCREEN));
  for (int id : {ID_FIND, ID_FIND_NEXT, ID_REPLACE}) EXPECT_FALSE(dialog_->IsCommandEnabled(id)) << id;
  // The open find dialog's Find Next follows the reading too, and comes back once the reading
  // stops.
  EXPECT_FALSE(find.Dialog()->FindNextButton()->isEnabled());
  features_->Reading().OnStop();
  EXPECT_TRUE(find.Dialog()->FindNextButton()->isEnabled());
}

}  // namespace
