#pragma once
// The screen saver's "Settings" dialog, shown when it is started with "/c" or without a switch:
// the list of text files it reads (Add, Remove, View), whether they are read in list order or at
// random, and three further dialogs: the reading fonts and colours, the output settings and the
// voice settings. OK checks that every listed file still exists, then stores the list and the
// order; Cancel stores nothing of this dialog (what the three further dialogs stored when they
// closed with OK stays stored).
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace murmora {
class CSettings;
}

class CSaverSettingsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSaverSettingsDlg(murmora::CSettings& settings, QWidget* parent = nullptr);

  bool OnInitDialog();
  // The status line and which buttons can be pressed.
  bool UpdateFileListState();
  void OnAdd();
  void OnRemove();
  // Opens the list's current item with the desktop's program for it.
  void ViewSelectedFile();
  void OnListDoubleClick();
  void OnFontsSettings();
  void OnOutputSettings();
  void OnVoiceSettings();
  void OnOK();
  void OnCancel();

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

  QListWidget* FileList() const { return m_fileList; }
  QLabel* StatusLine() const { return m_statusLine; }
  QPushButton* AddButton() const { return m_addButton; }
  QPushButton* RemoveButton() const { return m_removeButton; }
  QPushButton* ViewButton() const { return m_viewButton; }
  QPushButton* OkButton() const { return m_okButton; }
  QPushButton* CancelButton() const { return m_cancelButton; }
  QPushButton* OutputButton() const { return m_outputButton; }
  QPushButton* VoiceButton() const { return m_voiceButton; }
  QRadioButton* SequentialButton() const { return m_sequential; }
  QRadioButton* RandomlyButton() const { return m_randomly; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  // Adds a path unless the list holds exactly that text already.
  void AddPath(const QString& path);

  murmora::CSettings& m_settings;
  QPushButton* m_viewButton = nullptr;
  QPushButton* m_addButton = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_removeButton = nullptr;
  QPushButton* m_fontsButton = nullptr;
  QPushButton* m_outputButton = nullptr;
  QPushButton* m_voiceButton = nullptr;
  QListWidget* m_fileList = nullptr;
  QLabel* m_statusLine = nullptr;
  QRadioButton* m_sequential = nullptr;
  QRadioButton* m_randomly = nullptr;
};
