/*
 * Two adapters let the reading and the options reach the main window: CWindowReadingHost answers
 * ReadingHost from the dialog and the document commands, and CWindowOptionsHost answers
 * OptionsHost from the dialog and the reading control. Every method forwards one call, and neither
 * class keeps state beyond the references it is built with, so the window, the document commands
 * and the reading control must outlive them.
 */
#include "windowhosts.h"

#include <QProgressBar>

#include "documentcommands.h"
#include "maindialog.h"
#include "statuspanes.h"

CWindowReadingHost::CWindowReadingHost(CMainDialog& dialog, const CDocumentCommands& documents)
    : m_dialog(dialog), m_documents(documents) {}

QWidget* CWindowReadingHost::Window() { return &m_dialog; }

void CWindowReadingHost::ShowReadingView(bool reading) { m_dialog.Layout(true, reading); }

void CWindowReadingHost::SetStatus(const QString& text, ReadingStatus icon) {
  // Reading and Ready pick the icons of the same name; any other status shows Stopped.
  m_dialog.SetStatusText(text, icon == ReadingStatus::Reading ? StatusIcon::Reading
                               : icon == ReadingStatus::Ready ? StatusIcon::Ready
                                                               : StatusIcon::Stopped);
}

void CWindowReadingHost::SetProgress(int percent) {
  // Without a progress bar the percentage is dropped.
  if (m_dialog.Progress()) m_dialog.Progress()->setValue(percent);
}

bool CWindowReadingHost::IsMinimised() const {
  // Any one of the three is enough, so a window that is not shown counts as minimised.
  return m_dialog.isMinimized() || !m_dialog.Shown() || m_dialog.SizeState() == SIZE_MINIMIZED;
}

bool CWindowReadingHost::InFullScreen() const { return m_dialog.FullScreenMode(); }

void CWindowReadingHost::LeaveFullScreen() {
  if (m_dialog.hooks().leaveFullScreen) m_dialog.hooks().leaveFullScreen();
}

void CWindowReadingHost::UpdateCommandStates() { m_dialog.UpdateCommandStates(); }

QString CWindowReadingHost::DocumentPath() const { return m_documents.DocumentPath(); }

CWindowOptionsHost::CWindowOptionsHost(CMainDialog& dialog, CReadingControl& reading)
    : m_dialog(dialog), m_reading(reading) {}

QComboBox* CWindowOptionsHost::LanguageCombo() const { return m_dialog.LanguageCombo(); }

QComboBox* CWindowOptionsHost::VoiceCombo() const { return m_dialog.VoiceCombo(); }

CReaderRichEdit* CWindowOptionsHost::ReadingCopy() const { return m_dialog.ReadingCopy(); }

void CWindowOptionsHost::ApplyStoredFonts() { m_reading.ApplyStoredFonts(); }

void CWindowOptionsHost::TakeLanguageChoice() { m_reading.OnLanguageChange(); }

int CWindowOptionsHost::ReadingWordEnd() const { return m_reading.WordEnd(); }
