/*
 * Places a combo box or a progress bar over a pane of a status bar. Each control's Create gets the
 * pane's rectangle from GetStatusPaneRect, which also clears the pane's text, makes the bar its
 * parent and stores the pane id as a property. PaneControlId and RepositionPaneControl read that
 * property back later. The combo sizes its dropped list from its item height and the room on the
 * screen, and widens the list to fit its widest item.
 */
#include "statuspanes.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "statusbar.h"

namespace {
// The name of the dynamic property that holds a control's pane id; a control without it reads as
// 0.
const char kPaneId[] = "paneId";

// Row 0's size hint from the list view, or the font height plus 2 when there are no items or the
// hint is not positive.
int ItemHeight(const QComboBox* combo) {
  if (combo->view() && combo->count() > 0) {
    const int h = combo->view()->sizeHintForRow(0);
    if (h > 0) return h;
  }
  return combo->fontMetrics().height() + 2;
}
}  // namespace

int GetStatusPaneRect(plat::ui::PaneStatusBar* bar, int paneId, QRect& rect) {
  if (!bar) return 0;
  const int index = bar->CommandToIndex(paneId);
  rect = bar->ItemRect(index);
  bar->SetPaneText(index, QString());
  if (rect.isEmpty()) {
    // QRect built from two points includes both, so this is one pixel wide at x = bar width + 1
    // and spans the bar's height.
    rect = QRect(QPoint(bar->width() + 1, 0), QPoint(bar->width() + 1, bar->height() - 1));
    return 0;
  }
  return 1;
}

void RepositionPaneControl(QWidget* control) {
  if (!control) return;
  auto* bar = qobject_cast<plat::ui::PaneStatusBar*>(control->parentWidget());
  if (!bar) return;
  control->setGeometry(bar->ItemRect(bar->CommandToIndex(PaneControlId(control))));
  control->raise();
}

int PaneControlId(const QWidget* control) {
  return control ? control->property(kPaneId).toInt() : 0;
}

bool CStatusPaneCombo::Create(plat::ui::PaneStatusBar* bar, int paneId) {
  if (!bar) return false;
  QRect rect;
  // The result is ignored: a pane with no room still gets its control, placed out of sight.
  GetStatusPaneRect(bar, paneId, rect);
  setParent(bar);
  setProperty(kPaneId, paneId);
  setGeometry(rect);
  setFont(bar->font());
  show();
  return true;
}

int CStatusPaneCombo::DropDownItems(int limit, int count, int itemHeight, int top, int bottom,
                                    int screenHeight) {
  int items = limit > 0 ? qMax(limit, 2) : qMax(count, 2);
  if (limit <= 0 && itemHeight > 0) {
    const int height = (items + 2) * itemHeight;
    // Example: count 100, item height 10, top 300, bottom 320, screen 1000. The height 1020
    // overflows; 30 items fit above and 68 below, so items becomes 68 - 2 = 66.
    if (top - height < 0 || bottom + height > screenHeight) {
      const int above = top / itemHeight;
      const int below = (screenHeight - bottom) / itemHeight;
      const int fit = qMax(above, below);
      if (fit < items + 2) items = qMax(1, fit - 2);
    }
  }
  return items;
}

int CStatusPaneCombo::DropDownItems() const {
  const QScreen* screen = this->screen();
  // Assumes 768 pixels when the combo has no screen.
  const int screenHeight = screen ? screen->geometry().height() : 768;
  const QPoint top = mapToGlobal(QPoint(0, 0));
  return DropDownItems(m_limit, count(), ItemHeight(this), top.y(), top.y() + height(), screenHeight);
}

int CStatusPaneCombo::DropDownHeight() const { return (DropDownItems() + 2) * ItemHeight(this); }

namespace {
int WidestItemText(const QComboBox* combo) {
  const QFontMetrics metrics = combo->fontMetrics();
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)));
  return widest;
}
}  // namespace

int CStatusPaneCombo::WholeNamesWidth() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QSize text(WidestItemText(this), fontMetrics().height());
  return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width();
}

void CStatusPaneCombo::showPopup() {
  setMaxVisibleItems(DropDownItems());
  // The list may be wider than the pane: names are shown whole there.
  const int frame = 2 * view()->frameWidth() + 8;
  view()->setMinimumWidth(WidestItemText(this) + view()->verticalScrollBar()->sizeHint().width() + frame);
  QComboBox::showPopup();
}

bool CStatusPaneProgress::Create(plat::ui::PaneStatusBar* bar, int paneId) {
  if (!bar) return false;
  QRect rect;
  GetStatusPaneRect(bar, paneId, rect);
  setParent(bar);
  setProperty(kPaneId, paneId);
  setGeometry(rect);
  setTextVisible(false);
  setRange(0, 100);
  show();
  return true;
}
