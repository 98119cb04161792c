#pragma once
// The main window's remembered placement: "Frame Rectangle" as "left,top,right,bottom".
#include <QList>
#include <QRect>
#include <optional>
#include <string>

// The numbers are taken from the right (bottom, right, top, left, each behind the last comma,
// read as atoi reads them). Nothing when there are fewer than four numbers, the rectangle has
// no area or it does not fit a QRect.
std::optional<QRect> ParseFrameRectangle(const std::string& text);

// "left,top,right,bottom" of a window rectangle (right and bottom exclusive, as stored).
std::string FormatFrameRectangle(const QRect& frame);

// Where a restored window goes: the stored rectangle when it shows at least its top edge on one
// of the screens (a display that was removed must not leave the window out of reach), no larger
// than that screen, else the default 640 x 480 at the top left of the first screen. Any numbers
// the store holds are safe here.
QRect RestoredFrame(const std::string& stored, const QList<QRect>& screens);
