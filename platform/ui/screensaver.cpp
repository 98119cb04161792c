/*
 * Holds the screen saver off through the session bus's ScreenSaver service, falling back to the X
 * server's own suspension when the bus is not connected or the current request fails. Inhibit
 * sends an asynchronous call numbered by m_request. Its answer counts only if it belongs to the
 * latest request while the hold is still wanted; otherwise the granted cookie is given straight
 * back. Release clears the wish, advances the number, resumes any display hold and un-inhibits a
 * granted cookie.
 */
#include "screensaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace plat::ui {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

QDBusMessage Call(const char* method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

class X11SaverHold : public DisplaySaverHold {
 public:
  ~X11SaverHold() override { Resume(); }
  bool Suspend() override {
    // A second Suspend keeps the connection already open.
    if (m_display) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    // Suspension came with version 1.1 of the extension.
    if (!XScreenSaverQueryExtension(display, &event, &error) || !XScreenSaverQueryVersion(display, &major, &minor) ||
        (major < 1 || (major == 1 && minor < 1))) {
      // On failure the connection is closed again, so nothing stays open.
      XCloseDisplay(display);
      return false;
    }
    XScreenSaverSuspend(display, True);
    // Flushed so the suspension reaches the server now: nothing else is ever sent on this
    // connection to carry it.
    XFlush(display);
    m_display = display;
    return true;
  }
  void Resume() override {
    if (!m_display) return;
    XScreenSaverSuspend(m_display, False);
    XCloseDisplay(m_display);
    m_display = nullptr;
  }

 private:
  Display* m_display = nullptr;
};

}  // namespace

std::unique_ptr<DisplaySaverHold> MakeX11SaverHold() { return std::make_unique<X11SaverHold>(); }

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString& application, const QString& reason,
                                           const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_application(application), m_reason(reason) {
  // Only the xcb platform gets the X fallback. Elsewhere m_display stays null and HoldDisplay does
  // nothing.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) m_display = MakeX11SaverHold();
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() { Release(); }

void ScreenSaverInhibitor::SetDisplayHold(std::unique_ptr<DisplaySaverHold> hold) {
  // A hold already taken is resumed before it is replaced; the new hold starts untaken.
  if (m_displayHeld && m_display) m_display->Resume();
  m_displayHeld = false;
  m_display = std::move(hold);
}

// No service to ask: the display server is told itself.
void ScreenSaverInhibitor::HoldDisplay() {
  if (m_displayHeld || !m_display) return;
  m_displayHeld = m_display->Suspend();
}

void ScreenSaverInhibitor::Inhibit() {
  if (m_wanted) return;
  m_wanted = true;
  if (!m_bus.isConnected()) {
    HoldDisplay();
    return;
  }
  QDBusMessage message = Call("Inhibit");
  message << m_application << m_reason;
  // Inhibit (request 1), Release (2), Inhibit (3): the answer to 1 arrives with request 1 against
  // m_request 3 and is treated as stale.
  const int request = ++m_request;
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<quint32> reply = *w;
    if (reply.isError()) {
      // An error from a stale request is dropped. One from the current request falls back to the
      // display's hold if it is still wanted.
      if (request == m_request) {
        if (m_wanted) HoldDisplay();
        emit answered(false);
      }
      return;
    }
    const quint32 cookie = reply.value();
    // m_held already true means an earlier grant is kept, so this second cookie is given back too.
    if (request != m_request || !m_wanted || m_held) {
      // Released (or asked again) meanwhile: this grant is nobody's.
      SendUnInhibit(cookie);
      return;
    }
    m_cookie = cookie;
    m_held = true;
    emit answered(true);
  });
}

void ScreenSaverInhibitor::Release() {
  m_wanted = false;
  // Advancing the number makes any answer still in flight count as stale.
  ++m_request;
  if (m_displayHeld) {
    m_displayHeld = false;
    if (m_display) m_display->Resume();
  }
  if (!m_held) return;
  m_held = false;
  SendUnInhibit(m_cookie);
}

void ScreenSaverInhibitor::SendUnInhibit(quint32 cookie) {
  QDBusMessage message = Call("UnInhibit");
  message << cookie;
  // Without a connected bus nothing is sent.
  if (m_bus.isConnected()) m_bus.asyncCall(message, 5000);
}

}  // namespace plat::ui
