#include "windowplacement.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kGrabBand = 20;  // the part of the frame a user grabs to move it

// The stored numbers as atoi reads them (leading blanks, a sign, digits), but in 64 bits and
// saturated: the store is outside input and may hold anything.
std::int64_t ReadNumber(const char* p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min<std::int64_t>(value * 10 + (*p - '0'), INT32_MAX + 1LL);
  return negative ? -value : value;
}

struct Frame64 {
  std::int64_t left, top, right, bottom;
};

// Taken from the right: bottom, right, top, left, each behind the last comma.
std::optional<Frame64> ParseNumbers(const std::string& text) {
  std::string rest = text;
  std::int64_t numbers[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const auto comma = rest.rfind(',');
    if (comma == std::string::npos) return std::nullopt;
    numbers[i] = ReadNumber(rest.c_str() + comma + 1);
    rest.erase(comma);
  }
  numbers[3] = ReadNumber(rest.c_str());
  const Frame64 f{numbers[3], numbers[2], numbers[1], numbers[0]};
  if (f.right <= f.left || f.bottom <= f.top) return std::nullopt;
  return f;
}

bool FitsInt(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

std::optional<QRect> ParseFrameRectangle(const std::string& text) {
  const auto f = ParseNumbers(text);
  if (!f) return std::nullopt;
  const std::int64_t width = f->right - f->left, height = f->bottom - f->top;
  // QRect keeps right = left + width - 1 in an int.
  if (!FitsInt(f->left) || !FitsInt(f->top) || !FitsInt(width) || !FitsInt(height) ||
      !FitsInt(f->left + width) || !FitsInt(f->top + height))
    return std::nullopt;
  return QRect(static_cast<int>(f->left), static_cast<int>(f->top), static_cast<int>(width),
               static_cast<int>(height));
}

std::string FormatFrameRectangle(const QRect& frame) {
  return std::to_string(frame.left()) + "," + std::to_string(frame.top()) + "," +
         std::to_string(std::int64_t(frame.left()) + frame.width()) + "," +
         std::to_string(std::int64_t(frame.top()) + frame.height());
}

QRect RestoredFrame(const std::string& stored, const QList<QRect>& screens) {
  if (const auto f = ParseNumbers(stored)) {
    const std::int64_t width = f->right - f->left, height = f->bottom - f->top;
    for (const QRect& screen : screens) {
      const std::int64_t sl = screen.left(), st = screen.top();
      const std::int64_t sr = sl + screen.width(), sb = st + screen.height();
      // The band along the top edge (the whole frame when it is lower) must lie on the screen.
      const std::int64_t band = std::min<std::int64_t>(kGrabBand, height);
      if (!(f->left < sr && f->left + width > sl && f->top < sb && f->top + band > st)) continue;
      // A frame larger than the screen shrinks to it and starts at its edge.
      return QRect(width > screen.width() ? screen.left() : static_cast<int>(f->left),
                   height > screen.height() ? screen.top() : static_cast<int>(f->top),
                   static_cast<int>(std::min<std::int64_t>(width, screen.width())),
                   static_cast<int>(std::min<std::int64_t>(height, screen.height())));
    }
  }
  const QPoint origin = screens.isEmpty() ? QPoint(0, 0) : screens.first().topLeft();
  return QRect(origin, QSize(kDefaultWidth, kDefaultHeight));
}
