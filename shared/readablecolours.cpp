#include "readablecolours.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "colorref.h"

namespace {

// Turns a channel from 0..1 into linear light: small values are scaled, the rest go through the
// 2.4 power curve.
double Channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double Luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) + 0.0722 * Channel(rgb.blueF());
}

}  // namespace

// The +0.05 keeps the ratio finite on black: white on black gives 1.05/0.05 = 21, and two equal
// colours give 1.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Readable(const QColor& colour, const QColor& background, double minimum) {
  if (ContrastRatio(colour, background) >= minimum) return colour;
  // Towards black or white, whichever can give more contrast against this background.
  const bool darker = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background);
  const QColor hsl = colour.toHsl();
  const double hue = hsl.hslHueF(), saturation = hsl.hslSaturationF();
  double lightness = hsl.lightnessF();
  QColor moved = colour;
  // Steps of 0.01, at most 100 of them, cover the whole lightness range; when even black or white
  // falls short, the last colour tried is returned below the minimum.
  for (int step = 0; step < 100 && ContrastRatio(moved, background) < minimum; ++step) {
    lightness = std::clamp(lightness + (darker ? -0.01 : 0.01), 0.0, 1.0);
    // Qt gives an achromatic colour the hue -1; it is taken as 0, and its saturation is 0 anyway.
    moved = QColor::fromHslF(hue < 0 ? 0 : hue, saturation, lightness).toRgb();
  }
  return moved;
}

StoredReadingColours ChosenReadingColours(StoredReadingColours stored) {
  using plat::ui::FromQColor;
  using plat::ui::ToQColor;
  const ReadingColours& fixed = kFixedReadingColours;
  // The derived set is checked only when all four are stored, and only a match in all three text
  // colours makes the whole set count as unchosen.
  if (stored.background && stored.reading && stored.read && stored.tagged) {
    const QColor background = ToQColor(*stored.background);
    auto derived = [&](std::uint32_t hue) { return FromQColor(Readable(ToQColor(hue), background)); };
    if (*stored.reading == derived(fixed.reading) && *stored.read == derived(fixed.read) &&
        *stored.tagged == derived(fixed.tagged))
      return {};
  }
  // Each colour equal to its own fixed value is cleared by itself; the rest stay chosen.
  auto unlessFixed = [](std::optional<std::uint32_t>& colour, std::uint32_t fixedColour) {
    if (colour == fixedColour) colour.reset();
  };
  unlessFixed(stored.background, fixed.background);
  unlessFixed(stored.reading, fixed.reading);
  unlessFixed(stored.read, fixed.read);
  unlessFixed(stored.unread, fixed.unread);
  unlessFixed(stored.tagged, fixed.tagged);
  return stored;
}

ReadingColours ResolveReadingColours(const StoredReadingColours& stored, std::uint32_t ownBackground,
                                     bool followDesktop) {
  using plat::ui::FromQColor;
  using plat::ui::ToQColor;
  // The desktop counts only when nothing is stored and a GUI application is running, since
  // QGuiApplication::palette needs one.
  const bool desktop = followDesktop && !stored.Any() && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  const QPalette palette = desktop ? QGuiApplication::palette() : QPalette();

  ReadingColours c;
  // The background comes from the stored value first, then the desktop's base colour, then the
  // program's own.
  c.background = stored.background ? *stored.background
                 : desktop         ? FromQColor(palette.color(QPalette::Active, QPalette::Base))
                                   : ownBackground;
  const QColor background = ToQColor(c.background);
  auto readable = [&](std::uint32_t hue) { return FromQColor(Readable(ToQColor(hue), background)); };
  c.reading = stored.reading ? *stored.reading : readable(0x0000FF);
  c.read = stored.read ? *stored.read : readable(0xFF0000);
  c.tagged = stored.tagged ? *stored.tagged : readable(0x00FF00);
  if (stored.unread)
    c.unread = *stored.unread;
  else if (desktop)
    c.unread = FromQColor(Readable(palette.color(QPalette::Active, QPalette::Text), background));
  else
    c.unread = followDesktop ? readable(0x000000) : 0x000000;
  return c;
}
