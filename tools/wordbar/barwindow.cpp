#include "barwindow.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace barwindow {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

xcb_window_t Root(xcb_connection_t* c, xcb_window_t window) {
  auto* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  const xcb_window_t root = reply ? reply->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
  std::free(reply);
  return root;
}

std::vector<xcb_atom_t> States(xcb_connection_t* c, xcb_window_t window, xcb_atom_t state) {
  std::vector<xcb_atom_t> atoms;
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return atoms;
}

// The window as the X server knows it now: Qt can build a widget's window anew under it.
xcb_window_t NativeId(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return static_cast<xcb_window_t>(handle ? handle->winId() : window->winId());
}

}  // namespace

std::optional<QPoint> ServerPosition(const QWidget* window) {
  xcb_connection_t* c = Connection();
  if (!c || !window || !window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  const auto id = NativeId(window);
  const xcb_window_t root = Root(c, id);
  if (root == XCB_WINDOW_NONE) return std::nullopt;
  auto* reply = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
  if (!reply) return std::nullopt;
  const QPoint at(reply->dst_x, reply->dst_y);
  std::free(reply);
  // Qt works in device independent pixels.
  const qreal ratio = window->devicePixelRatioF();
  return ratio > 0 ? QPoint(qRound(at.x() / ratio), qRound(at.y() / ratio)) : at;
}

void SkipTaskbar(QWidget* window, bool skip) { SetState(window, "_NET_WM_STATE_SKIP_TASKBAR", skip); }

void StayOnTop(QWidget* window) { SetState(window, "_NET_WM_STATE_ABOVE", true); }

void SetState(QWidget* window, const char* name, bool on) {
  xcb_connection_t* c = Connection();
  if (!c || !window) return;
  const auto id = NativeId(window);
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  const xcb_atom_t wanted = Atom(c, name);
  if (state == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return;
  // A window the manager holds is changed through it (add 1, remove 0; asked by a program). One
  // just shown may not be held yet, and a manager that takes it reads its own state: both are
  // set, in this order, so whichever the manager sees first says the same.
  if (window->isVisible()) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    event.data.data32[0] = on ? 1 : 0;
    event.data.data32[1] = wanted;
    event.data.data32[3] = 1;
    xcb_send_event(c, 0, Root(c, id), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  // Qt adds its own states to what it finds here when it shows the window.
  std::vector<xcb_atom_t> atoms = States(c, id, state);
  const bool has = std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
  if (has == on) {
    xcb_flush(c);
    return;
  }
  if (on)
    atoms.push_back(wanted);
  else
    atoms.erase(std::remove(atoms.begin(), atoms.end(), wanted), atoms.end());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                      atoms.data());
  xcb_flush(c);
}

}  // namespace barwindow
