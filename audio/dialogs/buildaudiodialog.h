#pragma once
// "Build audio file": turns the reading copy's text, or a part of it, into one wave file. The
// reader's Build command fills in the voice and runs it; for MP3 output it then hands the wave to
// the compression dialog.
//
// A build runs in stages (buildstages.h), one at a time, each begun by a one-shot timer a pacing
// pause after the last one ended: speak a step into a wave file, resample it to the chosen
// quality, and with control tags link the steps (without tags, dub the single step when the
// scheme asks for it).
// Stage workers are threads that report through queued calls carrying their job's number; a
// stop clears the running flag, joins the worker and drops whatever it had queued. All
// temporary files live in a folder made for the build inside the settings' temporary folder,
// under names made from the output file's stem; the folder goes with them at every end.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "buildstages.h"
#include "buildsteps.h"
#include "flagworker.h"
#include "speechengine.h"

class CReaderRichEdit;
class CSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The dubbing scheme's share of a build; filled by the dubbing scheme work. While it is empty the
// dubbing check is kept as the user leaves it, no build is dubbed and Settings stays disabled.
struct BuildDubbingHook {
  // The scheme's voice, rate and volume for a dubbed step; false keeps the document's.
  std::function<bool(BuildVoice& voice)> speakingVoice;
  // Whether the scheme's playback is on, so that the resampled step is dubbed.
  std::function<bool()> playbackOn;
  // The dubbing itself, run on the dub worker under DubRunning: the input wave into the output
  // wave, with the frames of sound it wrote. 0 with the reason in LastErrorText.
  std::function<int(const std::string& input, const std::string& output, std::uint64_t* frames)> dubWave;
  // The Settings button: the scheme dialog over the first characters of the text to build.
  std::function<void(QWidget* owner, const QString& previewText)> openSettings;
  // The scheme's name for the "Selected scheme:" line.
  std::function<QString()> schemeName;
};

class CBuildAudioDialog : public QDialog {
  Q_OBJECT
 public:
  // Results of DoModal, as the Build command reads them.
  enum : int { kResultBuilt = 1, kResultNone = 2 };
  enum : int { kFormatMp3 = 0, kFormatWave = 1 };

  CBuildAudioDialog(CSettings& settings, CReaderRichEdit* readingCopy, QWidget* parent = nullptr);
  ~CBuildAudioDialog() override;

  // Set by the caller before the dialog runs.
  int rate = 0;
  int volume = 100;
  int voiceIndex = -1;
  int dubbingEnabled = 0;
  QString documentPath;  // audio tags are found from its folder; the output name is proposed from it
  BuildDubbingHook dubbing;

  // What the Build command reads afterwards. IDOK with result 1: MP3 output, the wave waits in
  // waveName (full path) to be encoded to mp3Name and moved to encoderOutput, a free name beside
  // outputPath, then put in place with PlaceEncodedOutput; or Wave output, the file is in place
  // and its message shown. IDOK with result 2: the user left with Exit.
  // IDCANCEL: a failure or a confirmed Stop, the reason in LastErrorText.
  int result = kResultNone;
  int outputFormatIndex = kFormatMp3;
  std::string waveName, mp3Name, outputPath, encoderOutput;
  // Moves the encoded file to outputPath, replacing an old one only when the user agreed; false
  // with the reason in LastErrorText (the encoded file is then deleted).
  bool PlaceEncodedOutput();
  // The text with the hidden name the encoder wrote to replaced by the output's.
  std::string NamingTheOutput(std::string text) const;

  // The pause before each stage; 1000 ms unless a test or a benchmark shortens it.
  void SetStagePacing(int ms) { m_pacingMs = ms; }

  // OnInitDialog, then the dialog's own loop; IDOK or IDCANCEL.
  int DoModal();
  bool OnInitDialog();

  // Buttons and controls.
  void OnOK();  // Start
  void OnStop();
  void OnCancel();  // Exit and Escape
  void OnSettings();
  void OnDubbingCheck();

  // A build is under way (Start has run and the dialog has not come back to idle).
  bool Building() const { return m_busy; }
  // Asks before a running build is stopped; 0 when the user keeps it, 1 when nothing runs now.
  // While it asks, the build begins no further stage and puts no file in place: Yes stops it
  // there, No lets it go on from where it waited.
  int ConfirmStop();
  // The build has come to a step that waits for the stop question's answer.
  bool Held() const { return static_cast<bool>(m_held); }
  // Deletes every temporary file this build has made, and its folder.
  void RemoveBuildFiles();

  QComboBox* WhatCombo() const { return m_what; }
  QComboBox* QualityCombo() const { return m_quality; }
  QComboBox* FormatCombo() const { return m_format; }
  QCheckBox* DubbingCheck() const { return m_dubbingCheck; }
  QPushButton* StartButton() const { return m_start; }
  QPushButton* StopButton() const { return m_stop; }
  QPushButton* ExitButton() const { return m_exit; }
  QPushButton* SettingsButton() const { return m_settingsButton; }
  QString StatusText() const;
  int StepCount() const { return m_steps ? m_steps->StepCount() : 0; }

 public slots:
  void done(int result) override;
  void reject() override;

 private:
  using Stage = BuildStage;

  // The older engine's notifications of the step it speaks from the user-interface thread.
  class StepListener : public SpeechListener {
   public:
    explicit StepListener(CBuildAudioDialog* dialog) : m_dialog(dialog) {}
    void onSpeechStarted() override { m_dialog->OnSpeakStarted(); }
    void onSpeechFinished() override;
    void onSpeechFailed() override;
    void onSpeechWord(int start, int end) override { m_dialog->OnWordPosition(start, end); }

   private:
    CBuildAudioDialog* m_dialog;
  };

  void Build();
  std::string TextToBuild() const;
  bool ChooseOutput();
  // The file a name chosen in the save dialog stands for, and the format it is built in: a name
  // ending in ".wav" or ".mp3" is built in that format whichever the box shows; another sound
  // format's extension, or none, gets the chosen format's.
  QString SettledOutput(const QString& chosen, int* format) const;
  // Why an output of that name would write over what the build reads (its document, an audio
  // tag's sound), as LastErrorText; empty when it would not.
  std::string OutputRefusal(const std::string& output) const;
  bool PrepareBuild();
  void ErrorEnd();
  void ShowIdle();
  void ShowBusy();
  void KeepChoices();
  void StopBuild();
  int PrepareNextStep();
  void StartStage(Stage stage);
  void OnStageTimer();
  void OnTick();
  int SelectedRate() const;
  bool Dubbed() const;
  void SetStatus(const QString& text);
  void SetNote(const QString& text);
  // The end of a failed stage: idle, the reason shown, the temporaries gone, IDCANCEL.
  void FailBuild(const std::string& text);
  // A hidden name beside the output that no file has; empty with the last error set.
  std::string FreeNameBesideOutput() const;
  // Gives the file the output's name; an old output goes only when the user agreed.
  bool PlaceOutput(const std::string& file);
  // The Place stage: moves the finished wave to the output and ends with the success message.
  void FinishWave(const std::string& wave, bool doneNote);
  // Whether the finished wave holds all the sound the steps made; if not, the build fails
  // saying which step fell short, before the output is touched.
  bool ResultHoldsEverySound(const std::string& wave);
  void FinishBuild();

  // The stages, in buildstages.cpp; buildstages.h says what each does and in which order.
  int StartCopyStep();
  void OnCopyDone(const std::vector<BuildAudioCopy>& copied);
  void OnCopyFailed(const std::string& text);
  void OnPlaceDone();
  int StartSpeakStep();
  int StartResampleStep();
  int StartDubStep();
  int StartLinkStep();
  void OnSpeakStarted();
  void OnWordPosition(int start, int end);
  void OnSpeakDone();
  void OnSpeakFailed(const std::string& text);
  void OnResampleStarted();
  void OnResampleDone();
  bool CountStepSound();
  std::uint64_t RecordStepSound();
  void OnResampleFailed(const std::string& text);
  void OnDubStarted();
  void OnDubDone();
  void OnDubFailed(const std::string& text);
  void OnLinkStarted();
  void OnLinkDone();
  void OnLinkFailed(const std::string& text);

  CSettings& m_settings;
  CReaderRichEdit* m_copy;

  QComboBox* m_what = nullptr;
  QComboBox* m_quality = nullptr;
  QComboBox* m_format = nullptr;
  QCheckBox* m_dubbingCheck = nullptr;
  QLabel* m_schemeLabel = nullptr;
  QLabel* m_scheme = nullptr;
  QPushButton* m_settingsButton = nullptr;
  QLabel* m_note = nullptr;
  QProgressBar* m_compileProgress = nullptr;
  QLabel* m_status = nullptr;
  QProgressBar* m_stepProgress = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_stop = nullptr;
  QPushButton* m_exit = nullptr;

  int m_pacingMs = 1000;
  QTimer m_ticker;      // the elapsed-time texts, every 100 ms while building
  QTimer m_stageTimer;  // one-shot: the next stage
  Stage m_pending = Stage::None;
  QElapsedTimer m_stageStart;
  bool m_busy = false;
  bool m_replaceAgreed = false;  // the output existed when the user chose it
  bool m_asking = false;         // the stop question is open
  std::function<void()> m_held;  // the step that waits for its answer

  std::unique_ptr<CBuildStepDriver> m_steps;
  std::string m_workFolder;  // made for this build inside the temporary folder
  std::optional<CBuildFiles> m_files;
  // By the full names of the tags' files, which the build reads: no output may be one of them.
  std::vector<BuildAudioCopy> m_audioToCopy;
  std::deque<BuildAudioCopy> m_audioToResample;
  int m_stageStep = 0;         // the step whose files the current stage works on
  std::string m_stageAudio;    // the audio tag's file of that step, when it is one
  std::uint64_t m_stepBytes = 0;  // sound of the steps resampled so far
  // Frames of sound each step made, in the output's format, as it was made (resampled or
  // dubbed), by step number: the end of the build checks that all of them reached the result.
  std::map<int, std::uint64_t> m_stepFrames;
  std::atomic<std::uint64_t> m_dubbedFrames{0};
  std::map<int, std::uint64_t> m_linkedFrames;  // what of each step the link put into the wave
  std::string m_stepText;      // the text of the step being spoken
  BuildVoice m_stepVoice;

  std::atomic<int> m_speaking{0};
  std::atomic<int> m_linking{0};
  std::atomic<int> m_linkPercent{0};
  std::atomic<int> m_copying{0};
  std::atomic<int> m_copyAt{0};  // the file of m_audioToCopy being copied
  std::atomic<int> m_placing{0};
  std::string m_placeFile;  // the finished wave beside the output, until it takes the output's name
  std::atomic<bool> m_placeMoved{false};  // the wave is there: the name is this build's to delete
  bool m_placeNote = false;  // the build ends with "Done!"
  CFlagWorker m_speakWorker;
  CFlagWorker m_dubWorker;
  CFlagWorker m_linkWorker;
  CFlagWorker m_resampleWorker;
  CFlagWorker m_copyWorker;
  CFlagWorker m_placeWorker;
  // The older engine speaks on this thread and reports through this listener.
  std::unique_ptr<StepListener> m_listener;
};
