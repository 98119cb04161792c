#pragma once
// "Converting...": turns one sound file the reader cannot play (MPEG layer 1, 2 or 3, AIFF, raw
// PCM) into a 16-bit PCM wave file that an audio tag can use. The Insert Tags dialog opens it
// when the user agrees to convert a chosen file: it first asks where to save the wave file, then
// decodes on a worker thread with a progress bar, the elapsed time and Cancel. Ended with OK, the
// wave file stands under OutputName(); a stop keeps the shorter wave decoded so far where no file
// of that name was, and a failure leaves no new wave file (a file it was to replace stays as it
// was, also when the program is killed: the new wave is written under a hidden name first).
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <thread>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

// The input layer's kind for a file, by the extension of its name (case ignored): ".mp3",
// ".mp2", ".mp1", ".raw", ".aiff"; any other name is read by its header.
int SoundInputKindOf(const std::string& path);

// Decodes input (read as SoundInputType says) into a 16-bit PCM wave file at the input's rate
// and channel count, dropping the decoder's delay at the start of MPEG input. Runs until the
// input ends or ConvertingFlag is cleared; both are success (0), and the wave's header then
// matches what was written. Non-zero on failure, with the reason in the thread's last error and
// no output file left behind. blockWritten, when given, runs after each block of sound written;
// inputFault, when given, tells whether it was the input that could not be opened or read.
int DecodeMp3ToWave(const std::string& input, const std::string& output,
                    const std::function<void()>& blockWritten = {}, bool* inputFault = nullptr);

class CConvertDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CConvertDialog(QWidget* parent = nullptr);
  ~CConvertDialog() override;

  void SetInputName(const QString& path) { m_inputName = path; }
  // The wave file chosen in the save dialog.
  QString OutputName() const { return m_outputName; }

  // Asks for the wave file's name and converts: Accepted when the wave file stands, Rejected
  // when the user cancelled or the conversion failed (the reason was shown).
  int DoModal();
  // 1 when the worker started, -1 (reason shown, or in the last error text) when not.
  int StartConversion();
  // Why the wave may not be written under that name (it is the sound being converted, under any
  // name), as LastErrorText; empty when it may.
  std::string OutputRefusal(const QString& output) const;
  // False when the user lets a running conversion go on, or when it had already ended before
  // Cancel (the dialog ends with its outcome); otherwise it is stopped. While it asks, a finished
  // wave waits to be put in place: after a Yes a file it was to replace stays as it was.
  bool QueryStop();
  void OnCancel();

  bool Converting() const;
  // Runs on the worker after each block of sound it wrote (tests hold the conversion there).
  void SetBlockWritten(std::function<void()> fn) { m_blockWritten = std::move(fn); }
  QProgressBar* Progress() const { return m_progress; }
  QLabel* Status() const { return m_status; }
  QPushButton* CancelButton() const { return m_cancel; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool OnInitDialog();
  void OnConvertStarted();
  void OnTimer();
  void OnConvertDone(int job);
  void OnConvertFailed(int job, const QString& text);
  // Decodes into `working`, a hidden file beside output, which the dialog puts in place when done.
  void ConvertThread(int job, std::string input, std::string output, std::string working);
  void JoinWorker();
  QString OutputFileName() const;

  QString m_inputName;
  QString m_outputName;
  QProgressBar* m_progress = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_cancel = nullptr;
  QTimer m_timer;  // timer 1: status and progress every 100 ms
  QElapsedTimer m_started;
  std::thread m_worker;
  int m_job = 0;        // reports of any other job are dropped
  bool m_asking = false;  // the stop question is open: reports wait for its answer
  int m_pendingDone = 0;  // a report that came in meanwhile: 1 done, -1 failed
  QString m_pendingText;
  // The worker's outcome, written before it drops the flag and read only after joining it: a stop
  // that finds the flag already down takes the outcome from here when its report is still queued.
  int m_outcome = 0;
  QString m_outcomeText;
  std::string m_working;  // the hidden file being written, until it is put in place or settled
  std::function<void()> m_blockWritten;
};
