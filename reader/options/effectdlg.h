#pragma once
// The effects of reading: hide the control tags, and the typing effect (the unread text hidden).
// The options sheet shows it as "GUI::Effect settings" with its own "&Save"; the "&Effect
// settings" command runs it alone with "&OK" and "&Cancel". Both take effect when reading next
// starts.
#include "treesheet.h"

class CSettings;
class QCheckBox;
class QPushButton;

class CEffectDlg : public plat::ui::PropertyPage {
  Q_OBJECT
 public:
  // Stand-alone by default; the options sheet clears the flag.
  explicit CEffectDlg(CSettings& settings, QWidget* parent = nullptr);

  void SetStandAlone(bool standAlone) { m_standAlone = standAlone ? 1 : 0; }
  bool StandAlone() const { return m_standAlone != 0; }

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void reject() override { OnCancel(); }

  QCheckBox* HideTagsBox() const { return m_hideTagsBox; }
  QCheckBox* TypingEffectBox() const { return m_typingEffectBox; }
  QPushButton* OkButton() const { return m_okButton; }
  QPushButton* CancelButton() const { return m_cancelButton; }

 private:
  void ControlsToMembers();
  void MembersToControls();

  CSettings& m_settings;
  int m_typingEffect = 0;
  int m_hideTags = 0;
  int m_standAlone = 1;
  QCheckBox* m_hideTagsBox = nullptr;
  QCheckBox* m_typingEffectBox = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};
