/*
 * Makes the reader's icons at run time from QPainter drawings in a 16-unit square. ReaderIcon
 * gives the program icon for the application and the tray. It renders the three status icons in
 * fixed colours through Painted, at four pixel sizes. CommandIcon takes a command's drawing from
 * CommandDrawing and returns a null icon when there is none; otherwise it passes ThemedIcon the
 * drawing, the command's freedesktop theme name and a palette. The drawings take their colours
 * from the IconInk they are given, and they share the Page, Triangle, Letters and Arrow shapes.
 */
#include "readericons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "commands.h"
#include "programicons.h"
#include "themedicons.h"

namespace {

using Draw = std::function<void(QPainter&)>;

// Draws in a 16 x 16 unit square at the sizes toolbars and menus ask for.
QIcon Painted(const Draw& draw) {
  // Each size gets its own pixmap in the icon, so a toolbar or menu finds one drawn at or near the
  // size it asks for.
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    // A transparent fill, so that only the drawing shows on any background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 16-unit square onto the pixmap: at 24 px the factor is 1.5, so the centre
    // coordinate 8 lands on pixel 12.
    painter.scale(size / 16.0, size / 16.0);
    draw(painter);
    // The painter is ended so the drawing is complete before the pixmap goes into the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Fixed colours: the status icons use them as they are, and the command drawings pass them through
// ink.Accent.
const QColor kGreen(46, 160, 67);
const QColor kRed(204, 51, 51);
const QColor kBlue(45, 110, 190);
const QColor kPaper(250, 250, 245);

// A sheet with its top-right corner cut 3 units diagonally. For QRectF(3.5, 1.5, 9, 13) the cut
// runs from (9.5, 1.5) to (12.5, 4.5). The half-unit offsets in the callers put the 1-unit pen on
// pixel centres at 16 px.
void Page(QPainter& p, const QRectF& r, const IconInk& ink) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 3, r.top());
  path.lineTo(r.right(), r.top() + 3);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(ink.text, 1));
  p.setBrush(kPaper);
  p.drawPath(path);
}

// A right-pointing triangle spanning y 3 to 13, with its tip at (x + w, 8) on the square's middle
// line; Start uses x 4 and w 9, so the tip is at 13.
void Triangle(QPainter& p, qreal x, qreal w, const QColor& c) {
  QPainterPath path;
  path.moveTo(x, 3);
  path.lineTo(x + w, 8);
  path.lineTo(x, 13);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}

// The pixel size is in units and scales with the painter, so size 9 is 18 px tall in a 32 px icon;
// the text is centred in the whole square.
void Letters(QPainter& p, const QString& text, const QColor& c, int pixelSize = 9) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setBold(true);
  p.setFont(font);
  p.setPen(c);
  p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
  p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  // d is the unit direction and n its perpendicular. The max with 1 keeps a zero-length arrow from
  // dividing by zero; its head then collapses to the point. For (8, 1.5) to (8, 8), d is (0, 1), n
  // is (-1, 0), and the head's strokes end at (5.5, 5) and (10.5, 5).
  const QPointF d = (to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y()));
  const QPointF n(-d.y(), d.x());
  p.drawLine(to, to - d * 3 + n * 2.5);
  p.drawLine(to, to - d * 3 - n * 2.5);
}

// The freedesktop names of the commands an icon theme is expected to have; the others keep
// our own drawing, which says more about them than a near match would.
const char* ThemeName(int id) {
  // Commands not listed here, such as Build, Resume or Auto scrolling, get an empty name.
  switch (id) {
    case ID_NEW: return "document-new";
    case ID_OPEN: return "document-open";
    case ID_SAVE: return "document-save";
    case ID_PRINT: return "document-print";
    case ID_FIND: return "edit-find";
    case ID_CUT: return "edit-cut";
    case ID_COPY: return "edit-copy";
    case ID_PASTE: return "edit-paste";
    case ID_UNDO: return "edit-undo";
    case ID_START: return "media-playback-start";
    case ID_STOP: return "media-playback-stop";
    case ID_SKIP_SENTENCE: return "media-skip-forward";
    case ID_JUMP_TO_CURRENT: return "go-jump";
    case ID_FULL_SCREEN: return "view-fullscreen";
    case ID_FONTS_SETTINGS: return "preferences-desktop-font";
    case ID_OPTIONS: return "preferences-system";
    case ID_MORVICK: return "system-software-update";
    case ID_ABOUT: return "help-about";
    case ID_EXIT: return "application-exit";
    default: return "";
  }
}

// Returns an empty std::function for commands without a drawing, such as Save As, Delete, Replace
// or Show/Hide, and CommandIcon turns that into a null icon.
IconDrawing CommandDrawing(int id) {
  switch (id) {
    case ID_NEW:
      return [](QPainter& p, const IconInk& ink) { Page(p, QRectF(3.5, 1.5, 9, 13), ink); };
    case ID_OPEN:
      return [](QPainter& p, const IconInk&) {
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 196, 70));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 3, 5, 2));
      };
    case ID_SAVE:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.Accent(kBlue).darker(), 1));
        p.setBrush(ink.Accent(kBlue));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 2.5, 7, 4));
        p.drawRect(QRectF(5, 9, 6, 4.5));
      };
    case ID_BUILD:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.Accent(kGreen), 1.5, Qt::SolidLine, Qt::RoundCap));
        const qreal h[] = {3, 7, 11, 6, 9, 4};
        // Six bars 2.2 units apart from x 2.5 to 13.5, each centred on y 8 with its height from h;
        // the third, 11 high, spans 2.5 to 13.5.
        for (int i = 0; i < 6; ++i) p.drawLine(QPointF(2.5 + i * 2.2, 8 - h[i] / 2), QPointF(2.5 + i * 2.2, 8 + h[i] / 2));
      };
    case ID_PRINT:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.text, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(ink.Shade(0.45));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
      };
    case ID_FIND:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.text, 1.6));
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setPen(QPen(ink.text, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
      };
    case ID_CUT:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.text, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 10, 4, 4));
        p.drawEllipse(QRectF(10, 10, 4, 4));
        p.drawLine(QPointF(5.5, 10.5), QPointF(11, 2));
        p.drawLine(QPointF(10.5, 10.5), QPointF(5, 2));
      };
    case ID_COPY:
      return [](QPainter& p, const IconInk& ink) {
        Page(p, QRectF(1.5, 1.5, 8, 10), ink);
        Page(p, QRectF(6.5, 4.5, 8, 10), ink);
      };
    case ID_PASTE:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(QColor(120, 80, 40), 1));
        p.setBrush(QColor(190, 140, 80));
        p.drawRect(QRectF(2.5, 2.5, 9, 12));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(5, 1.5, 4, 2.5));
        Page(p, QRectF(7.5, 6.5, 7, 8), ink);
      };
    case ID_UNDO:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.Accent(kBlue), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at the top and sweeps 250 degrees
        // clockwise. Its centre is (8.5, 8.5) with radius 4.5, so the arrowhead's point (8.5, 4)
        // sits on the arc's start.
        p.drawArc(QRectF(4, 4, 9, 9), 90 * 16, -250 * 16);
        p.drawLine(QPointF(8.5, 4), QPointF(5, 2));
        p.drawLine(QPointF(8.5, 4), QPointF(5.5, 7));
      };
    case ID_INSERT_TAGS:
      return [](QPainter& p, const IconInk& ink) { Letters(p, "<+>", ink.Accent(QColor(150, 60, 160)), 8); };
    case ID_START:
      return [](QPainter& p, const IconInk& ink) { Triangle(p, 4, 9, ink.Accent(kGreen)); };
    case ID_RESUME:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink.Accent(kGreen));
        // A bar from x 2.5 to 5, then a triangle from 6.5 to 14.5.
        p.drawRect(QRectF(2.5, 3, 2.5, 10));
        Triangle(p, 6.5, 8, ink.Accent(kGreen));
      };
    case ID_STOP:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink.Accent(kRed));
        p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
      };
    case ID_JUMP_TO_CURRENT:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.Accent(kBlue), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setBrush(ink.Accent(kBlue));
        p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
      };
    case ID_SKIP_SENTENCE:
      return [](QPainter& p, const IconInk& ink) {
        Triangle(p, 2, 6, ink.Accent(kGreen));
        // Two triangles, from 2 to 8 and from 8 to 14, which touch at the middle.
        Triangle(p, 8, 6, ink.Accent(kGreen));
      };
    case ID_ENABLE_TAGS:
      return [](QPainter& p, const IconInk& ink) { Letters(p, "</>", ink.Accent(QColor(150, 60, 160)), 8); };
    case ID_AUTO_SCROLL:
      return [](QPainter& p, const IconInk& ink) {
        Arrow(p, QPointF(8, 1.5), QPointF(8, 8), ink.Accent(kBlue));
        // Two arrows down the middle line that overlap between 7.5 and 8.
        Arrow(p, QPointF(8, 7.5), QPointF(8, 14), ink.Accent(kBlue));
      };
    case ID_FULL_SCREEN:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.text, 1.6, Qt::SolidLine, Qt::SquareCap));
        p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(2, 2), QPointF(6, 2)}));
        p.drawPolyline(QPolygonF({QPointF(10, 2), QPointF(14, 2), QPointF(14, 6)}));
        p.drawPolyline(QPolygonF({QPointF(14, 10), QPointF(14, 14), QPointF(10, 14)}));
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(2, 14), QPointF(2, 10)}));
      };
    case ID_VOICE_SETTINGS:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink.text);
        QPainterPath speaker;
        speaker.addPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(9, 2.5), QPointF(9, 13.5),
                                      QPointF(5, 10), QPointF(2, 10)}));
        p.drawPath(speaker);
        p.setPen(QPen(ink.Accent(kBlue), 1.2));
        p.setBrush(Qt::NoBrush);
        // Both arcs run from -60 to 60 degrees, which is the right side of the speaker, 120
        // degrees wide.
        p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(6, 2.5, 9, 11), -60 * 16, 120 * 16);
      };
    case ID_FONTS_SETTINGS:
      return [](QPainter& p, const IconInk& ink) { Letters(p, "A", ink.text, 13); };
    case ID_OPTIONS:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.text, 2.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 8; ++i) {
          // save and restore make each tooth rotate from the unrotated painter. Eight teeth 45
          // degrees apart run from radius 4.5 to 6.5 around (8, 8), and the body circle of radius
          // 4.5 covers their inner ends.
          p.save();
          p.translate(8, 8);
          p.rotate(i * 45);
          p.drawLine(QPointF(0, 4.5), QPointF(0, 6.5));
          p.restore();
        }
        p.setPen(QPen(ink.text, 1.5));
        p.setBrush(ink.Shade(0.3));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        // The hole takes the palette's background, so it matches what surrounds the icon.
        p.setBrush(ink.background);
        p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
      };
    case ID_MORVICK:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.Accent(kBlue), 1.2));
        p.setBrush(QColor(210, 230, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        Arrow(p, QPointF(8, 3.5), QPointF(8, 12), ink.Accent(kGreen).darker(120));
      };
    case ID_ABOUT:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink.Accent(kBlue));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // The letter is white whatever the palette, drawn on the accent-coloured disc.
        Letters(p, "i", Qt::white, 10);
      };
    case ID_EXIT:
      return [](QPainter& p, const IconInk& ink) {
        p.setPen(QPen(ink.Accent(kRed), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
      };
    default:
      return {};
  }
}

// A 10-unit disc, centred, with an outline darker than its fill.
void Circle(QPainter& p, const QColor& c) {
  p.setPen(QPen(c.darker(130), 1));
  p.setBrush(c);
  p.drawEllipse(QRectF(3, 3, 10, 10));
}

}  // namespace

// The switch returns for every IconId; the return after it only serves a value outside the
// enumeration.
QIcon ReaderIcon(IconId id) {
  switch (id) {
    case IconId::Application:
    case IconId::Tray:
      return ProgramIcon(QStringLiteral("parlanto"));
    case IconId::StatusReading:
      // The status icons keep fixed colours and do not follow the palette.
      return Painted([](QPainter& p) { Triangle(p, 4, 9, kGreen); });
    case IconId::StatusReady:
      return Painted([](QPainter& p) { Circle(p, kBlue); });
    case IconId::StatusStopped:
      return Painted([](QPainter& p) { Circle(p, kRed); });
  }
  return {};
}

QIcon CommandIcon(int commandId, const QPalette& palette) {
  const IconDrawing draw = CommandDrawing(commandId);
  if (!draw) return {};
  // Theme names are ASCII, so fromLatin1 reads them unchanged.
  return ThemedIcon(QString::fromLatin1(ThemeName(commandId)), draw, palette);
}

// The application's palette is read at each call, so an icon made after a palette change takes the
// new colours.
QIcon CommandIcon(int commandId) { return CommandIcon(commandId, QApplication::palette()); }
