/*
 * Reads, writes and restores the main window's stored "left,top,right,bottom" rectangle:
 * RestoredFrame parses it with ParseFrameRectangle and keeps it when its top strip lies on a
 * screen, else falls back to 640 x 480 at the first screen's top left.
 */
#include "windowplacement.h"

#include <cstdlib>

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kGrabBand = 20;  // the part of the frame a user grabs to move it

}  // namespace

std::optional<QRect> ParseFrameRectangle(const std::string& text) {
  std::string rest = text;
  // "10,20,110,220" fills them as 220, 110, 20, 10 and gives QRect(10, 20, 100, 200).
  int numbers[4] = {0, 0, 0, 0};  // bottom, right, top, left
  for (int i = 0; i < 3; ++i) {
    const auto comma = rest.rfind(',');
    if (comma == std::string::npos) return std::nullopt;
    numbers[i] = std::atoi(rest.c_str() + comma + 1);
    rest.erase(comma);
  }
  numbers[3] = std::atoi(rest.c_str());
  const int left = numbers[3], top = numbers[2], right = numbers[1], bottom = numbers[0];
  if (right <= left || bottom <= top) return std::nullopt;
  return QRect(left, top, right - left, bottom - top);
}

std::string FormatFrameRectangle(const QRect& frame) {
  return std::to_string(frame.left()) + "," + std::to_string(frame.top()) + "," +
         std::to_string(frame.left() + frame.width()) + "," +
         std::to_string(frame.top() + frame.height());
}

QRect RestoredFrame(const std::string& stored, const QList<QRect>& screens) {
  if (const auto frame = ParseFrameRectangle(stored)) {
    // For "100,50,740,530" the strip is (100, 50, 640, 20), which meets a screen at (0, 0, 1920,
    // 1080), so the frame comes back unchanged.
    const QRect band(frame->left(), frame->top(), frame->width(), kGrabBand);
    for (const QRect& screen : screens) {
      if (screen.intersects(band)) return *frame;
    }
  }
  const QPoint origin = screens.isEmpty() ? QPoint(0, 0) : screens.first().topLeft();
  return QRect(origin, QSize(kDefaultWidth, kDefaultHeight));
}
