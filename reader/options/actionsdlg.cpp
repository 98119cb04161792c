/*
 * Lets the user edit several CSettings flags and the shell-integration state through checkboxes.
 * OnInitDialog copies the settings, and the state read from the program folder, into int members
 * and from there into the controls. OnOK takes the reverse path: controls to members, members to
 * m_settings, then it writes the shell integration and saves the stored sections. The int members
 * are the page's working copy between the controls and m_settings, which is why a failed save can
 * reload m_settings without losing what the user chose.
 */
#include "actionsdlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "lasterror.h"
#include "wrapcheckbox.h"
#include "translatewidgets.h"
#include "settings.h"
#include "shellintegration.h"
#include "storewarning.h"

CActionsDlg::CActionsDlg(CSettings& settings, QWidget* parent) : PropertyPage(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("Others::Actions"));
  // Long texts wrap where the sheet is narrow.
  auto box = [this](const char* text) { return new plat::ui::WrapCheckBox(QString::fromUtf8(text), this); };
  m_minimizeToTrayBox = box("Minimize to tray instead of taskbar");
  m_closeMinimizesBox =
      box("Close button [X] minimizes the main window instead of terminating the application");
  m_hideCursorBox = box("Hide the cursor when shown in full screen mode");
  m_showVoiceSettingsBox = box("Show voice settings dialog when start reading");
  m_showWarningBox = box("Show warning message when start reading");
  m_browserItemsBox = box("Add the shortcut to the extend menu of Internet Explorer");
  m_textFileVerbBox = box("Show the shortcut of Parlanto when right clicking text files");
  m_delayEdit = new QLineEdit(this);
  // The validator sets no range, and an empty or half-typed text still passes it as intermediate,
  // so ControlsToMembers checks whether toInt succeeded.
  m_delayEdit->setValidator(new QIntValidator(m_delayEdit));
  auto* delayBefore = new QLabel(QStringLiteral("Delay"), this);
  auto* delayAfter = new QLabel(QStringLiteral("seconds before starting up from Internet Explorer"), this);
  delayAfter->setWordWrap(true);

  m_saveButton = new QPushButton(QStringLiteral("&Save"), this);
  m_saveButton->setDefault(true);
  m_saveButton->setMinimumSize(plat::ui::DluSize(font(), 50, 14));

  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(delayBefore);
  delayRow->addWidget(m_delayEdit);
  delayRow->addWidget(delayAfter, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_saveButton);
  auto* all = new QVBoxLayout(this);
  for (QCheckBox* b : {m_minimizeToTrayBox, m_closeMinimizesBox, m_hideCursorBox, m_showVoiceSettingsBox,
                       m_showWarningBox, m_browserItemsBox, m_textFileVerbBox})
    all->addWidget(b);
  all->addLayout(delayRow);
  all->addStretch(1);
  all->addLayout(buttons);

  // Nothing on this desktop reads the browser items, and the verb is kept as it was found: an
  // installation turns them on, the page only writes them again.
  for (QWidget* hidden : std::initializer_list<QWidget*>{m_browserItemsBox, m_textFileVerbBox, m_delayEdit,
                                                         delayBefore, delayAfter})
    hidden->hide();

  connect(m_saveButton, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool CActionsDlg::OnInitDialog() {
  m_minimizeToTray = m_settings.minimizeToTray;
  m_closeMinimizes = m_settings.closeMinimizes;
  m_hideCursor = m_settings.hideCursor;
  m_showVoiceSettings = m_settings.showVoiceSettings;
  m_showWarning = m_settings.showWarning;
  m_delay = m_settings.delay;
  // The two shell flags come from the system rather than from m_settings, so their hidden boxes
  // start as the system is now, and OnOK writes that state back.
  const ShellIntegrationState state = ReadShellIntegrationState(m_settings.programFolder);
  m_textFileVerb = state.textFileVerb ? 1 : 0;
  m_browserItems = state.browserItems ? 1 : 0;
  MembersToControls();
  TranslateDialog(this);
  return true;
}

void CActionsDlg::ControlsToMembers() {
  m_minimizeToTray = m_minimizeToTrayBox->isChecked() ? 1 : 0;
  m_closeMinimizes = m_closeMinimizesBox->isChecked() ? 1 : 0;
  m_hideCursor = m_hideCursorBox->isChecked() ? 1 : 0;
  m_showVoiceSettings = m_showVoiceSettingsBox->isChecked() ? 1 : 0;
  m_browserItems = m_browserItemsBox->isChecked() ? 1 : 0;
  m_textFileVerb = m_textFileVerbBox->isChecked() ? 1 : 0;
  m_showWarning = m_showWarningBox->isChecked() ? 1 : 0;
  bool ok = false;
  // Text that does not parse keeps the previous m_delay; for example, an empty field leaves the
  // value that was loaded from the settings.
  const int delay = m_delayEdit->text().toInt(&ok);
  if (ok) m_delay = delay;
}

void CActionsDlg::MembersToControls() {
  m_minimizeToTrayBox->setChecked(m_minimizeToTray != 0);
  m_closeMinimizesBox->setChecked(m_closeMinimizes != 0);
  m_hideCursorBox->setChecked(m_hideCursor != 0);
  m_showVoiceSettingsBox->setChecked(m_showVoiceSettings != 0);
  m_browserItemsBox->setChecked(m_browserItems != 0);
  m_textFileVerbBox->setChecked(m_textFileVerb != 0);
  m_showWarningBox->setChecked(m_showWarning != 0);
  m_delayEdit->setText(QString::number(m_delay));
}

void CActionsDlg::OnOK() {
  ControlsToMembers();
  // Only six fields go into m_settings; the text-file verb and the browser items are passed to
  // ApplyShellIntegration and are never stored there.
  m_settings.minimizeToTray = m_minimizeToTray;
  m_settings.closeMinimizes = m_closeMinimizes;
  m_settings.delay = m_delay;
  m_settings.showVoiceSettings = m_showVoiceSettings;
  m_settings.showWarning = m_showWarning;
  m_settings.hideCursor = m_hideCursor;
  // Each part goes into the store whole or not at all; either failing is said once.
  std::uint32_t error = ERROR_SUCCESS;
  // error keeps the code of the last failing step; when both steps fail, the save's code replaces
  // the shell one, and one message is shown either way.
  if (!ApplyShellIntegration(m_settings.programFolder, m_textFileVerb != 0, m_browserItems != 0))
    error = GetLastError();
  if (!m_settings.Save(CSettings::kActions | CSettings::kMainFrame)) error = GetLastError();
  if (error == ERROR_SUCCESS) return;
  // The kept code is set again as the last error just before the warning, because the calls made
  // after the failure may have changed it.
  SetLastError(error);
  ShowSettingsNotSaved(this);
  // Reloading both sections puts m_settings back to what is stored, so the rest of the program
  // does not run on unsaved values, while the members and controls keep the user's choice.
  m_settings.Load(CSettings::kActions | CSettings::kMainFrame);
}
