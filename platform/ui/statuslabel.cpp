/*
 * A QLabel that lays out and paints its plain text itself, wrapped to at most kMostLines lines.
 * Wrap lays the text out with QTextLayout at a given width. Where a height is given, it keeps only
 * the lines that height fits and marks whether text was cut. heightForWidth, IsCut and paintEvent
 * all go through Wrap, so the size asked of the layout, the tooltip and the drawing agree.
 * SetFixedLines pins the height to a line count instead, and changeEvent keeps that height right
 * when the font or style changes.
 */
#include "statuslabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace plat::ui {

namespace {
// About as wide as a status line asks to be before it wraps, in average characters.
constexpr int kPreferredChars = 60;
// Never narrower than this, in average characters: enough to see that something is written.
constexpr int kLeastChars = 8;
}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : StatusLabel(QString(), parent) {}

// Plain text keeps markup from being interpreted. The height-for-width policy makes layouts call
// heightForWidth, so a narrower width gets more lines.
StatusLabel::StatusLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// This is the space outside the text area on both sides, the same inset paintEvent removes from
// contentsRect.
int StatusLabel::ExtraWidth() const {
  const QMargins m = contentsMargins();
  return m.left() + m.right() + 2 * margin();
}

int StatusLabel::ExtraHeight() const {
  const QMargins m = contentsMargins();
  return m.top() + m.bottom() + 2 * margin();
}

StatusLabel::Wrapped StatusLabel::Wrap(int width, int height) const {
  Wrapped out;
  QString text = this->text();
  if (text.isEmpty()) return out;
  // LineSeparator breaks the line inside the single paragraph that QTextLayout lays out.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  const QFontMetrics metrics(font());
  // The floor of 1 keeps very narrow widths from giving a zero or negative line width.
  const int lineWidth = qMax(1, width - ExtraWidth());
  int most = kMostLines;
  // n lines take n * lineSpacing - leading, so leading is added back before dividing. With spacing
  // 17, leading 1, no margins and height 50: (50 + 1) / 17 = 3 lines. The result is bounded to
  // 1..kMostLines.
  if (height >= 0) most = qBound(1, (height - ExtraHeight() + metrics.leading()) / metrics.lineSpacing(), kMostLines);

  QTextLayout layout(text, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QList<QPair<int, int>> spans;
  // One line past the most tells whether the text is cut; a long text is laid out no further.
  for (QTextLine line = layout.createLine(); line.isValid() && spans.size() <= most; line = layout.createLine()) {
    line.setLineWidth(lineWidth);
    spans.append({line.textStart(), line.textLength()});
  }
  layout.endLayout();

  // Laying out one more line than is shown is what marks the text as cut.
  out.cut = spans.size() > most;
  for (int i = 0; i < spans.size() && i < most; ++i) {
    const bool last = i == most - 1 && out.cut;
    // The last line shown holds the rest, cut with an ellipsis; a few lines' worth is enough.
    QString part = last ? text.mid(spans[i].first, 8 * spans[i].second + 8) : text.mid(spans[i].first, spans[i].second);
    // No line separator may stay inside a line drawn as a single line.
    part.replace(QChar::LineSeparator, QLatin1Char(' '));
    part = last ? metrics.elidedText(part.simplified(), Qt::ElideRight, lineWidth) : part.trimmed();
    out.lines.append(part);
  }
  return out;
}

int StatusLabel::HeightOfLines(int lines) const {
  const QFontMetrics metrics(font());
  // Example: two lines with spacing 17 and leading 1 take 33 px plus the margins.
  return lines * metrics.lineSpacing() - metrics.leading() + ExtraHeight();
}

int StatusLabel::heightForWidth(int width) const {
  if (fixedLines_ > 0) return HeightOfLines(fixedLines_);
  // Empty text has no lines, yet the label still asks for one line's height.
  return HeightOfLines(static_cast<int>(qMax<qsizetype>(1, Wrap(width).lines.size())));
}

void StatusLabel::SetFixedLines(int lines) {
  // A negative count means 0. Unpinning undoes setFixedHeight by restoring the minimum and maximum
  // heights.
  fixedLines_ = qBound(0, lines, kMostLines);
  if (fixedLines_ > 0) {
    setFixedHeight(HeightOfLines(fixedLines_));
  } else {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
  updateGeometry();
}

void StatusLabel::changeEvent(QEvent* event) {
  // A new font (a translated dialog's, a larger one) has lines of another height.
  if (fixedLines_ > 0 && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
    setFixedHeight(HeightOfLines(fixedLines_));
  QLabel::changeEvent(event);
}

QSize StatusLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  int oneLine = 0;
  for (const QString& part : text().split(QLatin1Char('\n')))
    oneLine = qMax(oneLine, metrics.horizontalAdvance(part));
  // The hint is the widest line, capped at kPreferredChars average characters, so an average width
  // of 7 px caps it at 420 px plus margins.
  const int width = qMin(oneLine, metrics.averageCharWidth() * kPreferredChars) + ExtraWidth();
  return QSize(width, heightForWidth(width));
}

QSize StatusLabel::minimumSizeHint() const {
  // Its height at any width is the layout's to ask (heightForWidth).
  const QFontMetrics metrics(font());
  return QSize(metrics.averageCharWidth() * kLeastChars + ExtraWidth(), metrics.height() + ExtraHeight());
}

// The present height limits the lines, so a label kept short reports the text as cut.
bool StatusLabel::IsCut() const { return Wrap(width(), height()).cut; }

QString StatusLabel::ShownToolTip() const {
  if (!toolTip().isEmpty()) return toolTip();
  return IsCut() ? text() : QString();
}

bool StatusLabel::event(QEvent* event) {
  // A tooltip that was set is left to QLabel. Otherwise the whole text shows only when cut, and
  // returning true keeps anything else from showing.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const QString tip = ShownToolTip();
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this, rect());
    return true;
  }
  return QLabel::event(event);
}

void StatusLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const Wrapped wrapped = Wrap(width(), height());
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QFontMetrics metrics(font());
  // The block's height uses HeightOfLines's formula without margins, which alignment needs for
  // centring or bottom placement.
  const int blockHeight = static_cast<int>(wrapped.lines.size()) * metrics.lineSpacing() - metrics.leading();
  int top = area.top();
  if (alignment() & Qt::AlignVCenter) top += (area.height() - blockHeight) / 2;
  else if (alignment() & Qt::AlignBottom) top += area.height() - blockHeight;
  // visualAlignment swaps left and right for right-to-left layouts.
  const int horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
  for (const QString& line : wrapped.lines) {
    style()->drawItemText(&painter, QRect(area.left(), top, area.width(), metrics.height()),
                          horizontal | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(), line,
                          foregroundRole());
    // Each line is drawn in a row one font height high, and rows step by lineSpacing, as Wrap
    // counted them.
    top += metrics.lineSpacing();
  }
}

}  // namespace plat::ui
