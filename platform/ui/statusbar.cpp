/*
 * A status bar widget whose panes are placed from right edges that its owner gives. SetIndicators
 * makes empty panes by id, and SetParts then gives each pane its edge. ItemRect turns those edges
 * into rectangles, and painting, tooltip lookup and TextRect all share them. The setters store a
 * pane's text, icon, tip or border style and schedule a repaint. A size grip sits in the
 * bottom-right corner; it is placed on each resize, and its width is kept clear by panes that run
 * to the end. SetIndicators drops all edges, so SetParts has to follow it.
 */
#include "statusbar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace plat::ui {

namespace {
constexpr int kGap = 2;  // space between panes
}

// The grip is a child widget, so the bar's Qt parenthood owns and deletes it.
PaneStatusBar::PaneStatusBar(QWidget* parent) : QWidget(parent), m_grip(new QSizeGrip(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumHeight(20);
}

QSize PaneStatusBar::sizeHint() const {
  return QSize(200, qMax(minimumHeight(), fontMetrics().height() + 6));
}

// Each new pane has no edge and so no room until SetParts is called again.
void PaneStatusBar::SetIndicators(const std::vector<int>& ids) {
  m_panes.clear();
  for (int id : ids) {
    Pane p;
    p.id = id;
    m_panes.push_back(p);
  }
  update();
}

int PaneStatusBar::CommandToIndex(int id) const {
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].id == id) return static_cast<int>(i);
  return -1;
}

// Edges past the pane count are ignored. Panes past the edge list get no edge. With three panes
// and edges {100, -1}, pane 0 ends at 100, pane 1 runs to the end and pane 2 is empty.
void PaneStatusBar::SetParts(const std::vector<int>& rightEdges) {
  for (size_t i = 0; i < m_panes.size(); ++i) {
    m_panes[i].hasEdge = i < rightEdges.size();
    m_panes[i].right = m_panes[i].hasEdge ? rightEdges[i] : 0;
  }
  update();
}

QRect PaneStatusBar::ItemRect(int index) const {
  if (index < 0 || index >= PaneCount() || !m_panes[index].hasEdge) return QRect();
  const int gripWidth = m_grip->isVisible() ? m_grip->sizeHint().width() : 0;
  int left = 0;
  // A pane's left is the previous pane's right plus kGap. If any earlier pane has no edge, this
  // one gets no rectangle either.
  for (int i = 0; i < index; ++i) {
    if (!m_panes[i].hasEdge) return QRect();
    // Example: edges {100, 250} in a bar 400 wide give pane 1 a left of 102 and a right of 250.
    left = m_panes[i].right < 0 ? width() - gripWidth : m_panes[i].right + kGap;
  }
  int right = m_panes[index].right < 0 ? width() - gripWidth : m_panes[index].right;
  // Clamping cuts a pane whose edge lies past the bar's present width.
  right = qMin(right, width());
  if (right <= left) return QRect();
  // QRect's corner points are inclusive, so the last column is right - 1. The top starts 2 px
  // down.
  return QRect(QPoint(left, 2), QPoint(right - 1, height() - 1));
}

void PaneStatusBar::SetPaneText(int index, const QString& text) {
  if (index < 0 || index >= PaneCount()) return;
  m_panes[index].text = text;
  update();
}

QString PaneStatusBar::PaneText(int index) const {
  return index >= 0 && index < PaneCount() ? m_panes[index].text : QString();
}

void PaneStatusBar::SetPaneIcon(int index, const QIcon& icon) {
  if (index < 0 || index >= PaneCount()) return;
  m_panes[index].icon = icon;
  update();
}

// No repaint is needed because the tip is never drawn.
void PaneStatusBar::SetPaneTooltip(int index, const QString& tip) {
  if (index >= 0 && index < PaneCount()) m_panes[index].tip = tip;
}

void PaneStatusBar::SetPaneBorderless(int index, bool borderless) {
  if (index < 0 || index >= PaneCount()) return;
  m_panes[index].borderless = borderless;
  update();
}

void PaneStatusBar::resizeEvent(QResizeEvent* event) {
  const QSize g = m_grip->sizeHint();
  m_grip->setGeometry(width() - g.width(), height() - g.height(), g.width(), g.height());
  QWidget::resizeEvent(event);
}

bool PaneStatusBar::event(QEvent* event) {
  // The first pane under the pointer that has a tip shows it. Passing its rectangle hides the tip
  // once the pointer leaves the pane. Returning true in every case keeps QWidget from showing the
  // bar's own toolTip().
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (int i = 0; i < PaneCount(); ++i) {
      const QString tip = PaneToolTip(i);
      if (ItemRect(i).contains(help->pos()) && !tip.isEmpty()) {
        QToolTip::showText(help->globalPos(), tip, this, ItemRect(i));
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

QRect PaneStatusBar::TextRect(int index) const {
  // The insets are 3 px on each side and 1 px top and bottom. An icon takes min(16, height) plus 4
  // px. For an 18 px high pane, the text starts 3 + 16 + 4 = 23 px in.
  QRect inner = ItemRect(index).adjusted(3, 1, -3, -1);
  if (!m_panes[index].icon.isNull()) inner.setLeft(inner.left() + qMin(16, inner.height()) + 4);
  return inner;
}

QString PaneStatusBar::PaneToolTip(int index) const {
  if (index < 0 || index >= PaneCount()) return QString();
  const Pane& pane = m_panes[index];
  // A text cut short shows whole under the pane's own tip.
  if (ItemRect(index).isEmpty() || fontMetrics().horizontalAdvance(pane.text) <= TextRect(index).width()) return pane.tip;
  // The text is shown whole only when it overflows its TextRect. It is appended on a new line
  // after the tip, or stands alone when there is no tip.
  return pane.tip.isEmpty() ? pane.text : pane.tip + QLatin1Char('\n') + pane.text;
}

void PaneStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  for (int i = 0; i < PaneCount(); ++i) {
    const QRect r = ItemRect(i);
    if (r.isEmpty()) continue;
    const Pane& pane = m_panes[i];
    // The sunken look comes from a Mid top and left over a Light bottom and right.
    if (!pane.borderless) {
      p.setPen(palette().color(QPalette::Mid));
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(palette().color(QPalette::Light));
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
    const QRect inner = TextRect(i);
    if (!pane.icon.isNull()) {
      // This box matches TextRect's inset, so the icon fills the gap that TextRect leaves before
      // the text.
      const QRect box = r.adjusted(3, 1, -3, -1);
      const int s = qMin(16, box.height());
      pane.icon.paint(&p, QRect(box.left(), box.top() + (box.height() - s) / 2, s, s));
    }
    p.setPen(palette().color(QPalette::WindowText));
    // Text too long for the pane ends in an ellipsis. PaneToolTip then adds the whole text to the
    // tip.
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(pane.text, Qt::ElideRight, inner.width()));
  }
}

}  // namespace plat::ui
