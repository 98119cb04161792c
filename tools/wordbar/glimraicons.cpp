/*
 * Draws the word bar's pictures with QPainter on a 16-unit grid, so that they stay sharp at any
 * size. Drawn renders a drawing function into a transparent square image of the asked size.
 * GlimraBarBitmap flattens the bubble drawing over the bar's colour into an opaque image, with
 * magenta wherever nothing was drawn. GlimraMenuImage maps each menu command to a drawing and
 * hands it to ThemedIcon with the application palette, naming a theme picture for About and Exit.
 * The program icon itself comes from ProgramIcon.
 */
#include "glimraicons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "glimradlg.h"
#include "programicons.h"
#include "themedicons.h"

namespace {

using Draw = std::function<void(QPainter&)>;

// The bubble's blue, which is also the accent colour of the menu drawings and the title strip of
// the window image.
const QColor kBubble(45, 110, 190);

// The scale maps the 16 x 16 design grid onto the image, so a size of 32 doubles every coordinate;
// the painter is ended before the image is returned so that all drawing is in it.
QImage Drawn(const Draw& draw, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  draw(p);
  p.end();
  return image;
}


// A speech bubble holding two lines of text.
void Bubble(QPainter& p) {
  // The rounded body and the triangular tail are united into one path and filled once, so there is
  // no seam where they overlap.
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1.5, 14, 10), 3, 3);
  QPainterPath tail;
  tail.moveTo(3.5, 10.5);
  tail.lineTo(3, 15);
  tail.lineTo(8, 10.5);
  tail.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kBubble);
  p.drawPath(path.united(tail));
  p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 5), QPointF(12, 5));
  p.drawLine(QPointF(4, 8), QPointF(9.5, 8));
}

// A filled cone in the palette's text colour, with two accent arcs; Qt counts arc angles in
// sixteenths of a degree, so each arc spans 120 degrees centred on the right.
void Speaker(QPainter& p, const IconInk& ink) {
  QPainterPath body;
  body.moveTo(2, 6);
  body.lineTo(5, 6);
  body.lineTo(9, 2.5);
  body.lineTo(9, 13.5);
  body.lineTo(5, 10);
  body.lineTo(2, 10);
  body.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(ink.text);
  p.drawPath(body);
  p.setPen(QPen(ink.Accent(kBubble), 1.3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
  p.drawArc(QRectF(7, 2.5, 8, 11), -60 * 16, 120 * 16);
}

// A window outline with a filled title strip along its top.
void Window(QPainter& p, const IconInk& ink) {
  p.setPen(QPen(ink.text, 1));
  p.setBrush(QColor(250, 250, 245));
  p.drawRect(QRectF(1.5, 3.5, 13, 10));
  p.setPen(Qt::NoPen);
  p.setBrush(kBubble);
  p.drawRect(QRectF(2, 4, 12, 2.5));
}

// Three vertical tracks at x 4, 8 and 12, each with a knob at a different height.
void Sliders(QPainter& p, const IconInk& ink) {
  p.setPen(QPen(ink.text, 1.2, Qt::SolidLine, Qt::RoundCap));
  for (qreal x : {4.0, 8.0, 12.0}) p.drawLine(QPointF(x, 2), QPointF(x, 14));
  p.setPen(Qt::NoPen);
  p.setBrush(ink.Accent(kBubble));
  p.drawRoundedRect(QRectF(2, 9, 4, 2.6), 1, 1);
  p.drawRoundedRect(QRectF(6, 4, 4, 2.6), 1, 1);
  p.drawRoundedRect(QRectF(10, 7, 4, 2.6), 1, 1);
}

// Ignores the ink, so it is blue and white on any palette: a circle with a white dot above a white
// bar.
void About(QPainter& p, const IconInk&) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBubble);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(7, 3.8, 2, 2));
  p.drawRect(QRectF(7, 7, 2, 5.5));
}

void Exit(QPainter& p, const IconInk& ink) {
  p.setPen(QPen(ink.Accent(QColor(204, 51, 51)), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

}  // namespace

QIcon GlimraIcon() { return ProgramIcon(QStringLiteral("glimra")); }

// Drawn at 16 pixels, then converted to non-premultiplied ARGB32 so that pixel() gives the
// straight colour and alpha that the blend below needs.
QImage GlimraBarBitmap(const QColor& background) {
  const QImage drawn = Drawn(Bubble, 16).convertToFormat(QImage::Format_ARGB32);
  // Edges are blended with the bar's own colour, never with the see-through magenta.
  QImage bitmap(drawn.size(), QImage::Format_RGB32);
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb px = drawn.pixel(x, y);
      const int a = qAlpha(px);
      // Fully transparent pixels take the magenta key colour.
      if (a == 0) {
        bitmap.setPixel(x, y, qRgb(255, 0, 255));
        continue;
      }
      // Blends by alpha with integer division, for example a = 128, c = 255, b = 0 gives 255 * 128
      // / 255 = 128.
      auto mix = [a](int c, int b) { return (c * a + b * (255 - a)) / 255; };
      bitmap.setPixel(x, y, qRgb(mix(qRed(px), background.red()), mix(qGreen(px), background.green()),
                                 mix(qBlue(px), background.blue())));
    }
  }
  return bitmap;
}

QIcon GlimraMenuImage(int commandId) {
  // Lines in the palette's text colour, so that the images read on a dark menu too; the theme's
  // own pictures where it has them.
  const QPalette palette = QApplication::palette();
  switch (commandId) {
    case ID_SHOW_HIDE: return ThemedIcon({}, Window, palette);
    case ID_OUTPUT_SETTING: return ThemedIcon({}, Speaker, palette);
    case ID_VOICE_SETTINGS: return ThemedIcon({}, Sliders, palette);
    case ID_ABOUT: return ThemedIcon(QStringLiteral("help-about"), About, palette);
    case ID_EXIT: return ThemedIcon(QStringLiteral("application-exit"), Exit, palette);
    // Separators and unknown ids get a null icon.
    default: return {};
  }
}
