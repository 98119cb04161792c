#include "mp3compressdialog.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engineprotocol.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "registry.h"
#include "sessionend.h"
#include "statuslabel.h"
#include "translatedformat.h"
#include "translatewidgets.h"

namespace {

// At most this many stop waits while the engine still lives.
constexpr int kStopWaits = 3;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

CMp3CompressDialog::CMp3CompressDialog(std::string programFolder, QWidget* parent)
    : QDialog(parent),
      m_programFolder(std::move(programFolder)),
      m_store(MakeRegistryJobStore()),
      m_messenger(MakeIpcMessenger()) {
  setWindowTitle(QStringLiteral("Compressing to MP3 format..."));
  m_status = new plat::ui::StatusLabel(QStringLiteral("Preparing to compress, please wait..."), this);
  m_status->setAlignment(Qt::AlignCenter);
  m_elapsed = new QLabel(this);
  m_elapsed->setAlignment(Qt::AlignCenter);
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(m_status);
  all->addWidget(m_elapsed);
  all->addWidget(m_progress);
  all->addLayout(buttons);
  setMinimumWidth(360);

  m_startTimer.setSingleShot(true);
  connect(&m_startTimer, &QTimer::timeout, this, [this] { OnStartTimer(); });
  m_watchTimer.setInterval(100);
  connect(&m_watchTimer, &QTimer::timeout, this, [this] { OnWatchTimer(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // The engine's messages and warnings belong in our own error output.
  m_engine.setProcessChannelMode(QProcess::ForwardedChannels);
}

CMp3CompressDialog::~CMp3CompressDialog() {
  m_startTimer.stop();
  m_watchTimer.stop();
  // An engine that has reported or been stopped ends by itself within moments.
  if (m_engine.state() != QProcess::NotRunning && !m_engine.waitForFinished(kStopWaits * 1000)) {
    m_engine.kill();
    m_engine.waitForFinished(1000);
  }
}

QString CMp3CompressDialog::StatusText() const { return m_status->text(); }

std::string CMp3CompressDialog::EnginePath() const { return m_programFolder + "dravelin"; }

int CMp3CompressDialog::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CMp3CompressDialog::OnInitDialog() {
  m_percent = 0;
  m_engineSeen = false;
  m_engineWindow = 0;
  m_ownWindow = m_messenger->OpenWindow({WM_ENCODER_PROGRESS},
                          [this](std::uint32_t msg, plat::ipc::WPARAM wParam, plat::ipc::LPARAM) -> plat::ipc::LRESULT {
                            if (msg == WM_ENCODER_PROGRESS) OnEncoderProgress(static_cast<int>(std::min<plat::ipc::WPARAM>(wParam, 100)));
                            return 0;
                          });
  m_startTimer.start(m_pacingMs);
  TranslateDialog(this);
  return true;
}

void CMp3CompressDialog::OnEncoderProgress(int percent) { m_percent = std::clamp(percent, 0, 100); }

void CMp3CompressDialog::OnStartTimer() {
  m_startTimer.stop();
  const std::string engine = EnginePath();
  if (::access(engine.c_str(), X_OK) != 0) {
    SetLastErrorFromErrno(errno);
    FormatErrorText(nullptr, engine.c_str());
    End(IDCANCEL);
    return;
  }
  // A wave that is missing fails like one that cannot be read: there is nothing to put in place.
  const int fd = ::open(WaveFileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    if (fd >= 0) ::close(fd);
    const std::string context = FormatTranslated("Error occurs while opening %s", WaveFileName.c_str());
    const std::string text = FormatErrorText(context.c_str(), nullptr);
    m_status->setText(QString::fromStdString(text));
    ShowMessage(text.c_str(), MB_ICONEXCLAMATION, this);
    StopEngine();
    End(IDCANCEL);
    return;
  }
  ::close(fd);
  if (st.st_size == 0) {
    if (!plat::files::MoveFileNoReplace(WaveFileName, OutputFileName)) {
      const std::string context = Translate(std::string("Can not create output file ")) + OutputFileName;
      FormatErrorText(context.c_str(), nullptr);
      End(IDCANCEL);
      return;
    }
    Finish();
    return;
  }

  if (!HandOverJob()) {
    // The engine would find no job and say nothing anyone sees: the store is what failed.
    DeleteJobValues();
    const plat::registry::StoreState store = plat::registry::CheckStore();
    SetLastError(store.error != ERROR_SUCCESS ? store.error : ERROR_CANTWRITE);
    const std::string path = store.path.empty() ? plat::registry::StorePath() : store.path;
    const std::string context =
        FormatTranslated("The job could not be handed to the MP3 engine through the settings file %s", path.c_str());
    FormatErrorText(context.c_str(), nullptr);
    End(IDCANCEL);
    return;
  }

  m_engine.setProgram(QString::fromStdString(engine));
  m_engine.setArguments({});
  m_engine.start();
  if (!m_engine.waitForStarted(10000)) {
    StopEngine();
    SetLastError(ERROR_OPEN_FAILED);
    FormatErrorText(nullptr, engine.c_str());
    End(IDCANCEL);
    return;
  }
  m_startTime.start();
  m_watchTimer.start();
}

void CMp3CompressDialog::OnWatchTimer() {
  if (m_ended) return;
  const std::string error = m_store->Read(kEngineRunningKey, kEngineErrorValue);
  if (!error.empty()) {
    m_store->Delete(kEngineRunningKey, kEngineErrorValue);
    SetLastErrorText(error);
    End(IDCANCEL);
    return;
  }
  if (m_engineSeen && m_messenger->IsWindow(m_engineWindow)) {
    const std::string name = plat::files::NamePart(MP3FileName);
    m_status->setText(QString::fromStdString(FormatTranslated("Generating %s ", name.c_str())));
    const qint64 seconds = m_startTime.elapsed() / 1000;
    m_elapsed->setText(QString::fromStdString(
        FormatTranslated("Elapsed: %02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                         static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60))));
    m_progress->setValue(m_percent);
    return;
  }
  if (m_engineSeen || (m_engine.state() == QProcess::NotRunning && !TakeEngineWindow())) {
    // The engine has gone (or ended before its window was seen): its error text, else the
    // output file, tells how it went.
    DeleteJobValues();
    const std::string late = m_store->Read(kEngineRunningKey, kEngineErrorValue);
    if (!late.empty()) {
      m_store->Delete(kEngineRunningKey, kEngineErrorValue);
      SetLastErrorText(late);
      End(IDCANCEL);
      return;
    }
    if (Exists(OutputFileName)) {
      m_progress->setValue(100);
      Finish();
      return;
    }
    SetLastError(m_engineSeen ? ERROR_FILE_NOT_FOUND : ERROR_OPEN_FAILED);
    FormatErrorText(nullptr, (m_engineSeen ? OutputFileName : EnginePath()).c_str());
    End(IDCANCEL);
    return;
  }
  TakeEngineWindow();
}

bool CMp3CompressDialog::HandOverJob() {
  if (plat::registry::CheckStore().mode != plat::registry::StoreMode::Writable) return false;
  m_store->Write(kEngineRunningKey, kEngineCallerValue, std::to_string(m_ownWindow));
  m_store->Write(kEngineFilesKey, kEngineWaveValue, WaveFileName);
  m_store->Write(kEngineFilesKey, kEngineMp3Value, MP3FileName);
  m_store->Write(kEngineFilesKey, kEngineOutputValue, OutputFileName);
  // What an earlier engine left behind is not this job's.
  m_store->Delete(kEngineRunningKey, kEngineErrorValue);
  m_store->Delete(kEngineRunningKey, kEngineWindowValue);
  // A store that fails only now (its file damaged or its disk full since the start) keeps
  // none of it.
  return m_store->Read(kEngineFilesKey, kEngineWaveValue) == WaveFileName &&
         m_store->Read(kEngineFilesKey, kEngineMp3Value) == MP3FileName &&
         m_store->Read(kEngineFilesKey, kEngineOutputValue) == OutputFileName &&
         m_store->Read(kEngineRunningKey, kEngineCallerValue) == std::to_string(m_ownWindow);
}

bool CMp3CompressDialog::TakeEngineWindow() {
  if (m_engineSeen) return true;
  const std::string value = m_store->Read(kEngineRunningKey, kEngineWindowValue);
  if (value.empty()) return false;
  m_store->Delete(kEngineRunningKey, kEngineWindowValue);
  m_engineWindow = static_cast<plat::ipc::WindowHandle>(std::strtoul(value.c_str(), nullptr, 10));
  m_engineSeen = true;
  return true;
}

bool CMp3CompressDialog::EngineAlive() const {
  return (m_engineSeen && m_messenger->IsWindow(m_engineWindow)) || m_engine.state() != QProcess::NotRunning;
}

void CMp3CompressDialog::DeleteJobValues() {
  m_store->Delete(kEngineFilesKey, kEngineWaveValue);
  m_store->Delete(kEngineFilesKey, kEngineMp3Value);
  m_store->Delete(kEngineFilesKey, kEngineOutputValue);
  m_store->Delete(kEngineRunningKey, kEngineCallerValue);
}

void CMp3CompressDialog::Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool CMp3CompressDialog::StopEngine() {
  if (m_stopping) return false;
  if (m_engineSeen && m_messenger->IsWindow(m_engineWindow)) {
    // The watch rests while the user is asked, so that the job cannot end under the question.
    const bool watching = m_watchTimer.isActive();
    m_watchTimer.stop();
    // At a logout or kill nobody is there to answer: the engine is stopped as after a Yes.
    if (!plat::ui::SessionEnding() && ShowMessage("Compression is processing, do you really want to exit?",
                                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO) {
      // Kept running: the watch tells how it goes on, also when it ended meanwhile.
      if (watching) m_watchTimer.start();
      return false;
    }
    // An engine that ended while the user was asked has written its file, but the output is put
    // in place only after this dialog: the job stops all the same, and the output stays as it was.
    if (m_messenger->IsWindow(m_engineWindow)) m_messenger->Send(m_engineWindow, WM_ENCODER_STOP, 0, 0);
  }
  m_stopping = true;
  m_startTimer.stop();
  m_watchTimer.stop();
  m_cancel->setEnabled(false);
  // An engine that has not shown itself yet must find no job when it looks.
  if (!m_engineSeen) DeleteJobValues();
  for (int waits = 0; waits < kStopWaits; ++waits) {
    Wait(m_pacingMs);
    if (!m_engineSeen && TakeEngineWindow() && m_messenger->IsWindow(m_engineWindow))
      m_messenger->Send(m_engineWindow, WM_ENCODER_STOP, 0, 0);
    if (!EngineAlive()) break;
  }
  if (m_engineSeen && m_messenger->IsWindow(m_engineWindow)) plat::ipc::PostMessage(m_engineWindow, plat::ipc::WM_CLOSE);
  if (m_engine.state() != QProcess::NotRunning && !m_engine.waitForFinished(m_pacingMs)) {
    // It would go on and put an output file in place after all.
    m_engine.kill();
    m_engine.waitForFinished(1000);
  }
  SetLastErrorText(m_store->Read(kEngineRunningKey, kEngineErrorValue));
  ::unlink(MP3FileName.c_str());
  ::unlink(WaveFileName.c_str());
  m_cancel->setEnabled(true);
  m_stopping = false;
  return true;
}

void CMp3CompressDialog::Finish() {
  m_watchTimer.stop();
  m_status->setText(QString::fromUtf8(Translate("Done!")));
  StopEngine();
  End(IDOK);
}

void CMp3CompressDialog::OnCancel() {
  if (m_ended || !StopEngine()) return;
  SetLastError(ERROR_CANCELLED);
  FormatErrorText(nullptr, nullptr);
  End(IDCANCEL);
}

void CMp3CompressDialog::reject() { OnCancel(); }

void CMp3CompressDialog::End(int result) {
  if (m_ended) return;
  m_ended = true;
  m_startTimer.stop();
  m_watchTimer.stop();
  done(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
}
