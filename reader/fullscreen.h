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
class CMainDialog;
class CSettings;

// The show commands a window can be given back.
enum : int { SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

class CFullScreen {
 public:
  // Gives the window its full-screen command and the hooks that leave and re-enter full screen.
  CFullScreen(CMainDialog& dialog, CSettings& settings);
  ~CFullScreen();
  CFullScreen(const CFullScreen&) = delete;
  CFullScreen& operator=(const CFullScreen&) = delete;

  // The command: creates the bar at its first use, gives it the title, switches the mode.
  void OnFullScreen();
  void SetFullScreen(bool enter);

  // The window's last size type + 1 when full screen began: what leaving it shows again.
  int SavedShowCommand() const { return m_savedShowCommand; }
  // Null until the command was first used.
  CFullScreenTitleBar* TitleBar() const;
  plat::ui::ScreenSaverInhibitor& ScreenSaver() { return m_screenSaver; }

 private:
  void ShowFrameParts(bool show);
  void OnMinimised();
  void OnRestored();
  void StartCursorHiding();

  CMainDialog& m_dialog;
  CSettings& m_settings;
  QPointer<CFullScreenTitleBar> m_titleBar;
  int m_savedShowCommand = SW_SHOWNORMAL;
  QRect m_savedGeometry;
  plat::ui::ScreenSaverInhibitor m_screenSaver;
};
