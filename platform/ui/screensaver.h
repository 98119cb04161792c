#pragma once
// Keeps the desktop's screen saver from starting while a program shows something full screen,
// through the session's org.freedesktop.ScreenSaver service (the way video players ask for it).
// It lasts only as long as the program holds it and is never stored in the user's settings, so a
// screen saver the user switched off stays off afterwards. Without a session bus or without the
// service nothing happens; no call ever waits on the UI thread.
#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace plat::ui {

class ScreenSaverInhibitor : public QObject {
  Q_OBJECT
 public:
  // bus: the session's bus unless a test hands in its own.
  ScreenSaverInhibitor(const QString& application, const QString& reason,
                       const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~ScreenSaverInhibitor() override;

  // Asks the service to hold the screen saver off (once; a second call while held does nothing).
  void Inhibit();
  // Lets the screen saver start again. A grant that arrives after this is given back at once.
  void Release();
  // Inhibit was asked for and not released since.
  bool Wanted() const { return m_wanted; }
  // The service has granted the request and it is not yet released.
  bool Held() const { return m_held; }

 signals:
  // The service answered an Inhibit (granted or refused).
  void answered(bool granted);

 private:
  void SendUnInhibit(quint32 cookie);

  QDBusConnection m_bus;
  QString m_application;
  QString m_reason;
  bool m_wanted = false;
  bool m_held = false;
  quint32 m_cookie = 0;
  int m_request = 0;  // the Inhibit whose answer counts
};

}  // namespace plat::ui
