#pragma once
// The thin title bar of full-screen reading: 500 x 20 pixels, centred at the top of the window,
// shaped as a trapezoid, with the document's title and four buttons (Pin, Minimize, Maximize,
// Close). Slid out, one row of it stays on screen; the mouse touching that row slides it in, and
// one second with the mouse elsewhere slides it out again unless it is pinned.
//
// It is a child of the full-screen window (a separate window cannot be placed on every desktop),
// moved by an animation of its top edge, one pixel per 20 ms.
#include <QTimer>
#include <QWidget>
#include <functional>

class QPropertyAnimation;

class CFullScreenTitleBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int top READ Top WRITE SetTop)

 public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 20;
  static constexpr int kOutTop = -19;  // slid out: the last row stays on screen
  static constexpr int kStepMs = 20;   // one pixel of the slide
  static constexpr int kCheckMs = 100;  // the auto-hide check
  static constexpr int kOutsideChecks = 10;
  static constexpr int kMaxText = 255;
  enum ButtonId { kClose = 10, kMaximize = 20, kMinimize = 30, kPin = 40 };

  // Receives the window's system commands the buttons stand for (close, restore, minimise).
  using SysCommand = std::function<void(int command)>;
  // Where the mouse is, in global coordinates (tests replace it).
  using CursorSource = std::function<QPoint()>;

  // Created slid out and shown; it starts sliding in at once and its auto-hide check runs.
  CFullScreenTitleBar(QWidget* window, SysCommand sysCommand);
  ~CFullScreenTitleBar() override;

  // The title, cut to 255 characters.
  void SetText(const QString& text);
  QString Text() const { return m_text; }

  // show: slide in (showing the bar); otherwise slide out. animate: the slide is a new request
  // (slide out then hides the bar); without it the slide under way just goes on.
  void Show(bool show, bool animate);
  // Out of view and hidden at once: the window is back in its frame.
  void HideNow();

  int Top() const { return y(); }
  void SetTop(int top);
  bool SlidingDown() const { return m_slidingDown; }
  bool AutoHide() const { return m_autoHide; }
  bool HideAfterSlide() const { return m_hideAfterSlide; }
  int OutsideTicks() const { return m_outsideTicks; }
  bool Sliding() const;
  bool AutoHideCheckRunning() const { return m_check.isActive(); }

  // The auto-hide check (its timer calls it every 100 ms).
  void OnAutoHideCheck();
  // Takes the slide under way to its end at once.
  void FinishSlide();
  void SetCursorSource(CursorSource source) { m_cursor = std::move(source); }
  // What a click on a button does.
  void ClickButton(int id);
  QWidget* Button(int id) const;

  // The bar's outline and its background colour at a column.
  static QPolygon Outline();
  static QColor GradientColour(int x);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class BarButton;

  void StartSlide();
  void OnSlideEnded();
  void PlaceCentred();

  SysCommand m_sysCommand;
  CursorSource m_cursor;
  QPropertyAnimation* m_slide = nullptr;
  QTimer m_check;
  QString m_text;
  bool m_slidingDown = true;
  bool m_autoHide = true;
  bool m_hideAfterSlide = false;
  int m_outsideTicks = 0;
  BarButton* m_buttons[4] = {};
};
