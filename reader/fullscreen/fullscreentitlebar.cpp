/*
 * Draws and animates the full-screen title bar as a child widget of the window. A
 * QPropertyAnimation on the top property moves it between 0 and -19; a 100 ms timer counts checks
 * with the cursor outside and slides it out at the tenth, while mouse moves over it slide it in.
 * Show and HideNow are its outside controls, and button clicks go through ClickButton, which sends
 * system commands or toggles pinning.
 */
#include "fullscreentitlebar.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include "commandwindow.h"

namespace {

// The face the bar was drawn for; a desktop without it gets its own font at the same size.
QFont BarFont() {
  QFont font = QFontDatabase::hasFamily(QStringLiteral("Tohoma")) ? QFont(QStringLiteral("Tohoma"))
                                                                   : QApplication::font();
  font.setPointSize(10);
  return font;
}

}  // namespace

// One of the bar's four 16 x 14 buttons, drawn here.
class CFullScreenTitleBar::BarButton : public QWidget {
 public:
  BarButton(CFullScreenTitleBar* bar, int id, const QString& name, int x) : QWidget(bar), m_bar(bar), m_id(id) {
    setObjectName(name);
    setAccessibleName(name);
    setGeometry(x, 3, 16, 14);
    setCursor(Qt::ArrowCursor);
  }
  int Id() const { return m_id; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(212, 208, 200));
    p.setPen(Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(64, 64, 64));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(QPen(Qt::black, 1));
    switch (m_id) {
      case kClose:
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(4, 3, 11, 10);
        p.drawLine(11, 3, 4, 10);
        break;
      case kMaximize:
        p.drawRect(3, 2, 9, 8);
        p.drawLine(3, 3, 12, 3);
        break;
      case kMinimize:
        p.fillRect(4, 9, 7, 2, Qt::black);
        break;
      case kPin:
        // The glyph reads AutoHide from the bar, so ClickButton repaints this button after
        // toggling.
        if (m_bar->AutoHide()) {
          // Lying on its side: the bar goes away by itself.
          p.drawRect(7, 4, 5, 5);
          p.drawLine(6, 3, 6, 10);
          p.drawLine(2, 6, 6, 6);
          p.drawLine(12, 6, 12, 6);
        } else {
          // Pushed in: the bar stays.
          p.drawRect(5, 2, 5, 5);
          p.drawLine(4, 7, 11, 7);
          p.drawLine(7, 8, 7, 12);
        }
        break;
      default:
        break;
    }
  }
  // The second click of a double click is a click on the button, which its release makes; it
  // must not reach the bar, where a double click leaves full screen.
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the button, after dragging off it, sends nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_bar->ClickButton(m_id);
  }

 private:
  CFullScreenTitleBar* m_bar;
  int m_id;
};

CFullScreenTitleBar::CFullScreenTitleBar(QWidget* window, SysCommand sysCommand)
    : QWidget(window), m_sysCommand(std::move(sysCommand)) {
  setObjectName("fullScreenTitleBar");
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
  setFont(BarFont());
  resize(kWidth, kHeight);
  // The left edge runs from (0,0) to (10,20), so at row 18 it is at x 9 and QPoint(1, 18) falls
  // outside the mask while the top row is full width.
  setMask(QRegion(Outline()));
  m_buttons[0] = new BarButton(this, kClose, QStringLiteral("Close"), 464);
  m_buttons[1] = new BarButton(this, kMaximize, QStringLiteral("Maximize"), 447);
  m_buttons[2] = new BarButton(this, kMinimize, QStringLiteral("Minimize"), 430);
  m_buttons[3] = new BarButton(this, kPin, QStringLiteral("Pin"), 20);

  m_slide = new QPropertyAnimation(this, "top", this);
  connect(m_slide, &QPropertyAnimation::finished, this, &CFullScreenTitleBar::OnSlideEnded);
  m_check.setInterval(kCheckMs);
  connect(&m_check, &QTimer::timeout, this, &CFullScreenTitleBar::OnAutoHideCheck);

  // The filter recentres the bar whenever the window is resized.
  window->installEventFilter(this);
  PlaceCentred();
  // Starting at -19 with m_slidingDown true, StartSlide runs 19 pixels × 20 ms = 380 ms down to 0.
  SetTop(kOutTop);
  show();
  raise();
  StartSlide();
  if (m_autoHide) m_check.start();
}

CFullScreenTitleBar::~CFullScreenTitleBar() {
  if (parentWidget()) parentWidget()->removeEventFilter(this);
}

QPolygon CFullScreenTitleBar::Outline() {
  return QPolygon({QPoint(0, 0), QPoint(10, kHeight), QPoint(kWidth - 10, kHeight), QPoint(kWidth, 0)});
}

QColor CFullScreenTitleBar::GradientColour(int x) {
  // Green falls from 128 at x 0 to 0 at x 499; after integer division the two blue terms sum to
  // 192 at x 0, 96 + 96 = 192 at x 250 and 0 + 191 = 191 at x 499.
  return QColor(0, (64000 - 128 * x) / 500, (96000 - 192 * x) / 500 + (192 * x) / 500);
}

void CFullScreenTitleBar::SetText(const QString& text) {
  m_text = text.left(kMaxText);
  update();
}

void CFullScreenTitleBar::SetTop(int top) { move(x(), top); }

void CFullScreenTitleBar::PlaceCentred() {
  // Centred on the parent's width: 1000 gives x 250, 1400 gives 450; y is kept so a slide under
  // way is not disturbed.
  if (parentWidget()) move(parentWidget()->width() / 2 - kWidth / 2, y());
}

bool CFullScreenTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) PlaceCentred();
  return false;
}

bool CFullScreenTitleBar::Sliding() const { return m_slide->state() == QAbstractAnimation::Running; }

void CFullScreenTitleBar::StartSlide() {
  const int target = m_slidingDown ? 0 : kOutTop;
  // A slide already heading to the same target is left running rather than restarted from the
  // current point.
  if (Sliding() && m_slide->endValue().toInt() == target) return;
  m_slide->stop();
  // At the target no animation runs, so finished would never fire; OnSlideEnded is called directly
  // so a pending hide still happens.
  if (y() == target) {
    OnSlideEnded();
    return;
  }
  m_slide->setStartValue(y());
  m_slide->setEndValue(target);
  m_slide->setDuration(qAbs(target - y()) * kStepMs);
  m_slide->start();
}

void CFullScreenTitleBar::OnSlideEnded() {
  if (!m_hideAfterSlide) return;
  m_hideAfterSlide = false;
  m_check.stop();
  hide();
}

void CFullScreenTitleBar::FinishSlide() {
  // Jumping to the full duration ends the animation, which emits finished and so runs
  // OnSlideEnded.
  if (Sliding()) m_slide->setCurrentTime(m_slide->duration());
}

void CFullScreenTitleBar::Show(bool show, bool animate) {
  m_outsideTicks = 0;
  if (show) {
    // Without animate the direction is left as it is, so the slide under way continues from the
    // current position.
    if (animate) {
      m_hideAfterSlide = false;
      m_slidingDown = true;
    }
    setVisible(true);
    raise();
  } else if (animate) {
    m_hideAfterSlide = true;
    m_slidingDown = false;
  }
  // A new request slides from where the bar is now.
  m_slide->stop();
  StartSlide();
  if (m_autoHide && isVisible()) m_check.start();
  else m_check.stop();
}

void CFullScreenTitleBar::HideNow() {
  m_slide->stop();
  m_check.stop();
  m_hideAfterSlide = false;
  // Resetting every flag and the top leaves the bar as it was created, so the next Show(true,
  // true) slides in from -19.
  m_slidingDown = false;
  m_outsideTicks = 0;
  SetTop(kOutTop);
  hide();
}

void CFullScreenTitleBar::OnAutoHideCheck() {
  const QPoint cursor = m_cursor ? m_cursor() : QCursor::pos();
  if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(cursor)) {
    m_outsideTicks = 0;
    return;
  }
  // Equality fires the slide once, at the tenth check, one second after the cursor left; later
  // checks only keep counting until the cursor comes back or Show resets the count.
  if (++m_outsideTicks == kOutsideChecks) {
    m_slidingDown = false;
    StartSlide();
  }
}

void CFullScreenTitleBar::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // Mouse tracking delivers moves without a button; while a hide is pending they are ignored, so
  // the bar cannot be called back as it leaves.
  if (m_hideAfterSlide) return;
  m_slidingDown = true;
  StartSlide();
}

void CFullScreenTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ClickButton(kMaximize);
}

void CFullScreenTitleBar::ClickButton(int id) {
  switch (id) {
    case kPin: {
      const bool wasAutoHide = m_autoHide;
      m_autoHide = !m_autoHide;
      // Pinning shows the bar and stops the check; unpinning starts the check again.
      Show(wasAutoHide, false);
      m_buttons[3]->update();
      return;
    }
    case kClose:
      if (m_sysCommand) m_sysCommand(SC_CLOSE);
      return;
    case kMaximize:
      if (m_sysCommand) m_sysCommand(SC_RESTORE);
      return;
    case kMinimize:
      if (m_sysCommand) m_sysCommand(SC_MINIMIZE);
      return;
    default:
      return;
  }
}

QWidget* CFullScreenTitleBar::Button(int id) const {
  for (BarButton* b : m_buttons) {
    if (b && b->Id() == id) return b;
  }
  return nullptr;
}

void CFullScreenTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int x = 0; x < kWidth; ++x) p.fillRect(x, 0, 1, kHeight, GradientColour(x));
  p.setPen(QPen(Qt::white, 2));
  p.drawPolygon(Outline());
  p.setPen(QPen(QColor(100, 100, 100), 2));
  p.drawLine(11, 19, 489, 19);
  p.setFont(font());
  p.setPen(Qt::white);
  // The text box spans x 37 to 428, between the Pin button ending at 36 and Minimize starting at
  // 430.
  p.drawText(QRect(QPoint(37, 2), QPoint(428, 17)), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
