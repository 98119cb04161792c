#pragma once
// Voice, rate and volume of one reading language, with a spoken sample that is followed word by
// word in the preview box. One class serves three uses:
//   - the first page of the options sheet ("Voice::Voice settings"): its "&Save" button writes the
//     language's settings to the store, and leaving the page or the sheet asks about unsaved
//     changes;
//   - the stand-alone "Voice settings" dialog before reading and from the main window's command:
//     OK changes the language's settings in memory only and keeps "Show Voice Settings";
//   - the voice picker of the Insert Tags dialog: it starts from the caller's voice, rate and
//     volume and stores nothing.
// After OK the caller reads VoiceIndex(), Rate() and Volume().
#include <QIcon>
#include <QString>
#include <memory>

#include "speechengine.h"
#include "treesheet.h"

class CReaderRichEdit;
class CSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CVoiceSettingDlg : public plat::ui::PropertyPage {
  Q_OBJECT
 public:
  // The voice list's marks, also kept in each item's data under kMarkRole.
  enum Mark { kOwnVoice = 0, kOtherVoice = 1 };
  static constexpr int kMarkRole = Qt::UserRole;

  // Stand-alone by default; the options sheet clears the flag with SetStandAlone(false).
  explicit CVoiceSettingDlg(CSettings& settings, QWidget* parent = nullptr);
  ~CVoiceSettingDlg() override;

  // What a caller may set before the dialog runs.
  void SetStandAlone(bool standAlone) { m_standAlone = standAlone ? 1 : 0; }
  // The language shown first (a language record's name); empty shows none.
  void SetLanguageName(const QString& name) { m_languageName = name; }
  // The voice selected first (an index of the voice table); -1 none.
  void SetVoiceIndex(int index) { m_voiceIndex = index; }
  // The voice picker: starts from this rate (-10..10) and volume (0..100), stores nothing.
  void SetPicker(int rate, int volume);

  // The choice after OK.
  int VoiceIndex() const { return m_voiceIndex; }
  int Rate() const { return m_rate; }
  int Volume() const { return m_volume; }

  bool OnInitDialog() override;
  // Save: the "&Save" (page) or "&OK" (stand-alone, picker) button, and the sheet's OK.
  void OnOK() override;
  // Cancel, Escape and closing the window; the sheet's Cancel.
  void OnCancel() override;
  // The sheet shows another page: unsaved changes are saved or dropped first.
  void OnShowPage(bool shown) override;
  void OnLanguageChange();
  void OnPreview();
  void OnVoiceClick();
  // Marks and selects the voice of that name; false when the list has none.
  bool SelectVoice(const QString& name);
  // The shown rate, volume or voice differ from the shown language's record.
  bool IsChanged();
  bool IsModified() override { return m_languageIndex >= 0 && IsChanged(); }
  // Ends a sample still being spoken and empties the voice list.
  void StopPreviewAndClear();

  int OnPreviewStarted();
  int OnPreviewDone();
  int OnWordPosition(int first, int last);

  void reject() override;

  // Controls, for the sheet's layout and for tests.
  bool StandAlone() const { return m_standAlone != 0; }
  bool Picker() const { return m_picker != 0; }
  bool Previewing() const { return m_previewing != 0; }
  QComboBox* LanguageBox() const { return m_languageBox; }
  QTreeWidget* VoiceList() const { return m_voiceList; }
  QSlider* RateBar() const { return m_rateBar; }
  QSlider* VolumeBar() const { return m_volumeBar; }
  CReaderRichEdit* PreviewBox() const { return m_previewBox; }
  QPushButton* PreviewButton() const { return m_previewButton; }
  QPushButton* OkButton() const { return m_okButton; }
  QPushButton* CancelButton() const { return m_cancelButton; }
  QCheckBox* ShowDialogBox() const { return m_showDialogBox; }
  QLabel* Hint() const { return m_hint; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class PreviewListener;

  void Build();
  void ControlsToMembers();
  void MembersToControls();
  // Yes/No (and Cancel) question about unsaved changes of the page; the answer.
  int AskSaveChanges(unsigned buttons);
  bool AsksAboutChanges() const;
  void StopPreview();
  QTreeWidgetItem* SelectionMark() const;

  CSettings& m_settings;
  int m_voiceIndex = -1;
  int m_languageIndex = -1;
  int m_standAlone = 1;
  int m_picker = 0;
  int m_previewing = 0;
  bool m_spoke = false;  // a sample was started since the last stop
  std::unique_ptr<PreviewListener> m_listener;

  // Members of the data exchange.
  QString m_languageName;
  QString m_previewText;
  int m_rate = 0;
  int m_volume = 0;
  int m_showDialog = 0;

  QComboBox* m_languageBox = nullptr;
  QTreeWidget* m_voiceList = nullptr;
  QSlider* m_rateBar = nullptr;
  QSlider* m_volumeBar = nullptr;
  CReaderRichEdit* m_previewBox = nullptr;
  QPushButton* m_previewButton = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QCheckBox* m_showDialogBox = nullptr;
  QLabel* m_hint = nullptr;
  QStackedWidget* m_hintPlace = nullptr;  // the hint or the check box
  const QIcon m_marks[2];
};
