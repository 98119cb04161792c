/*
 * Answers, through Qt's own X11 connection, whether an X11 display is in use and how large a
 * numbered window is. The connection is looked up again on each call, and a size is given only
 * when the number gets both a window-attributes reply and a geometry reply.
 */
#include "x11window.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace x11 {
namespace {

xcb_connection_t* Connection() {
  auto* app = qGuiApp;
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool Available() { return Connection() != nullptr; }

std::optional<QSize> WindowSize(unsigned long long window) {
  xcb_connection_t* c = Connection();
  // X ids are 32 bits, so a larger number or zero names no window.
  if (!c || window == 0 || window > 0xFFFFFFFFull) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window);
  // Both questions go out before either answer is awaited; a pixmap answers only the second.
  const auto isWindow = xcb_get_window_attributes(c, id);
  const auto geometry = xcb_get_geometry(c, id);
  xcb_generic_error_t* error = nullptr;
  auto* attributes = xcb_get_window_attributes_reply(c, isWindow, &error);
  // Errors are freed unread; only whether a reply came decides the result.
  std::free(error);
  error = nullptr;
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, geometry, &error);
  std::free(error);
  const bool known = attributes != nullptr;
  std::free(attributes);
  if (!reply || !known) {
    std::free(reply);
    return std::nullopt;
  }
  const QSize size(reply->width, reply->height);
  std::free(reply);
  return size;
}

}  // namespace x11
