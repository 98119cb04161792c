/*
 * Full-screen reading for one window seen through two interfaces: CommandWindow gives the widget
 * and the command table, FullScreenHost the reading copy, frame parts and size state. The
 * constructor only registers the full-screen command, so the window itself must call Leave,
 * OnMinimised and OnRestored. Entering records how to come back and strips the frame; leaving
 * reverses it.
 */
#include "fullscreen.h"

#include <QWidget>

#include "commands.h"
#include "commandwindow.h"
#include "fullscreenhost.h"
#include "fullscreentitlebar.h"
#include "readerrichedit.h"
#include "settings.h"

CFullScreen::CFullScreen(CommandWindow& window, FullScreenHost& host, CSettings& settings)
    : m_window(window),
      m_host(host),
      m_settings(settings),
      m_screenSaver(QStringLiteral("Parlanto"), QStringLiteral("Reading full screen")) {
  window.SetCommandHandler(ID_FULL_SCREEN, [this] { OnFullScreen(); });
}

// Only the bar needs freeing, as no hooks are registered; the QPointer is null if Qt already
// destroyed the bar with its parent.
CFullScreen::~CFullScreen() { delete m_titleBar.data(); }

void CFullScreen::Leave() {
  if (m_host.FullScreenMode()) OnFullScreen();
}

CFullScreenTitleBar* CFullScreen::TitleBar() const { return m_titleBar; }

void CFullScreen::OnFullScreen() {
  if (!m_titleBar) {
    m_titleBar = new CFullScreenTitleBar(m_window.Window(), [this](int command) { m_host.OnSysCommand(command); });
  }
  m_titleBar->SetText(QString::fromStdString(m_settings.windowTitle));
  SetFullScreen(!m_host.FullScreenMode());
  m_window.UpdateCommandStates();
}

void CFullScreen::StartCursorHiding() {
  CReaderRichEdit* copy = m_host.ReadingCopy();
  copy->SetCursorHiding(m_settings.hideCursor != 0);
  copy->NoteActivity(true);
}

void CFullScreen::SetFullScreen(bool enter) {
  QWidget& window = *m_window.Window();
  CReaderRichEdit* copy = m_host.ReadingCopy();
  if (enter) {
    if (m_host.FullScreenMode()) return;
    m_screenSaver.Inhibit();
    m_savedShowCommand = m_host.SizeState() + 1;
    m_savedGeometry = m_host.SizeState() == SIZE_RESTORED ? window.geometry() : window.normalGeometry();
    StartCursorHiding();
    m_host.ShowFrameParts(false);
    m_host.SetFullScreenMode(true);
    window.showFullScreen();
    if (m_titleBar) m_titleBar->Show(true, true);
    copy->setFocus();
    return;
  }
  if (!m_host.FullScreenMode()) return;
  m_screenSaver.Release();
  m_host.SetFullScreenMode(false);
  copy->SetCursorHiding(false);
  // HideNow skips the slide, so the bar is gone before the frame parts reappear.
  if (m_titleBar) m_titleBar->HideNow();
  m_host.ShowFrameParts(true);
  const bool maximised = m_savedShowCommand == SW_SHOWMAXIMIZED;
  if (m_host.SizeState() == SIZE_MINIMIZED || !m_host.Shown()) {
    // Minimised (or in the tray) meanwhile: it stays there, and coming back brings the earlier
    // state rather than full screen.
    m_host.SetWasMaximised(maximised);
    const Qt::WindowStates earlier = maximised ? Qt::WindowMaximized : Qt::WindowNoState;
    // Shown but minimised, a maximised start gives WindowMaximized | WindowMinimized, so restoring
    // brings it back maximised; hidden in the tray, only the earlier state is set.
    window.setWindowState(m_host.Shown() ? earlier | Qt::WindowMinimized : earlier);
  } else if (m_savedShowCommand == SW_SHOWMINIMIZED) {
    window.setWindowState(Qt::WindowMinimized);
  } else {
    window.setWindowState(maximised ? Qt::WindowMaximized : Qt::WindowNoState);
  }
  if (!maximised && m_savedGeometry.isValid()) window.setGeometry(m_savedGeometry);
}

// Slides the bar out and hides it after the slide, and stops cursor hiding while the window is
// away.
void CFullScreen::OnMinimised() {
  if (m_titleBar) m_titleBar->Show(false, true);
  m_host.ReadingCopy()->SetCursorHiding(false);
}

void CFullScreen::OnRestored() {
  // Back from the task bar or the tray: full screen again.
  m_window.Window()->showFullScreen();
  if (m_titleBar) m_titleBar->Show(true, true);
  StartCursorHiding();
  m_host.ReadingCopy()->setFocus();
}
