#include "screensaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace plat::ui {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

QDBusMessage Call(const char* method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString& application, const QString& reason,
                                           const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_application(application), m_reason(reason) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() { Release(); }

void ScreenSaverInhibitor::Inhibit() {
  if (m_wanted) return;
  m_wanted = true;
  if (!m_bus.isConnected()) return;
  QDBusMessage message = Call("Inhibit");
  message << m_application << m_reason;
  const int request = ++m_request;
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<quint32> reply = *w;
    if (reply.isError()) {
      if (request == m_request) emit answered(false);
      return;
    }
    const quint32 cookie = reply.value();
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
  ++m_request;
  if (!m_held) return;
  m_held = false;
  SendUnInhibit(m_cookie);
}

void ScreenSaverInhibitor::SendUnInhibit(quint32 cookie) {
  QDBusMessage message = Call("UnInhibit");
  message << cookie;
  if (m_bus.isConnected()) m_bus.asyncCall(message, 5000);
}

}  // namespace plat::ui
