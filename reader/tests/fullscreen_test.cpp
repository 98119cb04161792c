// Full-screen reading in the main window over the fake speech engines, and the sliding title bar
// driven by a fake mouse position.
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
#include "findreplace.h"
#include "findreplacedialog.h"
#include "fullscreen.h"
#include "fullscreentitlebar.h"
#include "maindialog.h"
#include "messagebox.h"
#include "featurewiring.h"
#include "readingcontrol.h"
#include "readersettings.h"
#include "readerrichedit.h"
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

QString LongText() {
  QString text;
  for (int i = 0; i < 400; ++i) text += QStringLiteral("Word%1 goes on. ").arg(i);
  return text;
}

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = &FakeDevice::Install();
    fake5::Install();
    fake4::Install();
    CSettings& s = ReaderSettings();
    s.Load(CSettings::kAllGroups);
    ASSERT_EQ(StartSpeech(s), 1);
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
      ScriptedMessageBoxes boxes({IDNO});
      dialog_->Exit();
    }
    features_.reset();
    dialog_.reset();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
    IsReading = false;
    AutoScroll = false;
  }

  CFullScreen& Screen() { return features_->FullScreen(); }
  CFullScreenTitleBar* Bar() { return Screen().TitleBar(); }
  bool RunUntil(const std::function<bool()>& cond, int ms = 10000) { return PlayOnUntil(*device_, cond, ms); }
  void StartReading(const QString& text) {
    dialog_->Editor()->setPlainText(text);
    features_->Reading().OnStart();
    ASSERT_TRUE(RunUntil([&] { return IsReading && features_->Reading().WordEnd() > 0; }));
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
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
      if (IsReading) features_->Reading().OnStop();
      dialog_->setWindowState(Qt::WindowNoState);
      dialog_->setGeometry(normal);
      if (maximised) dialog_->setWindowState(Qt::WindowMaximized);
      StartReading(r.road == EndOfReading ? QStringLiteral("Short one.") : LongText());

      Key(Qt::Key_F11);
      ExpectFullScreen();
      EXPECT_EQ(Screen().SavedShowCommand(), maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
      EXPECT_EQ(Bar()->Text(), QStringLiteral("Untitled - Parlanto"));

      switch (r.road) {
        case F11: Key(Qt::Key_F11); break;
        case Escape: Key(Qt::Key_Escape); break;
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
  ASSERT_TRUE(RunUntil([&] { return features_->Reading().WordEnd() > before + 20; }));
  EXPECT_TRUE(dialog_->ReadingCopy()->isVisible());
  dialog_->RunCommand(ID_FULL_SCREEN);
  ASSERT_FALSE(dialog_->FullScreenMode());
  EXPECT_TRUE(IsReading);
  const int later = features_->Reading().WordEnd();
  ASSERT_TRUE(RunUntil([&] { return features_->Reading().WordEnd() > later + 20; }));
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
  Bar()->FinishSlide();

  Bar()->ClickButton(CFullScreenTitleBar::kMinimize);
  EXPECT_EQ(dialog_->SizeState(), SIZE_MINIMIZED);
  EXPECT_TRUE(Bar()->HideAfterSlide());
  EXPECT_FALSE(dialog_->ReadingCopy()->CursorHiding());
  Bar()->FinishSlide();
  EXPECT_TRUE(Bar()->isHidden());

  dialog_->OnToggleMainWindow();
  ExpectFullScreen();
  EXPECT_NE(dialog_->SizeState(), SIZE_MINIMIZED);

  dialog_->OnSysCommand(SC_MINIMIZE);
  features_->Reading().OnStop();
  EXPECT_FALSE(dialog_->FullScreenMode());
  EXPECT_TRUE(dialog_->windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(Screen().ScreenSaver().Wanted());
  dialog_->OnToggleMainWindow();
  EXPECT_FALSE(dialog_->FullScreenMode());
  EXPECT_TRUE(dialog_->windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(dialog_->windowState() & (Qt::WindowFullScreen | Qt::WindowMinimized));
}

// With "Hide Cursor" on, the reading's tick hides an idle cursor over the copy in full screen;
// with it off the cursor stays.
TEST_F(FullScreenTest, IdleCursorIsHiddenOnlyWhenWanted) {
  auto now = std::chrono::steady_clock::now();
  dialog_->ReadingCopy()->SetClock([&] { return now; });
  for (int hide : {1, 0}) {
    SCOPED_TRACE(hide);
    ReaderSettings().hideCursor = hide;
    StartReading(LongText());
    dialog_->RunCommand(ID_FULL_SCREEN);
    now += std::chrono::seconds(7);
    RunUntil([&] { return dialog_->ReadingCopy()->CursorHidden(); }, hide ? 10000 : 500);
    EXPECT_EQ(dialog_->ReadingCopy()->CursorHidden(), hide == 1);
    dialog_->RunCommand(ID_FULL_SCREEN);
    EXPECT_FALSE(dialog_->ReadingCopy()->CursorHidden());
    features_->Reading().OnStop();
  }
}

// Full screen is for reading: the command waits for it, while find and replace wait for the
// reading to end.
TEST_F(FullScreenTest, CommandsFollowTheReading) {
  EXPECT_FALSE(dialog_->IsCommandEnabled(ID_FULL_SCREEN));
  for (int id : {ID_FIND, ID_FIND_NEXT, ID_REPLACE}) EXPECT_TRUE(dialog_->IsCommandEnabled(id)) << id;
  dialog_->Editor()->setFocus();
  Key(Qt::Key_F, Qt::ControlModifier);
  CFindReplace& find = features_->Find();
  ASSERT_NE(find.Dialog(), nullptr);
  EXPECT_TRUE(find.Dialog()->IsFindOnly());
  find.Dialog()->FindEdit()->setText("goes");

  StartReading(LongText());
  EXPECT_TRUE(dialog_->IsCommandEnabled(ID_FULL_SCREEN));
  for (int id : {ID_FIND, ID_FIND_NEXT, ID_REPLACE}) EXPECT_FALSE(dialog_->IsCommandEnabled(id)) << id;
  EXPECT_FALSE(find.Dialog()->FindNextButton()->isEnabled());
  features_->Reading().OnStop();
  EXPECT_TRUE(find.Dialog()->FindNextButton()->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// The title bar alone, on a 1000 x 600 window, with the mouse where the test puts it.

class TitleBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(1000, 600);
    window_.show();
    bar_ = new CFullScreenTitleBar(&window_, [this](int command) { commands_.push_back(command); });
    bar_->SetCursorSource([this] { return window_.mapToGlobal(mouse_); });
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) bar_->OnAutoHideCheck();
  }
  void MoveOverBar() {
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 19), QPointF(250, 19), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar_, &move);
  }

  QWidget window_;
  CFullScreenTitleBar* bar_ = nullptr;
  QPoint mouse_{500, 300};
  std::vector<int> commands_;
};

TEST_F(TitleBarTest, SlidesInOnTheMouseAndOutAfterASecondAway) {
  // Created slid out, one row on screen, centred.
  EXPECT_TRUE(bar_->isVisible());
  EXPECT_EQ(bar_->geometry(), QRect(250, -19, 500, 20));
  EXPECT_TRUE(bar_->AutoHide());
  EXPECT_TRUE(bar_->AutoHideCheckRunning());

  bar_->Show(true, true);
  EXPECT_TRUE(bar_->Sliding());
  bar_->FinishSlide();
  EXPECT_EQ(bar_->Top(), 0);

  // Nine checks away keep it; the tenth slides it out, and it stays shown.
  Ticks(9);
  EXPECT_FALSE(bar_->Sliding());
  Ticks(1);
  EXPECT_FALSE(bar_->SlidingDown());
  bar_->FinishSlide();
  EXPECT_EQ(bar_->Top(), -19);
  EXPECT_TRUE(bar_->isVisible());

  // Touching its row slides it in; the mouse on it restarts the count.
  MoveOverBar();
  EXPECT_TRUE(bar_->SlidingDown());
  bar_->FinishSlide();
  EXPECT_EQ(bar_->Top(), 0);
  Ticks(5);
  mouse_ = QPoint(400, 10);
  Ticks(1);
  EXPECT_EQ(bar_->OutsideTicks(), 0);
  mouse_ = QPoint(500, 300);
  Ticks(9);
  EXPECT_EQ(bar_->Top(), 0);
  EXPECT_FALSE(bar_->Sliding());

  // Leaving full screen: it slides out and hides, and the mouse cannot call it back meanwhile.
  bar_->Show(false, true);
  EXPECT_TRUE(bar_->HideAfterSlide());
  MoveOverBar();
  EXPECT_FALSE(bar_->SlidingDown());
  bar_->FinishSlide();
  EXPECT_TRUE(bar_->isHidden());
  EXPECT_FALSE(bar_->HideAfterSlide());

  // The next full screen slides it in again.
  bar_->Show(true, true);
  EXPECT_TRUE(bar_->isVisible());
  bar_->FinishSlide();
  EXPECT_EQ(bar_->Top(), 0);
}

TEST_F(TitleBarTest, PinnedItStaysUnpinnedItGoes) {
  bar_->Show(true, true);
  bar_->FinishSlide();
  bar_->ClickButton(CFullScreenTitleBar::kPin);
  EXPECT_FALSE(bar_->AutoHide());
  EXPECT_FALSE(bar_->AutoHideCheckRunning());
  EXPECT_EQ(bar_->Top(), 0);

  bar_->ClickButton(CFullScreenTitleBar::kPin);
  EXPECT_TRUE(bar_->AutoHide());
  EXPECT_TRUE(bar_->AutoHideCheckRunning());
  EXPECT_EQ(bar_->Top(), 0);
  Ticks(10);
  bar_->FinishSlide();
  EXPECT_EQ(bar_->Top(), -19);
}

// The real timers: unpinned and away from the mouse, the bar comes in and goes out by itself.
TEST_F(TitleBarTest, TimersSlideItInAndOut) {
  bar_->Show(true, true);
  ASSERT_TRUE(WaitFor([&] { return bar_->Top() == 0 && !bar_->Sliding(); }, 20000));
  ASSERT_TRUE(WaitFor([&] { return bar_->Top() == -19 && !bar_->Sliding(); }, 20000));
  EXPECT_TRUE(bar_->isVisible());
}

TEST_F(TitleBarTest, ButtonsAndTitle) {
  const struct {
    int button;
    int command;
  } cases[] = {{CFullScreenTitleBar::kClose, SC_CLOSE},
               {CFullScreenTitleBar::kMaximize, SC_RESTORE},
               {CFullScreenTitleBar::kMinimize, SC_MINIMIZE}};
  for (const auto& c : cases) {
    commands_.clear();
    QWidget* button = bar_->Button(c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(16, 14));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 7), button->mapToGlobal(QPointF(8, 7)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(8, 7), button->mapToGlobal(QPointF(8, 7)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(commands_, std::vector<int>{c.command}) << c.button;
  }
  // A double click on a button is two clicks on it; only one on the bar itself leaves full screen.
  const struct {
    int button;
    std::vector<int> commands;
  } doubles[] = {{CFullScreenTitleBar::kPin, {}},
                 {CFullScreenTitleBar::kMinimize, {SC_MINIMIZE, SC_MINIMIZE}},
                 {CFullScreenTitleBar::kClose, {SC_CLOSE, SC_CLOSE}},
                 {0, {SC_RESTORE}}};
  for (const auto& d : doubles) {
    commands_.clear();
    QWidget* target = d.button ? bar_->Button(d.button) : bar_;
    const QPointF at = d.button ? QPointF(8, 7) : QPointF(250, 10);
    const bool autoHide = bar_->AutoHide();
    for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                        std::pair{QEvent::MouseButtonRelease, Qt::NoButton},
                                        std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                        std::pair{QEvent::MouseButtonDblClick, Qt::LeftButton},
                                        std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
      QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(target, &e);
    }
    EXPECT_EQ(commands_, d.commands) << d.button;
    EXPECT_EQ(bar_->AutoHide(), autoHide) << d.button;  // Pin toggled twice
  }
  // A title longer than 255 characters is cut in the bar.
  bar_->SetText(QString(300, QChar('x')));
  EXPECT_EQ(bar_->Text().size(), 255);
  // It stays centred when the window changes its width.
  window_.resize(1400, 600);
  EXPECT_TRUE(WaitFor([&] { return bar_->x() == 450; }));
  // The trapezoid: the top corners are the bar's, the bottom ones are cut away.
  EXPECT_TRUE(bar_->mask().contains(QPoint(1, 0)));
  EXPECT_FALSE(bar_->mask().contains(QPoint(1, 18)));
  EXPECT_TRUE(bar_->mask().contains(QPoint(250, 19)));
  // The gradient's two ends.
  EXPECT_EQ(CFullScreenTitleBar::GradientColour(0), QColor(0, 128, 192));
  EXPECT_EQ(CFullScreenTitleBar::GradientColour(499), QColor(0, 0, 191));
}

}  // namespace
