#pragma once
// "Dubbing scheme": the voice, rate and volume a build without control tags is spoken with, and,
// with "Enable playback settings", the tempo, pitch and speed changes applied to it afterwards.
// The build dialog's Settings button opens it over the first characters of the text to build.
// Load and Save read and write .sch files; OK makes the dialog's values the reader's scheme
// (nothing is written), Cancel keeps the scheme file in use as it was when the dialog opened.
//
// Preview speaks the preview text into a wave file in the temporary folder, dubs it when the
// playback settings are on, and plays it. A second preview, OK, Cancel and closing stop the
// running one; the preview's files are gone when the dialog ends.
#include <QDialog>

#include <atomic>
#include <memory>
#include <string>

#include "buildaudiodialog.h"
#include "dubbingscheme.h"
#include "flagworker.h"
#include "speechengine.h"
#include "waveplayer.h"

class CSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class CDubbingSchemeDialog : public QDialog {
  Q_OBJECT
 public:
  CDubbingSchemeDialog(CSettings& settings, QWidget* parent = nullptr);
  ~CDubbingSchemeDialog() override;

  // Set by the caller before the dialog runs.
  QString previewText;   // the first characters of the text to build, without line breaks
  QString documentPath;  // the preview files are named after it

  // OnInitDialog, then the dialog's own loop; IDOK or IDCANCEL.
  int DoModal();
  bool OnInitDialog();

  void OnLanguageChange();
  void OnVoiceChange();
  void OnPlaybackCheck();
  void OnTempoEdit();
  void OnPitchEdit();
  void OnSpeedEdit();
  void OnHScroll();
  void OnPreview();
  void OnLoadScheme();
  void OnSaveScheme();
  void OnReset();
  void OnOK();
  void OnCancel();
  // Stops speaking, dubbing and playing.
  void StopPreview();

  // The scheme as the controls show it.
  DubbingScheme DialogValues() const;
  // A preview is speaking, dubbing or playing.
  bool Previewing() const;
  QString StatusText() const;
  QString SchemeLabelText() const;
  QString SpokenPreviewPath() const { return QString::fromStdString(m_spokenPath); }

  QComboBox* LanguageCombo() const { return m_language; }
  QComboBox* VoiceCombo() const { return m_voice; }
  QSlider* RateSlider() const { return m_rate; }
  QSlider* VolumeSlider() const { return m_volume; }
  QCheckBox* PlaybackCheck() const { return m_playback; }
  QSlider* TempoSlider() const { return m_tempo; }
  QSlider* PitchSlider() const { return m_pitch; }
  QSlider* SpeedSlider() const { return m_speed; }
  QLineEdit* TempoEdit() const { return m_tempoEdit; }
  QLineEdit* PitchEdit() const { return m_pitchEdit; }
  QLineEdit* SpeedEdit() const { return m_speedEdit; }
  QLineEdit* PreviewEdit() const { return m_previewEdit; }
  QPushButton* PreviewButton() const { return m_previewButton; }

 public slots:
  void done(int result) override;
  void reject() override;  // Escape and closing the window: Cancel

 private:
  // The older engine's notices of the preview it speaks from this thread.
  class PreviewListener : public SpeechListener {
   public:
    explicit PreviewListener(CDubbingSchemeDialog* dialog) : m_dialog(dialog) {}
    void onSpeechStarted() override { m_dialog->OnSpeakStarted(); }
    void onSpeechFinished() override;
    void onSpeechFailed() override;
    void onSpeechWord(int, int) override {}

   private:
    CDubbingSchemeDialog* m_dialog;
  };

  void Build();
  // Shows settings.dubbingScheme in the controls.
  void ShowScheme();
  void ShowSchemeName();
  void OnNumberEdit(QLineEdit* edit, QSlider* slider);
  // The folder the Load and Save dialogs start in.
  QString SchemeFolder() const;
  // Loads path into the scheme; on failure the scheme stays as it was and the reason is shown.
  bool LoadInto(const std::string& path);
  void PreviewFailed();
  void OnSpeakStarted();
  void OnSpeakDone();
  void OnDubDone();
  void OnFailed(const std::string& text);
  // Checks the spoken file and plays it.
  void PlaySpoken();
  void OnPlayDone(unsigned play);
  void RemovePreviewFiles();
  void SetStatus(const QString& text);

  CSettings& m_settings;
  int m_voiceIndex = -1;
  std::string m_pathAtOpening;

  QLabel* m_schemeLabel = nullptr;
  QComboBox* m_language = nullptr;
  QComboBox* m_voice = nullptr;
  QSlider* m_rate = nullptr;
  QSlider* m_volume = nullptr;
  QCheckBox* m_playback = nullptr;
  QSlider* m_tempo = nullptr;
  QSlider* m_pitch = nullptr;
  QSlider* m_speed = nullptr;
  QLineEdit* m_tempoEdit = nullptr;
  QLineEdit* m_pitchEdit = nullptr;
  QLineEdit* m_speedEdit = nullptr;
  QLineEdit* m_previewEdit = nullptr;
  QPushButton* m_previewButton = nullptr;
  QLabel* m_status = nullptr;

  // The preview.
  std::string m_previewFolder;  // made for each preview inside the temporary folder
  std::string m_spokenPath, m_playbackPath;
  int m_previewing = 0;  // from the start of a preview until its speaking ends or is stopped
  bool m_playStopped = false;
  unsigned m_play = 0;  // counts plays, so that a stopped play's late notice is recognised
  std::atomic<int> m_speakRunning{0};
  CFlagWorker m_speakWorker;
  CFlagWorker m_dubWorker;
  std::unique_ptr<PreviewListener> m_listener;
  CWavePlayer m_player;
};

// The scheme's share of a build: its voice, rate and volume for the single step, whether the
// step is dubbed, the dubbing with the scheme's tempo, pitch and speed, this dialog behind the
// build dialog's Settings button, and the scheme's name. documentPath names the preview files.
BuildDubbingHook SchemeDubbingHook(CSettings& settings, const QString& documentPath);
