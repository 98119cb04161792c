#include "sonrafeldlg.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "dialogservice.h"
#include "encodemp3.h"
#include "engineservices.h"
#include "errortext.h"
#include "files.h"
#include "folderbrowser.h"
#include "languagetable.h"
#include "lasterror.h"
#include "messagebox.h"
#include "sessionend.h"
#include "statuslabel.h"
#include "translatedformat.h"
#include "translatewidgets.h"

namespace {

std::string AfterLastSlash(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

CSonrafelDlg::CSonrafelDlg(CEncodeWorker::EncodeFunction encode, QWidget* parent)
    : QDialog(parent), worker_(this, encode ? std::move(encode) : CEncodeWorker::EncodeFunction(&EncodeWaveToMp3)) {
  setWindowTitle(QStringLiteral("Sonrafel"));
  auto* prompt = new QLabel(QStringLiteral("Select the files to be converted to MP3 files:"), this);
  list_ = new QListWidget(this);
  list_->setSortingEnabled(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  start_ = new QPushButton(QStringLiteral("&Start"), this);
  stop_ = new QPushButton(QStringLiteral("S&top"), this);
  exit_ = new QPushButton(QStringLiteral("E&xit"), this);
  add_ = new QPushButton(QStringLiteral("&Add"), this);
  remove_ = new QPushButton(QStringLiteral("&Remove"), this);
  play_ = new QPushButton(QStringLiteral("&Play"), this);
  browse_ = new QPushButton(QStringLiteral("&Browse"), this);
  for (QPushButton* b : {start_, stop_, exit_, add_, remove_, play_, browse_}) b->setAutoDefault(false);
  freeSpace_ = new plat::ui::StatusLabel(this);
  folderEdit_ = new QLineEdit(this);
  folderEdit_->setReadOnly(true);
  status_ = new plat::ui::StatusLabel(this);
  status_->setAlignment(Qt::AlignCenter);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);

  auto* side = new QVBoxLayout;
  side->addWidget(start_);
  side->addStretch();
  side->addWidget(stop_);
  side->addStretch();
  side->addWidget(exit_);
  side->addStretch(3);
  auto* row = new QHBoxLayout;
  row->addWidget(list_, 1);
  row->addLayout(side);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  buttons->addWidget(play_);
  buttons->addStretch();
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderEdit_, 1);
  folderRow->addWidget(browse_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addLayout(row, 1);
  layout->addLayout(buttons);
  layout->addWidget(freeSpace_);
  layout->addLayout(folderRow);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  resize(460, 400);

  connect(add_, &QPushButton::clicked, this, &CSonrafelDlg::OnAdd);
  connect(remove_, &QPushButton::clicked, this, &CSonrafelDlg::OnRemove);
  connect(play_, &QPushButton::clicked, this, &CSonrafelDlg::OnPlay);
  connect(browse_, &QPushButton::clicked, this, &CSonrafelDlg::OnBrowse);
  connect(start_, &QPushButton::clicked, this, &CSonrafelDlg::OnStart);
  connect(stop_, &QPushButton::clicked, this, &CSonrafelDlg::OnStop);
  connect(exit_, &QPushButton::clicked, this, [this] {
    if (QueryExit()) done(IDOK);
  });
  connect(list_, &QListWidget::itemSelectionChanged, this, &CSonrafelDlg::UpdateButtons);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
    if (list_->selectedItems().size() == 1) OnPlay();
  });
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &CSonrafelDlg::OnTimer);
  OnInitDialog();
}

CSonrafelDlg::~CSonrafelDlg() {
  timer_.stop();
  worker_.Stop();
  worker_.Join();
  SettleCutShort();
}

void CSonrafelDlg::OnInitDialog() {
  ShowStatus(Translate(QStringLiteral("Ready.")));
  SetOutputFolder(DefaultOutputFolder(plat::files::ProgramFolder()));
  TranslateDialog(this);
  UpdateButtons();
}

QPushButton* CSonrafelDlg::Button(int id) const {
  switch (id) {
    case 1: return exit_;
    case 1002: return browse_;
    case 1003: return add_;
    case 1004: return play_;
    case 1005: return remove_;
    case 1006: return stop_;
    case 1010: return start_;
  }
  return nullptr;
}

QString CSonrafelDlg::StatusText() const { return status_->text(); }
void CSonrafelDlg::ShowStatus(const QString& text) { status_->setText(text); }

void CSonrafelDlg::SetOutputFolder(const std::string& folder) {
  outputFolder_ = WithSlash(folder);
  folderEdit_->setText(QString::fromStdString(outputFolder_));
  UpdateFreeSpace(outputFolder_);
}

std::string CSonrafelDlg::DefaultOutputFolder(const std::string& programFolder) {
  const auto writable = [](const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
  };
  const QString program = QString::fromStdString(programFolder);
  // An installed suite's folder is for the programs, even where the user may write to it (an
  // install for one user): files left there would stay hidden, and stay behind an uninstall.
  const std::string installed = "/" PARLANTO_INSTALL_DIR;
  const bool isInstalled = programFolder.size() >= installed.size() &&
                           programFolder.compare(programFolder.size() - installed.size(), installed.size(), installed) == 0;
  if (!isInstalled && writable(program)) return programFolder;
  // The desktop's music folder (XDG_MUSIC_DIR of user-dirs.dirs) where it is there to write.
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (writable(music)) return music.toStdString();
  return QDir::homePath().toStdString();
}

std::string CSonrafelDlg::FreeSpaceText(const std::string& shownName, bool ok, std::uint64_t free) {
  const char* name = shownName.c_str();
  if (!ok) return FormatTranslated("Can't access %s", name);
  if (free > 1073741824ULL)
    return FormatTranslated("Free space available in %s is %fG bytes", name, static_cast<double>(free) / 1073741824.0);
  if (free > 1048576ULL)
    return FormatTranslated("Free space available in %s is %fM bytes", name, static_cast<double>(free) / 1048576.0);
  if (free > 1024ULL)
    return FormatTranslated("Free space available in %s is %fK bytes", name, static_cast<double>(free) / 1024.0);
  return FormatTranslated("Free space available in %s is %u bytes", name, static_cast<unsigned>(free));
}

bool CSonrafelDlg::UpdateFreeSpace(const std::string& folder) {
  struct statvfs st {};
  const bool ok = ::statvfs(folder.c_str(), &st) == 0;
  std::string shown = folder;
  if (shown.size() > 1 && shown[1] == ':') shown = Translate(std::string("Driver ")) + shown[0] + ":";
  const std::uint64_t free = ok ? static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize : 0;
  freeSpace_->setText(QString::fromStdString(FreeSpaceText(shown, ok, free)));
  return true;
}

std::string CSonrafelDlg::Mp3NameFor(const std::string& outputFolder, const std::string& input) {
  std::string name = AfterLastSlash(input);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return outputFolder + name + ".mp3";
}

void CSonrafelDlg::UpdateButtons() {
  // Until the worker's report is handled the file is not done: a Start in between would drop
  // the report and encode the same file again.
  const bool converting = ConvertingFlag.load() != 0 || worker_.Busy();
  const int selected = static_cast<int>(list_->selectedItems().size());
  add_->setEnabled(!converting);
  browse_->setEnabled(!converting);
  start_->setEnabled(!converting && list_->count() > 0);
  play_->setEnabled(!converting && selected == 1);
  remove_->setEnabled(!converting && selected >= 1);
  stop_->setEnabled(converting);
}

void CSonrafelDlg::OnAdd() {
  CFolderBrowser dialog;
  dialog.openMode = 1;
  dialog.fileDialog.owner = this;
  dialog.fileDialog.filter = Translate(QStringLiteral("Wave files")) + QStringLiteral("(*.wav)|*.wav|") +
                             Translate(QStringLiteral("All files")) + QStringLiteral("(*.*)|*.*||");
  dialog.fileDialog.flags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  SetLastError(0);
  std::string refused;
  if (dialog.ShowFileDialog() == 1) {
    for (const QString& path : dialog.FileNames()) {
      bool known = false;
      for (int i = list_->count() - 1; i >= 0 && !known; --i) known = list_->item(i)->text() == path;
      if (known) continue;
      // What Start could not read (a pipe, a device, a folder, a file the user may not read) is
      // said now, with its name, rather than when its turn comes. A name with nothing under it
      // is said at Start, as is a file that goes after it was added.
      const std::uint32_t before = GetLastError();
      const int fd = plat::files::OpenRegularFile(QFile::encodeName(path).toStdString());
      if (fd < 0 && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
        std::string reason = SystemErrorText(GetLastError());
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        if (!refused.empty()) refused += "\n";
        refused += FormatTranslated("%s was not added: %s", path.toUtf8().constData(), reason.c_str());
        SetLastError(before);  // said here, not once more as a failure of the file dialog
        continue;
      }
      if (fd >= 0) ::close(fd);
      SetLastError(before);
      // All files go to one folder: two that become the same MP3 name would overwrite each other.
      const std::string mp3 = Mp3NameFor(std::string(), path.toStdString());
      bool clash = false;
      for (int i = list_->count() - 1; i >= 0 && !clash; --i)
        clash = Mp3NameFor(std::string(), list_->item(i)->text().toStdString()) == mp3;
      if (clash) {
        if (!refused.empty()) refused += "\n";
        refused += FormatTranslated("%s was not added: another file in the list becomes %s as well.",
                                    path.toUtf8().constData(), mp3.c_str());
        continue;
      }
      list_->addItem(path);
    }
  }
  const std::uint32_t error = GetLastError();
  if (!refused.empty()) ShowMessage(refused.c_str(), MB_ICONEXCLAMATION, this);
  SetLastError(error);
  if (GetLastError() != 0) ShowError("Error occured in adding file(s) to convert.", nullptr);
  UpdateButtons();
}

void CSonrafelDlg::OnRemove() {
  std::vector<int> rows;
  for (QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
  std::sort(rows.begin(), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete list_->takeItem(*it);
  UpdateButtons();
}

void CSonrafelDlg::OnPlay() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) {
    ShowError(nullptr, nullptr);
    return;
  }
  // Without a launcher on the desktop nothing would happen at all: say so.
  if (!plat::ui::Dialogs().OpenUrl(QUrl::fromLocalFile(item->text()))) {
    SetLastError(ERROR_NO_ASSOCIATION);
    ShowError(nullptr, item->text().toStdString().c_str());
  }
}

void CSonrafelDlg::OnBrowse() {
  CFolderBrowser browser;
  if (browser.BrowseForFolder(Translate(QStringLiteral("Select the output path to save the wave file(s):")),
                              QString::fromStdString(WithSlash(outputFolder_)),
                              BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE, this) == 1)
    SetOutputFolder(browser.GetFolderPath());
}

void CSonrafelDlg::OnStart() {
  if (worker_.Busy()) return;
  if (StartNextFile() == -1) {
    timer_.stop();
    ShowStatus(QString::fromStdString(LastErrorText()));
  }
  UpdateButtons();
}

int CSonrafelDlg::StartNextFile() {
  SetLastError(0);
  if (list_->count() == 0) return 0;
  IFileSystem files;
  std::string folder = outputFolder_;
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  std::string context;
  bool failed = true;
  input_ = list_->item(0)->text().toStdString();
  mp3_ = Mp3NameFor(outputFolder_, input_);
  const std::string cantCreate = Translate(std::string("Can not create output file ")) + mp3_;
  if (folder.size() > 2 && !files.Exists(folder)) {
    context = Translate(std::string("Can't access output path ")) + folder;
  } else if (!files.Exists(input_)) {
    // The file to convert is what is missing, not the folder.
    context = FormatTranslated("Error occurs while opening %s", input_.c_str());
  } else if (plat::files::NamesAnInput(mp3_, ListedFiles())) {
    // The MP3 would be written over a file the queue reads: this one, or one still to come.
    SetLastError(ERROR_NAME_IS_SOUND_READ);
    context = cantCreate;
  } else if (!plat::files::NameTakesAFile(mp3_)) {
    // A pipe, a device or a folder of that name would be replaced by the finished file.
    context = cantCreate;
  } else if ((working_ = plat::files::CreateWorkingFile(mp3_)).empty()) {
    // The MP3 is written under a hidden name beside its own: an old file of that name stays
    // whole until the new one is complete.
    context = cantCreate;
  } else {
    failed = false;
  }
  if (!failed) {
    OnConvertStarted();
    if (worker_.Start(input_, working_, [this](bool ok, const std::string& text) { OnReport(ok, text); }, mp3_)) {
      UpdateButtons();
      return 1;
    }
    plat::files::DiscardWorkingFile(working_);
    working_.clear();
  }
  FormatErrorText(context.empty() ? nullptr : context.c_str(), nullptr);
  return -1;
}

std::vector<std::string> CSonrafelDlg::ListedFiles() const {
  std::vector<std::string> files;
  for (int i = 0; i < list_->count(); ++i) files.push_back(list_->item(i)->text().toStdString());
  return files;
}

void CSonrafelDlg::OnConvertStarted() {
  timer_.start();
  startTime_.start();
  ShowStatus(QString::fromStdString(FormatTranslated("Converting %s ", AfterLastSlash(input_).c_str())));
}

void CSonrafelDlg::OnTimer() {
  const qint64 seconds = startTime_.isValid() ? startTime_.elapsed() / 1000 : 0;
  ShowStatus(QString::fromStdString(
      FormatTranslated("Converting %s ", AfterLastSlash(input_).c_str()) + ", " +
      FormatTranslated("Elapsed: %02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                       static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60))));
  if (ConvertingFlag.load() && CodecContext.load()) progress_->setValue(EncodePercent.load());
}

void CSonrafelDlg::SettleCutShort() {
  if (working_.empty()) return;
  // Kept, as a stopped or failed file is, only where it cannot pass for a complete one.
  // An encoding that never got to write (its input could not be opened) leaves no file at all.
  struct stat st {};
  const bool empty = ::stat(working_.c_str(), &st) != 0 || st.st_size == 0;
  if (empty) {
    plat::files::DiscardWorkingFile(working_);
  } else {
    plat::files::KeepCutShortWorkingFile(working_, mp3_);
  }
  working_.clear();
}

void CSonrafelDlg::OnReport(bool ok, const std::string& text) {
  if (asking_) {
    held_.emplace(ok, text);
    return;
  }
  if (ok)
    OnConvertDone();
  else
    OnConvertFailed(text);
}

void CSonrafelDlg::OnConvertDone() {
  worker_.Join();  // the next file starts only once this worker is gone
  progress_->setValue(0);
  if (!plat::files::PlaceWorkingFile(working_, mp3_)) {
    const std::string context = Translate(std::string("Can not create output file ")) + mp3_;
    const std::string text = FormatErrorText(context.c_str(), nullptr);
    plat::files::DiscardWorkingFile(working_);
    working_.clear();
    OnConvertFailed(text);
    return;
  }
  working_.clear();
  delete list_->takeItem(0);
  const int next = StartNextFile();
  if (next == 0) {
    timer_.stop();
    ShowStatus(Translate(QStringLiteral("Ready.")));
  } else if (next == -1) {
    timer_.stop();
    ShowStatus(QString::fromStdString(LastErrorText()));
  }
  UpdateButtons();
}

void CSonrafelDlg::OnConvertFailed(const std::string& text) {
  worker_.Join();
  SettleCutShort();
  timer_.stop();
  progress_->setValue(0);
  ShowStatus(QString::fromStdString(text));
  UpdateButtons();
}

void CSonrafelDlg::OnStop() {
  if (!worker_.Stop()) return;
  SetLastError(ERROR_CANCELLED);
  OnConvertFailed(FormatErrorText(nullptr, nullptr));
}

bool CSonrafelDlg::QueryExit() {
  // At a logout or kill nobody is there to answer: the conversion stops as after a Yes.
  if (ConvertingFlag.load() && !plat::ui::SessionEnding()) {
    asking_ = true;
    const int answer = ShowMessage("Conversion is processing, do you really want to exit?",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this);
    asking_ = false;
    const std::optional<std::pair<bool, std::string>> held = std::exchange(held_, std::nullopt);
    if (answer == IDNO) {
      if (held) OnReport(held->first, held->second);
      return false;
    }
    if (held && held->first) {
      // Encoded while the user was asked, but not in place yet: stopped there, as at its last block.
      SetLastError(ERROR_CANCELLED);
      OnConvertFailed(FormatErrorText(nullptr, nullptr));
    } else if (held) {
      OnConvertFailed(held->second);
    }
  }
  OnStop();
  return true;
}

void CSonrafelDlg::EndSession() {
  OnStop();
  done(IDOK);
}

void CSonrafelDlg::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape neither start nor close anything here.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
  }
  QDialog::keyPressEvent(event);
}

void CSonrafelDlg::closeEvent(QCloseEvent* event) {
  if (!QueryExit()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
