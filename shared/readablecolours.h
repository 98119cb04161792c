#pragma once
// Text colours that stay readable on their background, whatever the desktop's theme: the
// contrast measure, a colour moved just far enough from its background, and the reading colours
// of a language that nobody has chosen.
#include <QColor>
#include <cstdint>

#include "readingcolours.h"

// The contrast of two colours, 1 (alike) to 21 (black on white), from their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

// Body text needs this much contrast to be read comfortably.
inline constexpr double kReadableContrast = 4.5;

// The colour itself when it has the contrast against the background; else the same hue made
// darker (on a light background) or lighter (on a dark one) until it has.
QColor Readable(const QColor& colour, const QColor& background, double minimum = kReadableContrast);

// Stored colours are kept. When none is stored and the program follows the desktop, the text
// is the palette's text on the palette's base; otherwise the background is the program's own
// (the one stored colours were chosen against). The word, read and tag colours nobody chose keep
// their hues (red, blue, green) at a readable contrast with that background. The unread colour
// of a program that does not follow the desktop keeps black: the screen saver hides the text not
// yet spoken with it.
ReadingColours ResolveReadingColours(const StoredReadingColours& stored, std::uint32_t ownBackground,
                                     bool followDesktop);

// What a program that follows the desktop counts as chosen among the stored colours: not the
// fixed colours, and none of the set an earlier start stored from its palette (a background with
// the word, read and tag colours exactly as derived from it).
StoredReadingColours ChosenReadingColours(StoredReadingColours stored);
