#pragma once
// Full-screen reading: the reading copy over the whole screen, without frame, menu, toolbar or
// status bar, under a sliding title bar of its own. "F&ull screen" (F11) switches it on and off;
// Escape, Stop, the end of reading and the bar's Maximize leave it, and the window comes back in
// the state it had before (normal with its place and size, maximised, or minimised). While it is
// on, the desktop's screen saver is held off and an idle mouse cursor is hidden when the user
// wants that ("Hide Cursor").
#include <QPointer>
#include <QRect>

#include "screensaver.h"

class CFullScreenTitleBar;
class CommandWindow;
class CSettings;
class FullScreenHost;

// The show commands a window can be given back.
enum : int { SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

class CFullScreen {
 public:
  // Gives the window its full-screen command. window and host are the same main window.
  CFullScreen(CommandWindow& window, FullScreenHost& host, CSettings& settings);
  ~CFullScreen();
  CFullScreen(const CFullScreen&) = delete;
  CFullScreen& operator=(const CFullScreen&) = delete;

  // The command: creates the bar at its first use, gives it the title, switches the mode.
  void OnFullScreen();
  void SetFullScreen(bool enter);
  // Escape, Stop and the end of reading: the window as it was before.
  void Leave();
  // In full-screen mode the window went to the task bar or the tray, or came back from there.
  void OnMinimised();
  void OnRestored();

  // The window's last size type + 1 when full screen began: what leaving it shows again.
  int SavedShowCommand() const { return m_savedShowCommand; }
  // Null until the command was first used.
  CFullScreenTitleBar* TitleBar() const;
  plat::ui::ScreenSaverInhibitor& ScreenSaver() { return m_screenSaver; }

 private:
  void StartCursorHiding();

  CommandWindow& m_window;
  FullScreenHost& m_host;
  CSettings& m_settings;
  QPointer<CFullScreenTitleBar> m_titleBar;
  int m_savedShowCommand = SW_SHOWNORMAL;
  QRect m_savedGeometry;
  plat::ui::ScreenSaverInhibitor m_screenSaver;
};
