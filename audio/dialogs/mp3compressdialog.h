#pragma once
// "Compressing to MP3 format...": hands the wave of a finished build to the engine Dravelin
// through the settings store, starts the engine from the program folder, shows its progress and
// stops it on request. The Build command fills in the three names and runs it.
//
// The engine is a process of our own: it is started without a shell, and a job the user
// cancelled is never left running to put an output file in place afterwards.
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <string>

#include "engineservices.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CMp3CompressDialog : public QDialog {
  Q_OBJECT
 public:
  // programFolder: where the engine program lives, with its closing "/".
  explicit CMp3CompressDialog(std::string programFolder, QWidget* parent = nullptr);
  ~CMp3CompressDialog() override;

  // Set by the caller: the engine's temporary MP3 file, the wave to compress, the final file.
  std::string MP3FileName, WaveFileName, OutputFileName;

  // The wait before the engine starts and each wait of a stop; 1000 ms unless a test or a
  // benchmark shortens it.
  void SetPacing(int ms) { m_pacingMs = ms; }

  // IDOK when the output file is in place; IDCANCEL otherwise, the reason in LastErrorText.
  int DoModal();
  bool OnInitDialog();

  void OnStartTimer();
  void OnWatchTimer();
  void OnEncoderProgress(int percent);
  // False when the user chose to let the engine run on.
  bool StopEngine();
  void Finish();
  void OnCancel();

  int Percent() const { return m_percent; }
  // The engine program still runs (or has not shown itself yet).
  bool EngineAlive() const;
  QString StatusText() const;
  QPushButton* CancelButton() const { return m_cancel; }

 public slots:
  void reject() override;

 private:
  std::string EnginePath() const;
  void End(int result);
  void DeleteJobValues();
  // Writes the job into the store; false when the store cannot be written or kept none of it.
  bool HandOverJob();
  // Takes "Dravelin" once the engine has written it; a live engine seen during a stop is stopped.
  bool TakeEngineWindow();
  void Wait(int ms);

  std::string m_programFolder;
  std::unique_ptr<IJobStore> m_store;
  std::unique_ptr<IMessenger> m_messenger;
  QProcess m_engine;
  plat::ipc::WindowHandle m_ownWindow = 0;  // takes the engine's progress
  plat::ipc::WindowHandle m_engineWindow = 0;
  bool m_engineSeen = false;
  bool m_stopping = false;
  bool m_ended = false;
  int m_percent = 0;
  int m_pacingMs = 1000;
  QElapsedTimer m_startTime;
  QTimer m_startTimer;  // once, a pause after the dialog opens
  QTimer m_watchTimer;  // every 100 ms while the engine works

  QProgressBar* m_progress = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_elapsed = nullptr;
  QPushButton* m_cancel = nullptr;
};
