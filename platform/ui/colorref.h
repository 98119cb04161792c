#pragma once
// Colours as the settings store them: 0x00BBGGRR. The stored number is kept as it is; only what
// is painted goes through QColor.
#include <QColor>
#include <cstdint>

namespace plat::ui {

using COLORREF = std::uint32_t;

constexpr COLORREF Rgb(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline COLORREF FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

}  // namespace plat::ui
