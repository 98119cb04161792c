#pragma once
// "Others::Actions" of the options sheet: the tray, the close button, the cursor in full screen
// and the dialogs shown when reading starts. Its save also writes the text-file verb and the
// browser items again, in the state the page found them (their boxes, and the browser's delay,
// stay hidden), so that their texts follow the interface language and the program folder.
#include <string>

#include "treesheet.h"

class CSettings;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CActionsDlg : public plat::ui::PropertyPage {
  Q_OBJECT
 public:
  explicit CActionsDlg(CSettings& settings, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  // The page's "&Save" and the sheet's OK; the page stays open.
  void OnOK() override;

  QCheckBox* MinimizeToTrayBox() const { return m_minimizeToTrayBox; }
  QCheckBox* CloseMinimizesBox() const { return m_closeMinimizesBox; }
  QCheckBox* HideCursorBox() const { return m_hideCursorBox; }
  QCheckBox* ShowVoiceSettingsBox() const { return m_showVoiceSettingsBox; }
  QCheckBox* BrowserItemsBox() const { return m_browserItemsBox; }
  QCheckBox* TextFileVerbBox() const { return m_textFileVerbBox; }
  QCheckBox* ShowWarningBox() const { return m_showWarningBox; }
  QLineEdit* DelayEdit() const { return m_delayEdit; }
  QPushButton* SaveButton() const { return m_saveButton; }

 private:
  void ControlsToMembers();
  void MembersToControls();

  CSettings& m_settings;
  int m_minimizeToTray = 0;
  int m_closeMinimizes = 0;
  int m_hideCursor = 0;
  int m_showVoiceSettings = 0;
  int m_browserItems = 0;
  int m_textFileVerb = 0;
  int m_showWarning = 0;
  int m_delay = 0;

  QCheckBox* m_minimizeToTrayBox = nullptr;
  QCheckBox* m_closeMinimizesBox = nullptr;
  QCheckBox* m_hideCursorBox = nullptr;
  QCheckBox* m_showVoiceSettingsBox = nullptr;
  QCheckBox* m_browserItemsBox = nullptr;
  QCheckBox* m_textFileVerbBox = nullptr;
  QCheckBox* m_showWarningBox = nullptr;
  QLineEdit* m_delayEdit = nullptr;
  QPushButton* m_saveButton = nullptr;
};
