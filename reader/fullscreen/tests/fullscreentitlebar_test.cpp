// The sliding title bar of full-screen reading, driven by a fake mouse position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "commandwindow.h"
#include "fullscreentitlebar.h"
#include "waitfor.h"

namespace {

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
