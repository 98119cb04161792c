#pragma once
// Text colours that stay readable on their background, whatever the desktop's theme: the
// contrast measure, a colour moved just far enough from its background, and the reading colours
// of a language that nobody has chosen.
#include <QColor>
#include <cstdint>
#include <optional>

// The contrast of two colours, 1 (alike) to 21 (black on white), from their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

// Body text needs this much contrast to be read comfortably.
inline constexpr double kReadableContrast = 4.5;

// The colour itself when it has the contrast against the background; else the same hue made
// darker (on a light background) or lighter (on a dark one) until it has.
QColor Readable(const QColor& colour, const QColor& background, double minimum = kReadableContrast);

// The five reading colours of a language, 0x00BBGGRR.
struct ReadingColours {
  std::uint32_t background = 0;
  std::uint32_t reading = 0;
  std::uint32_t read = 0;
  std::uint32_t unread = 0;
  std::uint32_t tagged = 0;
};

// What a language stored; an absent colour is one nobody chose.
struct StoredReadingColours {
  std::optional<std::uint32_t> background, reading, read, unread, tagged;
  bool Any() const { return background || reading || read || unread || tagged; }
};

// Stored colours are kept. When none is stored and the program follows the desktop, the text
// is the palette's text on the palette's base; otherwise the background is the program's own
// (the one stored colours were chosen against). The word, read and tag colours nobody chose keep
// their hues (red, blue, green) at a readable contrast with that background. The unread colour
// of a program that does not follow the desktop keeps black: the screen saver hides the text not
// yet spoken with it.
ReadingColours ResolveReadingColours(const StoredReadingColours& stored, std::uint32_t ownBackground,
                                     bool followDesktop);
