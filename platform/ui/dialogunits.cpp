/*
 * Turns sizes in dialog units into pixels from a font's measured character width and height,
 * scaling x by 4 and y by 8 with rounding. It also has helpers that keep tree views tall enough,
 * fit their columns to their contents, and send Enter in a box to a button.
 */
#include "dialogunits.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

namespace plat::ui {

namespace {
// Rounds a * b / c to the nearest whole number, as the dialog templates are scaled.
int MulDivRound(int a, int b, int c) {
  // A zero divisor yields 0 rather than dividing by zero.
  if (c == 0) return 0;
  // The product is taken in long long so that large unit counts cannot overflow int.
  const long long p = static_cast<long long>(a) * b;
  // Rounds half away from zero: 35 / 4 becomes (35 + 2) / 4 = 9, and -35 / 4 becomes -9.
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}
}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics fm(font);
  static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  DialogBaseUnits units;
  // The total over 52 letters divided by 26 is twice the average width, and then it is halved with
  // rounding: an advance of 364 gives 14, then (14 + 1) / 2 = 7.
  units.x = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
  units.y = fm.height();
  // Both are kept at least 1, so a degenerate font never scales every size to zero.
  if (units.x < 1) units.x = 1;
  if (units.y < 1) units.y = 1;
  return units;
}

QFont DialogFont() {
  QFont font = QApplication::font();
  font.setPointSize(9);
  return font;
}

// With x = 7, 50 units become 350 / 4 = 87.5, which rounds to 88 pixels.
int DluToPixelsX(const QFont& font, int dlu) { return MulDivRound(dlu, BaseUnitsOf(font).x, 4); }
int DluToPixelsY(const QFont& font, int dlu) { return MulDivRound(dlu, BaseUnitsOf(font).y, 8); }

QSize DluSize(const QFont& font, int width, int height) {
  return QSize(DluToPixelsX(font, width), DluToPixelsY(font, height));
}

void KeepRowsVisible(QTreeView* list, int rows) {
  if (!list) return;
  // A row holds a line of text or an icon, with the style's margins around it.
  const int row = std::max(list->fontMetrics().height(), list->iconSize().height()) + 6;
  const int header = list->isHeaderHidden() ? 0 : list->header()->sizeHint().height();
  const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  // Only raises the minimum height, never lowers one that is already set.
  list->setMinimumHeight(std::max(list->minimumHeight(), header + rows * row + scrollBar + 2 * list->frameWidth()));
}

void EnterPressesButton(QWidget* box, QPushButton* button) {
  class Filter : public QObject {
   public:
    // Parented to the box, so it is deleted with it; the QPointer turns null if the button is
    // destroyed first.
    Filter(QWidget* box, QPushButton* button) : QObject(box), m_button(button) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::KeyPress) return false;
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
      if (m_button && m_button->isEnabled()) m_button->click();
      // Every Return or Enter is swallowed, even when the button is disabled or gone, so the box
      // never gets a line break.
      return true;
    }

   private:
    QPointer<QPushButton> m_button;
  };
  box->installEventFilter(new Filter(box, button));
}

void FitColumnsToContents(QTreeView* list) {
  // Does nothing without a list or a model.
  if (!list || !list->model()) return;
  const int columns = list->model()->columnCount();
  for (int c = 0; c < columns; ++c) list->resizeColumnToContents(c);
}

}  // namespace plat::ui
