#include "dravelindlg.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "encodemp3.h"
#include "engineprotocol.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "messagebox.h"
#include "translatedformat.h"

namespace {


std::string AfterLastSlash(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CDravelinDlg::CDravelinDlg(DravelinServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), worker_(this, services_.encode) {
  setWindowTitle(QStringLiteral("Dravelin"));
  status_ = new QLabel(this);
  status_->setAlignment(Qt::AlignCenter);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    QueryExit();
    End(IDOK);
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addWidget(ok, 0, Qt::AlignRight);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &CDravelinDlg::OnTimer);
}

CDravelinDlg::~CDravelinDlg() {
  timer_.stop();
  worker_.Stop();
  worker_.Join();
}

int CDravelinDlg::RunHidden() {
  QEventLoop loop;
  loop_ = &loop;
  OnInitDialog();
  if (!ended_) loop.exec();
  loop_ = nullptr;
  return result_;
}

void CDravelinDlg::End(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  timer_.stop();
  if (loop_) loop_->exit(result);
}

QString CDravelinDlg::StatusText() const { return status_->text(); }

void CDravelinDlg::OnInitDialog() {
  own_ = services_.messenger->OpenWindow(
      {WM_ENCODER_STOP, plat::ipc::WM_CLOSE},
      [this](std::uint32_t msg, plat::ipc::WPARAM w, plat::ipc::LPARAM l) { return OnMessage(msg, w, l); });

  caller_ = static_cast<plat::ipc::WindowHandle>(
      std::atoi(services_.store->Read(kEngineRunningKey, kEngineCallerValue).c_str()));
  services_.messenger->BringToFront(caller_);
  WaveFileName = services_.store->Read(kEngineFilesKey, kEngineWaveValue);
  MP3FileName = services_.store->Read(kEngineFilesKey, kEngineMp3Value);
  OutputFileName = services_.store->Read(kEngineFilesKey, kEngineOutputValue);
  services_.store->Write(kEngineRunningKey, kEngineWindowValue, std::to_string(own_));
  services_.store->Delete(kEngineRunningKey, kEngineCallerValue);
  services_.store->Delete(kEngineFilesKey, kEngineWaveValue);
  services_.store->Delete(kEngineFilesKey, kEngineMp3Value);
  services_.store->Delete(kEngineFilesKey, kEngineOutputValue);

  if (StartConversion() == -1) OnConvertFailed(LastErrorText());
}

int CDravelinDlg::StartConversion() {
  SetLastError(0);
  std::string context;
  bool failed = true;
  const auto slash = OutputFileName.rfind('/');
  const std::string folder = slash == std::string::npos ? OutputFileName : OutputFileName.substr(0, slash);
  // Failures name the whole path, as the wave's do.
  const std::string cantCreateOutput = Translate(std::string("Can not create output file ")) + OutputFileName;
  // A name the job writes that is the wave it reads, under any name: the MP3 would be written over
  // it, or the old MP3 deleted with it.
  std::string readsItself;
  for (const std::string* name : {&OutputFileName, &MP3FileName})
    if (readsItself.empty() && plat::files::NamesAnInput(*name, {WaveFileName})) readsItself = *name;
  if (folder.size() > 2 && !services_.files->Exists(folder)) {
    context = Translate(std::string("Can't access output path ")) + folder;
  } else if (!services_.files->Exists(WaveFileName)) {
    // The wave is what is missing, not the folder; without a job there is no name to give.
    if (!WaveFileName.empty()) context = FormatTranslated("Error occurs while opening %s", WaveFileName.c_str());
  } else if (!readsItself.empty()) {
    SetLastError(ERROR_NAME_IS_SOUND_READ);
    context = Translate(std::string("Can not create output file ")) + readsItself;
  } else if (plat::files::NameIsTaken(OutputFileName)) {
    // The finished file never replaces anything: a pipe or a device would swallow it, a file
    // there is someone's, and a link to no file yet leads where the caller did not say. Said
    // before any work, which would only be thrown away.
    if (plat::files::NameTakesAFile(OutputFileName))
      SetLastError(services_.files->Exists(OutputFileName) ? ERROR_ALREADY_EXISTS : ERROR_NAME_IS_LINK);
    context = cantCreateOutput;
  } else if (!services_.files->DeleteFile(MP3FileName) || services_.files->Exists(MP3FileName)) {
    // An old file of ours goes; a pipe, device, folder or link under the name stays and is named.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_ALREADY_EXISTS);
    context = Translate(std::string("Can not create output file ")) + MP3FileName;
  } else {
    failed = false;
  }
  if (!failed) {
    OnConvertStarted();
    if (worker_.Start(WaveFileName, MP3FileName, [this](bool ok, const std::string& text) {
          if (ok) OnConvertDone();
          else OnConvertFailed(text);
        }))
      return 1;
    context.clear();
  }
  FormatErrorText(context.empty() ? nullptr : context.c_str(), nullptr);
  return -1;
}

void CDravelinDlg::OnConvertStarted() {
  timer_.start();
  startTime_.start();
  status_->setText(QString::fromStdString(FormatTranslated("Converting %s ", AfterLastSlash(WaveFileName).c_str())));
}

void CDravelinDlg::OnTimer() {
  const qint64 seconds = startTime_.isValid() ? startTime_.elapsed() / 1000 : 0;
  std::string text = FormatTranslated("Converting %s ", AfterLastSlash(WaveFileName).c_str()) + ", " +
                     FormatTranslated("Elapsed: %02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  status_->setText(QString::fromStdString(text));
  if (!ConvertingFlag.load()) return;
  if (CallerGone()) {
    AbandonJob();
    return;
  }
  if (CodecContext.load() && services_.messenger->IsWindow(caller_))
    services_.messenger->Send(caller_, WM_ENCODER_PROGRESS,
                              static_cast<plat::ipc::WPARAM>(EncodePercent.load()), 0);
}

bool CDravelinDlg::CallerGone() { return caller_ != 0 && !services_.messenger->IsWindow(caller_); }

void CDravelinDlg::AbandonJob() {
  worker_.Stop();
  SetLastError(ERROR_CANCELLED);
  OnConvertFailed(FormatErrorText(nullptr, nullptr));
  // Nobody is left to take the MP3 file or to delete the job's files: a finished file would
  // only lie hidden beside the output.
  services_.files->DeleteFile(MP3FileName);
  services_.files->DeleteFile(WaveFileName);
}

void CDravelinDlg::OnConvertDone() {
  worker_.Join();
  progress_->setValue(0);
  timer_.stop();
  status_->setText(Translate(QStringLiteral("Ready.")));
  if (CallerGone()) {
    AbandonJob();
    return;
  }
  if (!services_.files->MoveNoReplace(MP3FileName, OutputFileName)) {
    // The caller judges by the output file: say why it is missing; the wave stays. The MP3 file
    // that could not take its place is of no use to anyone.
    const std::string context = Translate(std::string("Can not create output file ")) + OutputFileName;
    const std::string text = FormatErrorText(context.c_str(), nullptr);
    services_.files->DeleteFile(MP3FileName);
    OnConvertFailed(text);
    return;
  }
  services_.files->DeleteFile(WaveFileName);
  End(IDOK);
}

void CDravelinDlg::OnConvertFailed(const std::string& text) {
  worker_.Join();
  timer_.stop();
  progress_->setValue(0);
  status_->setText(QString::fromStdString(text));
  reportError_ = ERROR_SUCCESS;
  if (!services_.store->Write(kEngineRunningKey, kEngineErrorValue, text))
    reportError_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_GEN_FAILURE;
  End(IDCANCEL);
}

int CDravelinDlg::OnEncoderStop() {
  if (worker_.Stop()) {
    SetLastError(ERROR_CANCELLED);
    OnConvertFailed(FormatErrorText(nullptr, nullptr));
  }
  return 1;
}

void CDravelinDlg::QueryExit() {
  // No one can see a question from a program without a window, and the sender of a close stays
  // blocked until it is answered: the encode stops as on a stop message, and the caller hears
  // of it through the error message.
  OnEncoderStop();
}

void CDravelinDlg::EndSession() {
  QueryExit();
  End(IDCANCEL);
}

plat::ipc::LRESULT CDravelinDlg::OnMessage(std::uint32_t msg, plat::ipc::WPARAM, plat::ipc::LPARAM) {
  if (msg == WM_ENCODER_STOP) return OnEncoderStop();
  if (msg == plat::ipc::WM_CLOSE) EndSession();
  return 0;
}
