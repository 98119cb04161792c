#pragma once
// The small programs' voice settings: for one reading language at a time, the installed voices
// of that language, the one it reads with (marked), its rate and volume, a spoken sample, and
// "&Save", which keeps them as the language's voice settings. The word bar opens it from its
// menu and the dialog stays open after saving; the screen saver opens it from its settings
// dialog, where "&OK" saves and closes and the language cannot be changed.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>

#include "speechengine.h"

class CReaderRichEdit;
class QComboBox;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;

// What a program hands the dialog. The pointers must outlive it.
struct VoiceOptionsSettings {
  SpeechSettings* tables = nullptr;
  // The language shown first (the program's default reading language).
  int defaultLanguage = 1033;
  // Keeps one language's rate, volume and voice where the program stores them.
  std::function<bool(int languageId)> saveLanguage;
  // The program's own reading flag (null: never reading); no sample is spoken while it is set.
  const bool* isReading = nullptr;
  // The screen saver's variant.
  bool saverTemplate = false;
};

class CVoiceOptionsDlg : public QDialog, public SpeechListener {
  Q_OBJECT
 public:
  explicit CVoiceOptionsDlg(const VoiceOptionsSettings& settings, QWidget* parent = nullptr);
  ~CVoiceOptionsDlg() override;

  // The images of the voice list: the language's chosen voice, and every other one.
  enum : int { kChosenImage = 0, kOtherImage = 1 };

  void OnLanguageChange();
  void OnVoiceClick(QTreeWidgetItem* item);
  bool SelectVoiceByName(const QString& name);
  void OnPreview();
  // "&Save": keeps rate, volume and voice of the current language.
  void OnOK();
  // "E&xit", Escape and closing the window: asks to save a change, stops the sample, closes.
  void OnCancel();
  bool IsChanged();

  int OnPreviewStarted();
  int OnPreviewDone();
  int OnPreviewWord(int start, int end);

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

  // The image a voice list row carries (kChosenImage or kOtherImage), -1 for none.
  int ItemImage(const QTreeWidgetItem* item) const;
  int SelectedVoice() const { return m_selectedVoice; }
  bool PreviewRunning() const { return m_previewRunning != 0; }
  QComboBox* LanguageCombo() const { return m_languageCombo; }
  QTreeWidget* VoiceList() const { return m_voiceList; }
  QSlider* RateSlider() const { return m_rateSlider; }
  QSlider* VolumeSlider() const { return m_volumeSlider; }
  CReaderRichEdit* PreviewBox() const { return m_previewBox; }
  QPushButton* PreviewButton() const { return m_previewButton; }
  QPushButton* SaveButton() const { return m_saveButton; }
  QPushButton* ExitButton() const { return m_exitButton; }

 private:
  void onSpeechStarted() override { OnPreviewStarted(); }
  void onSpeechFinished() override { OnPreviewDone(); }
  void onSpeechWord(int start, int end) override { OnPreviewWord(start, end); }

  void Build();
  bool OnInitDialog();
  // Keeps the current language's rate, volume and voice; false (with a box) when there is none.
  bool Save();
  void ControlsToMembers();
  void MembersToControls();
  // The language index a combo row stands for (-1 for none).
  int LanguageOfRow(int row) const;
  int RowOfLanguage(int languageIndex) const;
  QString SampleFor(int languageIndex) const;
  void StopPreview();

  SpeechSettings& m_tables;
  int m_defaultLanguage;
  std::function<bool(int)> m_saveLanguage;
  const bool* m_isReading;
  bool m_saver;

  int m_currentLanguage = -1;  // index into the language table
  int m_selectedVoice = -1;    // index into the voice table
  int m_previewRunning = 0;
  bool m_spoke = false;  // a sample was started since the last stop

  // Members of the data exchange.
  QString m_languageText;
  int m_rate = 0;
  int m_volume = 0;

  QIcon m_images[2];
  QComboBox* m_languageCombo = nullptr;
  QTreeWidget* m_voiceList = nullptr;
  QSlider* m_rateSlider = nullptr;
  QSlider* m_volumeSlider = nullptr;
  CReaderRichEdit* m_previewBox = nullptr;
  QPushButton* m_previewButton = nullptr;
  QPushButton* m_saveButton = nullptr;
  QPushButton* m_exitButton = nullptr;
};
