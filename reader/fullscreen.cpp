/*
 * Switches the main dialog into and out of full-screen reading, on its full-screen command and on
 * dialog hooks for leaving, minimising and restoring. Entering records the show state and
 * geometry, hides menu, toolbar and status bar, holds off the screen saver and starts cursor
 * hiding; leaving reverses each step and brings the window back to the recorded state. The title
 * bar is made on the first use of the command.
 */
#include "fullscreen.h"

#include <QMenuBar>
#include <QToolBar>

#include "commands.h"
#include "fullscreentitlebar.h"
#include "maindialog.h"
#include "readerrichedit.h"
#include "settings.h"
#include "statusbar.h"

CFullScreen::CFullScreen(CMainDialog& dialog, CSettings& settings)
    : m_dialog(dialog),
      m_settings(settings),
      m_screenSaver(QStringLiteral("Parlanto"), QStringLiteral("Reading full screen")) {
  dialog.SetCommandHandler(ID_FULL_SCREEN, [this] { OnFullScreen(); });
  CMainDialog::Hooks& h = dialog.hooks();
  // Toggles only while in full-screen mode, so a leave request in normal mode does nothing and
  // creates no title bar.
  h.leaveFullScreen = [this] {
    if (m_dialog.FullScreenMode()) OnFullScreen();
  };
  h.onFullScreenMinimised = [this] { OnMinimised(); };
  h.onFullScreenRestored = [this] { OnRestored(); };
}

// The hooks' lambdas capture this, so they are replaced with no-ops before the object goes away;
// the bar is deleted through the QPointer, which is null if Qt already destroyed it with the
// dialog.
CFullScreen::~CFullScreen() {
  CMainDialog::Hooks& h = m_dialog.hooks();
  h.leaveFullScreen = [] {};
  h.onFullScreenMinimised = [] {};
  h.onFullScreenRestored = [] {};
  delete m_titleBar.data();
}

CFullScreenTitleBar* CFullScreen::TitleBar() const { return m_titleBar; }

void CFullScreen::OnFullScreen() {
  if (!m_titleBar) {
    m_titleBar = new CFullScreenTitleBar(&m_dialog, [this](int command) { m_dialog.OnSysCommand(command); });
  }
  m_titleBar->SetText(QString::fromStdString(m_settings.windowTitle));
  SetFullScreen(!m_dialog.FullScreenMode());
  m_dialog.UpdateCommandStates();
}

void CFullScreen::ShowFrameParts(bool show) {
  m_dialog.menuBar()->setVisible(show);
  if (m_dialog.ToolBar()) m_dialog.ToolBar()->setVisible(show);
  if (m_dialog.StatusBar()) m_dialog.StatusBar()->setVisible(show);
}

void CFullScreen::StartCursorHiding() {
  CReaderRichEdit* copy = m_dialog.ReadingCopy();
  copy->SetCursorHiding(m_settings.hideCursor != 0);
  copy->NoteActivity(true);
}

void CFullScreen::SetFullScreen(bool enter) {
  CReaderRichEdit* copy = m_dialog.ReadingCopy();
  if (enter) {
    if (m_dialog.FullScreenMode()) return;
    m_screenSaver.Inhibit();
    // Size type + 1 is compared below with SW_SHOWMAXIMIZED and SW_SHOWMINIMIZED, so the size
    // types must map onto those values.
    m_savedShowCommand = m_dialog.SizeState() + 1;
    // A maximised or minimised window's geometry is not its normal one, so normalGeometry() gives
    // the rectangle it returns to.
    m_savedGeometry = m_dialog.SizeState() == SIZE_RESTORED ? m_dialog.geometry() : m_dialog.normalGeometry();
    StartCursorHiding();
    ShowFrameParts(false);
    m_dialog.SetFullScreenMode(true);
    m_dialog.showFullScreen();
    if (m_titleBar) m_titleBar->Show(true, true);
    copy->setFocus();
    return;
  }
  if (!m_dialog.FullScreenMode()) return;
  m_screenSaver.Release();
  m_dialog.SetFullScreenMode(false);
  copy->SetCursorHiding(false);
  if (m_titleBar) m_titleBar->HideNow();
  ShowFrameParts(true);
  const bool maximised = m_savedShowCommand == SW_SHOWMAXIMIZED;
  if (m_dialog.SizeState() == SIZE_MINIMIZED || !m_dialog.Shown()) {
    // Minimised (or in the tray) meanwhile: it stays there, and coming back brings the earlier
    // state rather than full screen.
    m_dialog.SetWasMaximised(maximised);
    const Qt::WindowStates earlier = maximised ? Qt::WindowMaximized : Qt::WindowNoState;
    m_dialog.setWindowState(m_dialog.Shown() ? earlier | Qt::WindowMinimized : earlier);
  } else if (m_savedShowCommand == SW_SHOWMINIMIZED) {
    m_dialog.setWindowState(Qt::WindowMinimized);
  } else {
    m_dialog.setWindowState(maximised ? Qt::WindowMaximized : Qt::WindowNoState);
  }
  // Qt keeps a maximised window's own size, so the saved rectangle is put back only for normal or
  // minimised returns.
  if (!maximised && m_savedGeometry.isValid()) m_dialog.setGeometry(m_savedGeometry);
}

void CFullScreen::OnMinimised() {
  if (m_titleBar) m_titleBar->Show(false, true);
  m_dialog.ReadingCopy()->SetCursorHiding(false);
}

void CFullScreen::OnRestored() {
  // Back from the task bar or the tray: full screen again.
  m_dialog.showFullScreen();
  if (m_titleBar) m_titleBar->Show(true, true);
  StartCursorHiding();
  m_dialog.ReadingCopy()->setFocus();
}
