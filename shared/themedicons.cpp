#include "themedicons.h"

#include <QPainter>
#include <QPixmap>

#include "readablecolours.h"

namespace {

// Pictures need 3 to 1 against their background as non-text parts of a window; a little more,
// since their thin lines are smoothed into it.
constexpr double kPictureContrast = 3.5;
// Disabled pictures keep their shape at this opacity: fainter than enabled ones on any
// background, never mistaken for them.
constexpr double kDisabledOpacity = 0.35;

QPixmap Blank(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPixmap Faded(const QPixmap& source) {
  QPixmap out = Blank(source.width());
  QPainter p(&out);
  p.setOpacity(kDisabledOpacity);
  p.drawPixmap(0, 0, source);
  return out;
}

// A toggle that is on stands on a highlighted tile.
QPixmap Pressed(const QPixmap& source, const QColor& highlight) {
  QPixmap out = Blank(source.width());
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal unit = source.width() / 16.0;
  QColor fill = highlight;
  fill.setAlphaF(0.35);
  p.setPen(QPen(highlight, unit));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, 15 * unit, 15 * unit), 2.5 * unit, 2.5 * unit);
  p.drawPixmap(0, 0, source);
  return out;
}

}  // namespace

QColor IconInk::Accent(const QColor& colour) const { return Readable(colour, background, kPictureContrast); }

QColor IconInk::Shade(double towardText) const {
  const double t = std::clamp(towardText, 0.0, 1.0);
  return QColor::fromRgbF(background.redF() + (text.redF() - background.redF()) * t,
                          background.greenF() + (text.greenF() - background.greenF()) * t,
                          background.blueF() + (text.blueF() - background.blueF()) * t);
}

QIcon ThemedIcon(const QString& themeName, const IconDrawing& draw, const QPalette& palette) {
  const QIcon themed = themeName.isEmpty() || !QIcon::hasThemeIcon(themeName) ? QIcon() : QIcon::fromTheme(themeName);
  if (themed.isNull() && !draw) return {};
  const IconInk ink{palette.color(QPalette::Active, QPalette::WindowText),
                    palette.color(QPalette::Active, QPalette::Window)};
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48}) {
    QPixmap base;
    if (!themed.isNull()) {
      base = Blank(size);
      QPainter p(&base);
      themed.paint(&p, QRect(0, 0, size, size));
    } else {
      base = Blank(size);
      QPainter p(&base);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(size / 16.0, size / 16.0);
      draw(p, ink);
    }
    const QPixmap on = Pressed(base, highlight);
    icon.addPixmap(base, QIcon::Normal, QIcon::Off);
    icon.addPixmap(Faded(base), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(on, QIcon::Normal, QIcon::On);
    icon.addPixmap(Faded(on), QIcon::Disabled, QIcon::On);
  }
  return icon;
}
