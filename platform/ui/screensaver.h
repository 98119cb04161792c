#pragma once
// Keeps the desktop's screen saver from starting while a program shows something full screen,
// through the session's org.freedesktop.ScreenSaver service (the way video players ask for it),
// and, where no such service answers on an X11 display, through the X server's own screen-saver
// suspension, which also covers its power saving. It lasts only as long as the program holds it
// and is never stored in the user's settings, so a screen saver the user switched off stays off
// afterwards; only what was taken is given back. No call ever waits on the UI thread.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

namespace plat::ui {

// Holds the display server's own screen saver (and its blanking) off.
class DisplaySaverHold {
 public:
  virtual ~DisplaySaverHold() = default;
  // True when the hold was taken.
  virtual bool Suspend() = 0;
  // Gives back what Suspend took.
  virtual void Resume() = 0;
};

// The X screen-saver extension's suspension, on a connection of its own to $DISPLAY (the
// server undoes it when that connection closes, so a killed program leaves nothing held).
std::unique_ptr<DisplaySaverHold> MakeX11SaverHold();

class ScreenSaverInhibitor : public QObject {
  Q_OBJECT
 public:
  // bus: the session's bus unless a test hands in its own. The display's own hold is the X11
  // one when the program runs on X11, else none.
  ScreenSaverInhibitor(const QString& application, const QString& reason,
                       const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~ScreenSaverInhibitor() override;

  // The display's own hold to fall back on (tests hand in theirs; null: none).
  void SetDisplayHold(std::unique_ptr<DisplaySaverHold> hold);

  // Asks the service to hold the screen saver off (once; a second call while held does nothing).
  void Inhibit();
  // Lets the screen saver start again. A grant that arrives after this is given back at once.
  void Release();
  // Inhibit was asked for and not released since.
  bool Wanted() const { return m_wanted; }
  // The service has granted the request and it is not yet released.
  bool Held() const { return m_held; }
  // The display's own hold is taken (the service was missing) and not yet released.
  bool DisplayHeld() const { return m_displayHeld; }

 signals:
  // The service answered an Inhibit (granted or refused).
  void answered(bool granted);

 private:
  void SendUnInhibit(quint32 cookie);
  void HoldDisplay();

  QDBusConnection m_bus;
  QString m_application;
  QString m_reason;
  std::unique_ptr<DisplaySaverHold> m_display;
  bool m_wanted = false;
  bool m_held = false;
  bool m_displayHeld = false;
  quint32 m_cookie = 0;
  int m_request = 0;  // the Inhibit whose answer counts
};

}  // namespace plat::ui
