#pragma once
// The engine's dialog: takes one job from the registry, encodes it on a worker and reports to
// the calling window. It is never shown.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <string>

#include "encodeworker.h"
#include "engineservices.h"

class QLabel;
class QProgressBar;
class QEventLoop;

struct DravelinServices {
  IJobStore* store;
  IMessenger* messenger;
  IFileSystem* files;
  CEncodeWorker::EncodeFunction encode;  // EncodeWaveToMp3 unless a test passes another
};

class CDravelinDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CDravelinDlg(DravelinServices services, QWidget* parent = nullptr);
  ~CDravelinDlg() override;

  // Runs the job without showing a window; returns IDOK after a success, else IDCANCEL.
  int RunHidden();

  void OnInitDialog();
  int StartConversion();
  void OnConvertStarted();
  void OnTimer();
  void OnConvertDone();
  void OnConvertFailed(const std::string& text);
  int OnEncoderStop();
  // On a close or OK: stops an encoding in progress as a stop message does; never asks.
  void QueryExit();
  // Ends as a close does (a close message, a logout or kill): the caller hears of a stop.
  void EndSession();

  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  QString StatusText() const;
  // Why the failure could not be left in the store for the caller; ERROR_SUCCESS when it was.
  std::uint32_t ReportError() const { return reportError_; }

 private:
  plat::ipc::LRESULT OnMessage(std::uint32_t msg, plat::ipc::WPARAM, plat::ipc::LPARAM);
  // The window that started the job has gone (its program was killed).
  bool CallerGone();
  // Ends the job as a stop does and deletes its files, which no caller will take any more.
  void AbandonJob();
  void End(int result);

  DravelinServices services_;
  CEncodeWorker worker_;
  QLabel* status_;
  QProgressBar* progress_;
  QTimer timer_;
  QElapsedTimer startTime_;
  std::string WaveFileName, MP3FileName, OutputFileName;
  plat::ipc::WindowHandle caller_ = 0;
  plat::ipc::WindowHandle own_ = 0;
  bool ended_ = false;
  int result_ = 0;
  std::uint32_t reportError_ = 0;
  QEventLoop* loop_ = nullptr;
};
