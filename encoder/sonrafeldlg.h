#pragma once
// The converter's dialog: a queue of wave files encoded one after another into one folder.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "encodeworker.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class CSonrafelDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSonrafelDlg(CEncodeWorker::EncodeFunction encode = nullptr, QWidget* parent = nullptr);
  ~CSonrafelDlg() override;

  int StartNextFile();
  void UpdateButtons();
  bool UpdateFreeSpace(const std::string& folder);

  void OnAdd();
  void OnRemove();
  void OnPlay();
  void OnBrowse();
  void OnStart();
  void OnStop();
  void OnTimer();
  void OnConvertStarted();
  void OnConvertDone();
  void OnConvertFailed(const std::string& text);
  // false: the user chose to let the conversion go on. While it asks, a file encoded meanwhile
  // waits to take its name, and the next file to start, until the answer.
  bool QueryExit();
  // A report has come in while the exit question is open, and waits for the answer.
  bool Held() const { return held_.has_value(); }
  // Ends as Exit does, asking nothing (a logout or kill).
  void EndSession();

  // The free-space line for a folder shown under shownName.
  static std::string FreeSpaceText(const std::string& shownName, bool ok, std::uint64_t freeBytes);
  // The MP3 file an input becomes in the output folder (which ends in "/").
  static std::string Mp3NameFor(const std::string& outputFolder, const std::string& input);

  // The output folder at start: the program folder of a build where the user may write there;
  // else (an installed suite, even one installed for this user alone) the user's music folder,
  // else the home folder.
  static std::string DefaultOutputFolder(const std::string& programFolder);

  const std::string& OutputFolder() const { return outputFolder_; }
  void SetOutputFolder(const std::string& folder);  // "/" appended when missing
  QListWidget* List() const { return list_; }
  QString StatusText() const;
  QPushButton* Button(int id) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnInitDialog();
  void ShowStatus(const QString& text);
  // The files the queue reads, every one still listed.
  std::vector<std::string> ListedFiles() const;
  // After a stop or failure: the part written takes the MP3 name only when no file has it.
  void SettleCutShort();
  // The worker's report, held while the exit question is open.
  void OnReport(bool ok, const std::string& text);

  CEncodeWorker worker_;
  QListWidget* list_;
  QPushButton *start_, *stop_, *exit_, *add_, *remove_, *play_, *browse_;
  QLabel* freeSpace_;
  QLineEdit* folderEdit_;
  QLabel* status_;
  QProgressBar* progress_;
  QTimer timer_;
  QElapsedTimer startTime_;
  std::string outputFolder_;
  std::string input_, mp3_;
  std::string working_;  // the hidden file the current MP3 is written to
  bool asking_ = false;  // the exit question is open
  std::optional<std::pair<bool, std::string>> held_;  // a report that came in meanwhile
};
