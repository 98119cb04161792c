#pragma once
// "Insert Tags": one control tag written through a dialog instead of by hand: a pause with its
// length, a switch of voice, rate and volume, or a wave file to play. The main window's
// Insert/Modify Tags command and a double click on a tag run it, empty for a new tag or filled
// from the tag at the caret. Browse helps choose a voice (the voice picker) or a wave file
// (converting other sound files on request). What passes OK always forms a tag the reader
// recognises; the caller writes it with WriteControlTag(m_kind, m_value, m_rate, m_volume).
#include <QDialog>
#include <QString>

class CSettings;
class QComboBox;
class QLineEdit;
class QPushButton;

class CInsertTagsDialog : public QDialog {
  Q_OBJECT
 public:
  // documentPath: the open document, whose folder audio tags are relative to.
  CInsertTagsDialog(CSettings& settings, const QString& documentPath, QWidget* parent = nullptr);

  // Set by the caller before the dialog runs (m_value: a tag's inner text to change, else
  // empty); read after OK.
  int m_kind = 0;
  QString m_value;
  QString m_rate;
  QString m_volume;

  int exec() override;
  // Fills the controls, the tag's fields split into their edits (exec() runs it first).
  bool OnInitDialog();
  void OnKindChange();
  void OnOK();
  void OnBrowse();

  QComboBox* KindBox() const { return m_kindBox; }
  QLineEdit* ValueEdit() const { return m_valueEdit; }
  QLineEdit* RateEdit() const { return m_rateEdit; }
  QLineEdit* VolumeEdit() const { return m_volumeEdit; }
  QPushButton* BrowseButton() const { return m_browse; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  void ControlsToMembers();
  void MembersToControls();
  std::string DocumentFolder() const;
  // Refuses the field: selected, focused, "Invalid input!".
  void Invalid(QLineEdit* field);
  bool CheckWaveFile();

  CSettings& m_settings;
  QString m_documentPath;
  QComboBox* m_kindBox = nullptr;
  QLineEdit* m_valueEdit = nullptr;
  QLineEdit* m_rateEdit = nullptr;
  QLineEdit* m_volumeEdit = nullptr;
  QPushButton* m_browse = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};
