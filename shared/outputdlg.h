#pragma once
// The output settings: the default reading language and the quality of the newer engine's
// speech, with a spoken sample of both before they are kept. The reader shows it as a page of its
// options sheet ("Voice::Voice output settings", with its own "&Save" button); the word bar and
// the screen saver run it alone as the plain dialog "Output settings", whose quality list is
// hidden so that previews and saving keep their stored default.
#include <QString>
#include <functional>

#include "speechengine.h"
#include "treesheet.h"

class CReaderRichEdit;
class CSettings;
class QComboBox;
class QLabel;
class QPushButton;

// What a small program hands the stand-alone dialog: its tables and the two values it changes.
struct OutputDlgSettings {
  SpeechSettings* tables = nullptr;
  int* defaultLanguage = nullptr;
  int* defaultOutputFormat = nullptr;
  // Keeps the two values where the program stores them; false when that failed.
  std::function<bool()> save;
  // The program's own reading flag (null: never reading).
  const bool* isReading = nullptr;
};

class COutputDlg : public plat::ui::PropertyPage, public SpeechListener {
  Q_OBJECT
 public:
  // The reader's page over its settings object (stand-alone flag 0).
  explicit COutputDlg(CSettings& settings, QWidget* parent = nullptr);
  // A small program's dialog (stand-alone flag 1). The pointers must outlive the dialog.
  explicit COutputDlg(const OutputDlgSettings& settings, QWidget* parent = nullptr);
  ~COutputDlg() override;

  static const char kSampleSentence[];
  // Where the speech settings program is configured: a program path (no arguments) in this
  // value. The button is offered only while it names an executable file.
  static constexpr const char* kSettingsProgramKey = "General\\Voice Settings";
  static constexpr const char* kSettingsProgramValue = "Speech Settings Program";
  // The configured program when it is an executable file, else "".
  static QString SpeechSettingsProgram();

  bool OnInitDialog() override;
  // The save button (and the sheet's OK): keeps the language and the quality. The page stays
  // open; the stand-alone dialog closes with OK when the values were kept.
  void OnOK() override;
  // Stops the preview; the stand-alone dialog closes with Cancel.
  void OnCancel() override;
  void OnPreview();
  void OnRunSapiSettings();
  void OnLanguageChange();
  int OnPreviewStarted();
  int OnPreviewDone();
  int OnPreviewWord(int start, int end);

  void done(int result) override;

  int StandAlone() const { return m_standAlone; }
  bool PreviewRunning() const { return m_previewRunning != 0; }
  QComboBox* LanguageCombo() const { return m_languageCombo; }
  QComboBox* QualityCombo() const { return m_qualityCombo; }
  CReaderRichEdit* PreviewBox() const { return m_previewBox; }
  QPushButton* PreviewButton() const { return m_previewButton; }
  QPushButton* SapiSettingsButton() const { return m_sapiButton; }
  QPushButton* SaveButton() const { return m_saveButton; }
  QPushButton* CancelButton() const { return m_cancelButton; }

 private:
  void onSpeechStarted() override { OnPreviewStarted(); }
  void onSpeechFinished() override { OnPreviewDone(); }
  void onSpeechWord(int start, int end) override { OnPreviewWord(start, end); }

  void Build();
  void ControlsToMembers();
  void MembersToControls();
  bool Reading() const;
  QString SampleFor(int languageIndex) const;
  void StopPreview();

  SpeechSettings& m_tables;
  int& m_defaultLanguage;
  int& m_defaultOutputFormat;
  std::function<bool()> m_save;
  const bool* m_isReading;
  int m_standAlone;
  int m_previewRunning = 0;
  bool m_spoke = false;  // a preview was started since the last stop

  // Members of the data exchange.
  QString m_languageText;
  QString m_qualityText;
  QString m_previewText;

  QComboBox* m_languageCombo = nullptr;
  QComboBox* m_qualityCombo = nullptr;
  CReaderRichEdit* m_previewBox = nullptr;
  QPushButton* m_previewButton = nullptr;
  QPushButton* m_sapiButton = nullptr;
  QPushButton* m_saveButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QLabel* m_qualityLabel = nullptr;
};
