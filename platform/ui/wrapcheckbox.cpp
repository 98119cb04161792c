/*
 * A check box whose label wraps to the widget's width. The style draws only the indicator, in a
 * column at the left, and the text is drawn word-wrapped in the rest of the width.
 * Height-for-width in the size policy makes layouts call heightForWidth, which measures the text
 * in the same rectangle TextRect gives paintEvent.
 */
#include "wrapcheckbox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace plat::ui {

namespace {
// Measuring and drawing share these flags, so the height heightForWidth reports matches the text
// paintEvent draws; TextShowMnemonic shows "&S" as an underlined S.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

WrapCheckBox::WrapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrapCheckBox::IndicatorWidth() const {
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this) + 2;
}

QRect WrapCheckBox::TextRect(int width, int height) const {
  // qMax keeps the width at least 1: a widget 10 px wide with a 20 px indicator column still gets
  // a valid rectangle.
  return QRect(IndicatorWidth(), 0, qMax(1, width - IndicatorWidth()), height);
}

QSize WrapCheckBox::sizeHint() const { return QCheckBox::sizeHint(); }

QSize WrapCheckBox::minimumSizeHint() const {
  // As narrow as its longest word.
  const QFontMetrics metrics(font());
  int word = 0;
  for (const QString& part : text().split(u' ', Qt::SkipEmptyParts))
    word = qMax(word, metrics.horizontalAdvance(QString(part).remove(u'&')));
  // Its height at any width is the layout's to ask (heightForWidth).
  return QSize(IndicatorWidth() + word, QCheckBox::sizeHint().height());
}

int WrapCheckBox::heightForWidth(int width) const {
  const QFontMetrics metrics(font());
  // The 10000 height leaves only the width to limit the wrapped bounding rectangle.
  const QRect wrapped = metrics.boundingRect(TextRect(width, 10000), kTextFlags, text());
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  // Never lower than an ordinary check box, so one line of text keeps the usual height.
  return qMax(QCheckBox::sizeHint().height(), qMax(indicator, wrapped.height()) + 2);
}

void WrapCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The style draws the box and the focus frame; the text is drawn here, wrapped.
  option.text.clear();
  const int indicatorHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  // The style's rectangle is cut down to the indicator column, vertically centred, so the box is
  // drawn there and not across the text.
  option.rect = QRect(0, (height() - indicatorHeight) / 2, IndicatorWidth(), indicatorHeight);
  style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
  style()->drawItemText(&painter, TextRect(width(), height()), kTextFlags, palette(), isEnabled(), text(),
                        QPalette::WindowText);
}

// A click anywhere on the widget, text included, toggles it.
bool WrapCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace plat::ui
