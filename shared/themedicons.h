#pragma once
// Toolbar and menu pictures that follow the desktop: the icon theme's picture where the theme
// has one for the command, else our own drawing in the palette's colours. Every picture has a
// clearly fainter disabled form and, for toggles, a highlighted form while the toggle is on, so
// that both read on light and dark themes alike.
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <functional>

class QPainter;

// The colours a drawing takes from the palette.
struct IconInk {
  QColor text;        // lines and glyphs: the palette's window text
  QColor background;  // what the picture stands on: the palette's window
  // A colour of the drawing's own (green for start, red for stop) made to stand out from the
  // background.
  QColor Accent(const QColor& colour) const;
  // Between the background (0) and the text (1): quiet fills.
  QColor Shade(double towardText) const;
};

// Draws in a 16 x 16 unit square.
using IconDrawing = std::function<void(QPainter&, const IconInk&)>;

// The theme's icon of that freedesktop name (none: an empty name) or else the drawing; a null
// icon when there is neither.
QIcon ThemedIcon(const QString& themeName, const IconDrawing& draw, const QPalette& palette);
