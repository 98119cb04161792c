#include "convertdialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "dialogunits.h"
#include "encodemp3.h"
#include "errortext.h"
#include "files.h"
#include "folderbrowser.h"
#include "languagetable.h"
#include "resample.h"
#include "sessionend.h"
#include "soundfilename.h"
#include "soundinput.h"
#include "statuslabel.h"
#include "translatedformat.h"
#include "translatewidgets.h"
#include "wavelimits.h"
#include "wavewriter.h"

namespace {

constexpr int kFrameSize = 1152;

std::string AfterLastSlash(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Puts a finished working file in place. A complete wave replaces an old one in one rename; a
// wave cut short by a stop takes the name only when no file has it, or it would pass for whole.
bool SettleWorkingFile(const std::string& working, const std::string& output, bool complete) {
  if (complete) {
    if (plat::files::PlaceWorkingFile(working, output)) return true;
    const std::uint32_t error = GetLastError();
    plat::files::DiscardWorkingFile(working);
    SetLastError(error);
    return false;
  }
  plat::files::KeepCutShortWorkingFile(working, output);
  return true;
}

// What the input should have been, for a file whose content does not match its name.
const char* FormatName(int kind) {
  switch (kind) {
    case kSoundMpegLayer3: return "MPEG layer 3";
    case kSoundMpegLayer2: return "MPEG layer 2";
    case kSoundMpegLayer1: return "MPEG layer 1";
    case kSoundAiff: return "AIFF";
    case kSoundRaw: return "raw PCM";
    default: return "wave or AIFF";
  }
}

// Samples the decoder puts before the real start of MPEG input.
int SamplesToSkip(lame_global_flags* context, int kind) {
  switch (kind) {
    case kSoundMpegLayer3: return lame_get_encoder_delay(context) + 528 + 1;
    case kSoundMpegLayer2:
    case kSoundMpegLayer1: return 240 + 1;
    default: return 0;
  }
}

// Writes the whole input into the writer; false with the last error set.
bool DecodeLoop(lame_global_flags* context, CWaveWriter& wave, int channels, int kind,
                const std::function<void()>& blockWritten) {
  short buffer[2][kSamplesPerBlock];
  std::vector<std::int16_t> interleaved(static_cast<std::size_t>(kSamplesPerBlock) * 2);
  long long skip = SamplesToSkip(context, kind);
  const unsigned long total = lame_get_num_samples(context);
  const long long totalFrames = static_cast<long long>(total) / kFrameSize;
  long long frames = 0;
  for (;;) {
    const int n = get_audio16(context, buffer);
    if (n < 0) return false;  // a read or decode error is a failure, not the end
    if (n == 0) return true;
    frames += n / kFrameSize;
    const int from = static_cast<int>(skip < n ? skip : n);
    skip -= from;
    int count = 0;
    for (int i = from; i < n; ++i)
      for (int ch = 0; ch < channels; ++ch) interleaved[static_cast<std::size_t>(count++)] = buffer[ch][i];
    SetLastError(0);
    wave.Write(interleaved.data(), count);
    if (GetLastError() != 0) return false;
    if (totalFrames > 0) ConvertPercent = static_cast<int>(frames * 100 / totalFrames);
    if (blockWritten) blockWritten();
    if (ConvertingFlag.load() == 0) return true;
  }
}

}  // namespace

int SoundInputKindOf(const std::string& path) {
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  const int dot = name.lastIndexOf(u'.');
  const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
  if (ext == u".mp3") return kSoundMpegLayer3;
  if (ext == u".mp2") return kSoundMpegLayer2;
  if (ext == u".mp1") return kSoundMpegLayer1;
  if (ext == u".raw") return kSoundRaw;
  if (ext == u".aiff") return kSoundAiff;
  return kSoundByHeader;
}

int DecodeMp3ToWave(const std::string& input, const std::string& output,
                    const std::function<void()>& blockWritten, bool* inputFault) {
  if (inputFault) *inputFault = false;
  CloseMp3Codec();
  if (input.size() >= PATH_MAX || output.size() >= PATH_MAX) return SetLastError(ERROR_FILENAME_EXCED_RANGE), 1;
  const int kind = SoundInputType.load();
  lame_global_flags* context = lame_init();
  if (!context) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), 1;
  CodecContext = context;
  bool ok = false;
  bool created = false;
  const bool opened = init_infile(context, input.c_str()) != nullptr;
  if (!opened && inputFault) *inputFault = true;
  if (opened) {
    if (lame_init_params(context) == -1) {
      SetLastError(ERROR_NOT_SUPPORTED);
    } else {
      const int channels = lame_get_num_channels(context);
      SetLastError(0);
      CWaveWriter wave(output, lame_get_in_samplerate(context), 16, channels);
      created = GetLastError() == 0;
      if (created && DecodeLoop(context, wave, channels, kind, blockWritten)) {
        SetLastError(0);
        wave.FinishHeader();
        ok = GetLastError() == 0;
      }
    }
  }
  const std::uint32_t error = GetLastError();
  close_infile();
  if (lame_global_flags* c = CodecContext.exchange(nullptr)) lame_close(c);
  if (ok) return 0;
  // A wave cut off by a failure would only mislead.
  if (created) ::unlink(output.c_str());
  SetLastError(error ? error : ERROR_GEN_FAILURE);
  return 1;
}

// ---------------------------------------------------------------------------------------------

CConvertDialog::CConvertDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Converting..."));
  const QFont f = plat::ui::DialogFont();
  setFont(f);
  m_status = new plat::ui::StatusLabel(this);
  m_status->setAlignment(Qt::AlignCenter);
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  m_cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_cancel);
  buttons->addStretch(1);
  auto* all = new QVBoxLayout(this);
  all->addWidget(m_status);
  all->addWidget(m_progress);
  all->addLayout(buttons);
  setMinimumSize(plat::ui::DluSize(f, 187, 88));
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  m_timer.setInterval(100);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CConvertDialog::~CConvertDialog() {
  // A stopped worker keeps what it decoded; a finished wave never handled is kept the same way.
  if (m_worker.joinable() && ConvertingFlag.exchange(0) != 0) m_working.clear();
  JoinWorker();
  if (m_outcome > 0 && !m_working.empty()) plat::files::KeepCutShortWorkingFile(m_working, m_outputName.toStdString());
}

void CConvertDialog::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

bool CConvertDialog::Converting() const { return m_worker.joinable() && ConvertingFlag.load() != 0; }

QString CConvertDialog::OutputFileName() const { return QFileInfo(m_outputName).fileName(); }

int CConvertDialog::DoModal() {
  if (!OnInitDialog()) return result();
  return exec();
}

bool CConvertDialog::OnInitDialog() {
  // The input's name with ".wav" in place of its extension.
  const QFileInfo input(m_inputName);
  const QString name = input.fileName();
  const int dot = name.lastIndexOf(u'.');
  const QString proposed = input.dir().filePath((dot < 0 ? name : name.left(dot)) + QStringLiteral(".wav"));

  CFolderBrowser browser;
  browser.openMode = 0;
  browser.fileDialog.owner = parentWidget() ? parentWidget() : this;
  browser.fileDialog.initialPath = proposed;
  browser.fileDialog.defaultExtension = QStringLiteral("wav");
  browser.fileDialog.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT;
  browser.fileDialog.filter = Translate(QStringLiteral("Wave files")) + QStringLiteral("(*.wav)|*.wav|") +
                              Translate(QStringLiteral("All files")) + QStringLiteral("(*.*)|*.*||");
  // The sound being converted is refused as its own wave before the dialog asks about it.
  browser.fileDialog.refuse = [this](const QString& typed) {
    return QString::fromStdString(OutputRefusal(SoundFileNameFor(typed, QStringLiteral(".wav"))));
  };
  m_status->setText(Translate(QStringLiteral("Ready.")));
  TranslateDialog(this);
  if (browser.ShowFileDialog() != 1) {
    setResult(QDialog::Rejected);
    return false;
  }
  const QString chosen = browser.FileNames().first();
  m_outputName = SoundFileNameFor(chosen, QStringLiteral(".wav"));
  if (const std::string refusal = OutputRefusal(m_outputName); !refusal.empty()) {
    ShowMessage(refusal.c_str(), MB_ICONEXCLAMATION, this);
    setResult(QDialog::Rejected);
    return false;
  }
  bool replace = false;  // an old file of the name is replaced only once the new wave stands
  if (!AgreesToSettledName(chosen, m_outputName, this, &replace)) {
    setResult(QDialog::Rejected);
    return false;
  }
  if (StartConversion() != 1) {
    setResult(QDialog::Rejected);
    return false;
  }
  return true;
}

std::string CConvertDialog::OutputRefusal(const QString& output) const {
  if (!plat::files::NamesAnInput(output.toStdString(), {m_inputName.toStdString()})) return {};
  SetLastError(ERROR_NAME_IS_SOUND_READ);
  const std::string context = Translate(std::string("Can not create output file ")) + output.toStdString();
  return FormatErrorText(context.c_str(), nullptr);
}

int CConvertDialog::StartConversion() {
  SetLastError(0);
  const std::string input = m_inputName.toStdString();
  const std::string output = m_outputName.toStdString();
  const auto slash = output.rfind('/');
  const std::string folder = slash == std::string::npos ? output : output.substr(0, slash);
  const std::string cantCreate = Translate(std::string("Can not create output file ")) + output;
  std::string context;
  std::string working;
  bool failed = true;
  if (folder.size() > 2 && !Exists(folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    context = Translate(std::string("Can't access output path ")) + folder;
  } else if (!Exists(input)) {
    // The file to convert is what is missing (or cannot be reached), not the folder.
    SetLastErrorFromErrno(errno);
    context = FormatTranslated("Error occurs while opening %s", input.c_str());
  } else if (plat::files::NamesAnInput(output, {input})) {
    // The wave would be written over the very file it is converted from.
    SetLastError(ERROR_NAME_IS_SOUND_READ);
    context = cantCreate;
  } else if (!plat::files::NameTakesAFile(output)) {
    // A pipe, a device or a folder of that name would be replaced by the finished wave.
    context = cantCreate;
  } else if ((working = plat::files::CreateWorkingFile(output)).empty()) {
    // The new wave is written beside the old one, which stays until the new one is complete.
    context = cantCreate;
  } else {
    failed = false;
  }
  if (failed) {
    FormatErrorText(context.c_str(), nullptr);
    ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, this);
    return -1;
  }

  OnConvertStarted();
  ConvertingFlag = 1;
  ConvertPercent = 0;
  m_outcome = 0;
  m_working = working;
  const int job = ++m_job;
  try {
    m_worker = std::thread(&CConvertDialog::ConvertThread, this, job, input, output, working);
  } catch (const std::system_error&) {
    m_working.clear();
    plat::files::DiscardWorkingFile(working);
    ConvertingFlag = 0;
    m_timer.stop();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    FormatErrorText(nullptr, nullptr);
    return -1;
  }
  return 1;
}

void CConvertDialog::ConvertThread(int job, std::string input, std::string output, std::string working) {
  SoundInputType = SoundInputKindOf(input);
  bool inputFault = false;
  const int r = DecodeMp3ToWave(input, working, m_blockWritten, &inputFault);
  const int kind = SoundInputType.exchange(kSoundByHeader);
  if (r != 0) {
    const std::uint32_t error = GetLastError();
    plat::files::DiscardWorkingFile(working);
    SetLastError(error);
    std::string context, detail;
    if (error == ERROR_BAD_FORMAT || error == ERROR_INVALID_DATA || error == ERROR_UNSUPPORTED_TYPE) {
      // Say plainly which format the file's name promised.
      detail = FormatTranslated("%s is not a valid %s file.", AfterLastSlash(input).c_str(),
                                Translate(FormatName(kind)));
      SetLastError(0);
    } else if (error == ERROR_ARITHMETIC_OVERFLOW) {
      // The input holds more than its header can describe, or the new wave would.
      context = WaveLimitContext(inputFault ? input : output);
    } else if (inputFault) {
      // What is wrong with the input, or why it cannot be opened (a pipe, a device, a folder, a
      // file the user may not read), is said with its name.
      context = FormatTranslated("Error occurs while opening %s", input.c_str());
    } else if (error != ERROR_CANCELLED) {
      // The wave could not be written (a full disk): said of the name it was to have.
      context = Translate(std::string("Can not create output file ")) + output;
    }
    const QString text = QString::fromStdString(FormatErrorText(context.empty() ? nullptr : context.c_str(),
                                                                detail.empty() ? nullptr : detail.c_str()));
    m_outcome = -1;
    m_outcomeText = text;
    if (ConvertingFlag.exchange(0) != 0)
      QMetaObject::invokeMethod(this, [this, job, text] { OnConvertFailed(job, text); }, Qt::QueuedConnection);
    return;
  }
  // Written to the disk here, in pieces a stop ends, so that putting it in place on the window's
  // thread has little left to flush.
  plat::files::WriteBackToDisk(working, &ConvertingFlag);
  m_outcome = 1;
  // The dialog puts the finished wave in place, not before a stop question has been answered.
  // After a stop nothing is reported, as the stopping side is waiting for this thread; what was
  // decoded stays only where it cannot pass for a file of the user's.
  if (ConvertingFlag.exchange(0) != 0)
    QMetaObject::invokeMethod(this, [this, job] { OnConvertDone(job); }, Qt::QueuedConnection);
  else
    plat::files::KeepCutShortWorkingFile(working, output);
}

void CConvertDialog::OnConvertStarted() {
  m_timer.start();
  m_started.start();
  m_status->setText(QString::fromStdString(FormatTranslated("Converting %s ", OutputFileName().toUtf8().constData())));
}

void CConvertDialog::OnTimer() {
  const qint64 seconds = m_started.isValid() ? m_started.elapsed() / 1000 : 0;
  const std::string name = OutputFileName().toStdString();
  const std::string text = FormatTranslated("Converting %s ", name.c_str()) + ", " +
                           FormatTranslated("Elapsed: %02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                                            static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  m_status->setText(QString::fromStdString(text));
  if (ConvertingFlag.load() && CodecContext.load()) m_progress->setValue(ConvertPercent.load());
}

void CConvertDialog::OnConvertDone(int job) {
  if (job != m_job) return;
  if (m_asking) {
    m_pendingDone = 1;
    return;
  }
  m_timer.stop();
  JoinWorker();
  const std::string output = m_outputName.toStdString();
  if (!SettleWorkingFile(std::exchange(m_working, std::string()), output, true)) {
    const std::string context = Translate(std::string("Can not create output file ")) + output;
    OnConvertFailed(job, QString::fromStdString(FormatErrorText(context.c_str(), nullptr)));
    return;
  }
  m_progress->setValue(100);
  const std::string text = FormatTranslated("%s converted successfully!", OutputFileName().toUtf8().constData());
  m_status->setText(QString::fromStdString(text));
  if (!plat::ui::SessionEnding()) ShowMessage(text.c_str(), MB_ICONINFORMATION, this);
  done(QDialog::Accepted);
}

void CConvertDialog::OnConvertFailed(int job, const QString& text) {
  if (job != m_job) return;
  if (m_asking) {
    m_pendingDone = -1;
    m_pendingText = text;
    return;
  }
  m_timer.stop();
  JoinWorker();
  m_progress->setValue(0);
  m_status->setText(text);
  if (!plat::ui::SessionEnding()) ShowMessage(text.toUtf8().constData(), MB_ICONEXCLAMATION, this);
  done(QDialog::Rejected);
}

bool CConvertDialog::QueryStop() {
  if (ConvertingFlag.load() != 0) {
    // At a logout or kill nobody is there to answer: the conversion stops as after a Yes.
    int answer = IDYES;
    if (!plat::ui::SessionEnding()) {
      m_asking = true;
      answer = ShowMessage("Conversion is processing, do you really want to exit?",
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr);
      m_asking = false;
    }
    const int held = std::exchange(m_pendingDone, 0);
    if (answer != IDYES) {
      // It goes on: a report held while asking is handled now, one still queued comes later.
      if (held > 0) OnConvertDone(m_job);
      if (held < 0) OnConvertFailed(m_job, m_pendingText);
      return false;
    }
    // The flag is taken in one step, so either the stop or the worker's report wins, never neither.
    if (ConvertingFlag.exchange(0) != 0) {
      m_working.clear();  // the worker keeps what it decoded, as a stop does
    } else {
      // It ended while the user was asked. A failure stands; a finished wave is not in place yet
      // and is stopped there, as at its last block.
      JoinWorker();
      if (m_outcome < 0) {
        OnConvertFailed(++m_job, m_outcomeText);
        return false;
      }
      plat::files::KeepCutShortWorkingFile(std::exchange(m_working, std::string()), m_outputName.toStdString());
    }
    // Whatever the worker still reports belongs to a conversion that has been given up.
    ++m_job;
    m_timer.stop();
    JoinWorker();
    SetLastError(ERROR_CANCELLED);
    FormatErrorText(nullptr, nullptr);
    return true;
  }
  // Nothing was asked: a conversion that had ended before keeps its outcome, also when its
  // report is still queued (the worker wrote the outcome before dropping the flag).
  if (m_worker.joinable()) {
    JoinWorker();
    const int job = ++m_job;
    m_pendingDone = 0;
    if (m_outcome > 0) OnConvertDone(job);
    if (m_outcome < 0) OnConvertFailed(job, m_outcomeText);
    if (m_outcome != 0) return false;
  }
  ++m_job;
  m_pendingDone = 0;
  m_timer.stop();
  return true;
}

void CConvertDialog::OnCancel() {
  if (QueryStop()) done(QDialog::Rejected);
}

void CConvertDialog::reject() { OnCancel(); }

void CConvertDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  OnCancel();
}
