#include "buildaudiodialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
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
#include <utility>
#include <vector>

#include "dialogservice.h"
#include "dubbing.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "outputquality.h"
#include "readerrichedit.h"
#include "resample.h"
#include "sessionend.h"
#include "settings.h"
#include "soundfilename.h"
#include "speechengine.h"
#include "statuslabel.h"
#include "translatedformat.h"
#include "translatewidgets.h"
#include "utilities.h"
#include "wavereader.h"

namespace {

QString Tr(const char* english) { return QString::fromUtf8(Translate(english)); }

// The name part of a path ("/" or "\" as separators).
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with the extension of its name part replaced (or added).
QString WithExtension(const QString& path, const QString& extension) {
  const int slash = path.lastIndexOf(u'/');
  const int dot = path.lastIndexOf(u'.');
  return (dot > slash ? path.left(dot) : path) + extension;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

CBuildAudioDialog::CBuildAudioDialog(CSettings& settings, CReaderRichEdit* readingCopy, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_copy(readingCopy),
      m_speakWorker(this, m_speaking),
      m_dubWorker(this, DubRunning),
      m_linkWorker(this, m_linking),
      m_resampleWorker(this, ResampleRunning),
      m_copyWorker(this, m_copying),
      m_placeWorker(this, m_placing) {
  DubRunning = 0;
  Build();
  m_ticker.setInterval(100);
  connect(&m_ticker, &QTimer::timeout, this, [this] { OnTick(); });
  m_stageTimer.setSingleShot(true);
  connect(&m_stageTimer, &QTimer::timeout, this, [this] { OnStageTimer(); });
}

CBuildAudioDialog::~CBuildAudioDialog() {
  StopBuild();
  RemoveBuildFiles();
}

void CBuildAudioDialog::Build() {
  setWindowTitle(QStringLiteral("Build audio file"));
  m_what = new QComboBox(this);
  m_quality = new QComboBox(this);
  m_format = new QComboBox(this);
  auto* choices = new QGridLayout;
  const std::pair<const char*, QComboBox*> rows[] = {
      {"Convert what:", m_what}, {"Output quality:", m_quality}, {"Output format:", m_format}};
  for (int row = 0; row < 3; ++row) {
    choices->addWidget(new QLabel(QString::fromUtf8(rows[row].first), this), row, 0);
    choices->addWidget(rows[row].second, row, 1);
  }
  choices->setColumnStretch(1, 1);

  auto* group = new QGroupBox(QStringLiteral("Dubbing scheme:"), this);
  m_dubbingCheck = new QCheckBox(QStringLiteral("Enable dubbing scheme"), group);
  m_schemeLabel = new QLabel(QStringLiteral("Selected scheme:"), group);
  m_scheme = new plat::ui::StatusLabel(group);
  m_settingsButton = new QPushButton(QStringLiteral("&Settings"), group);
  auto* groupLayout = new QGridLayout(group);
  groupLayout->addWidget(m_dubbingCheck, 0, 0, 1, 2);
  groupLayout->addWidget(m_settingsButton, 0, 2);
  groupLayout->addWidget(m_schemeLabel, 1, 0);
  groupLayout->addWidget(m_scheme, 1, 1, 1, 2);
  groupLayout->setColumnStretch(1, 1);

  // The note and the status name files and reasons of any length: each keeps two lines whatever
  // it says, so the dialog keeps its size; what does not fit ends in "..." and is its tooltip.
  auto* note =
      new plat::ui::StatusLabel(QStringLiteral("Note: The higher output quality, the larger file size generated."), this);
  auto* status = new plat::ui::StatusLabel(this);
  for (plat::ui::StatusLabel* line : {note, status}) {
    line->setAlignment(Qt::AlignCenter);
    line->SetFixedLines(2);
  }
  m_note = note;
  m_status = status;
  m_compileProgress = new QProgressBar(this);
  m_stepProgress = new QProgressBar(this);
  for (QProgressBar* bar : {m_compileProgress, m_stepProgress}) {
    bar->setRange(0, 100);
    // The dialog keeps its size while the bars come and go.
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    bar->hide();
  }

  m_start = new QPushButton(QStringLiteral("&Start"), this);
  m_start->setDefault(true);
  m_stop = new QPushButton(QStringLiteral("&Stop"), this);
  m_stop->setEnabled(false);
  m_exit = new QPushButton(QStringLiteral("E&xit"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_start);
  buttons->addWidget(m_stop);
  buttons->addWidget(m_exit);

  auto* all = new QVBoxLayout(this);
  all->addLayout(choices);
  all->addWidget(group);
  all->addWidget(m_note);
  all->addWidget(m_compileProgress);
  all->addWidget(m_status);
  all->addWidget(m_stepProgress);
  all->addStretch(1);
  all->addLayout(buttons);
  setMinimumWidth(420);

  connect(m_start, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(m_exit, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_settingsButton, &QPushButton::clicked, this, [this] { OnSettings(); });
  connect(m_dubbingCheck, &QCheckBox::clicked, this, [this] { OnDubbingCheck(); });
}

QString CBuildAudioDialog::StatusText() const { return m_status->text(); }
void CBuildAudioDialog::SetStatus(const QString& text) { m_status->setText(text); }
void CBuildAudioDialog::SetNote(const QString& text) { m_note->setText(text); }

int CBuildAudioDialog::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CBuildAudioDialog::OnInitDialog() {
  m_dubbingCheck->setChecked(dubbingEnabled != 0);
  OnDubbingCheck();

  m_format->clear();
  m_format->addItem(Tr("MP3 format"));
  m_format->addItem(Tr("Wave format"));
  m_format->setCurrentIndex(std::clamp(m_settings.defaultConversionFormat, 0, 1));

  m_scheme->setText(dubbing.schemeName ? dubbing.schemeName() : QString());

  m_quality->clear();
  for (int row = 0; row < kOutputQualityCount; ++row)
    m_quality->addItem(Tr(OutputQualityTable[row].text), OutputQualityTable[row].streamFormat);
  // A stored format that is none of the seven falls back to the best quality.
  const int row = OutputQualityRow(m_settings.buildOutputFormat);
  m_quality->setCurrentIndex(row >= 0 ? row : kOutputQualityCount - 1);

  m_what->clear();
  m_what->addItem(Tr("From beginning"));
  m_what->addItem(Tr("From Cursor"));
  if (m_copy && m_copy->textCursor().hasSelection()) {
    m_what->addItem(Tr("Selected"));
    m_what->setCurrentIndex(2);
  } else {
    m_what->setCurrentIndex(0);
  }

  m_dubbingCheck->setEnabled(m_settings.TagsEnabled == 0);
  TranslateDialog(this);
  return true;
}

void CBuildAudioDialog::OnDubbingCheck() {
  dubbingEnabled = m_dubbingCheck->isChecked() ? 1 : 0;
  m_schemeLabel->setEnabled(dubbingEnabled != 0);
  m_scheme->setEnabled(dubbingEnabled != 0);
  m_settingsButton->setEnabled(dubbingEnabled != 0 && m_settings.TagsEnabled == 0 &&
                               static_cast<bool>(dubbing.openSettings));
}

void CBuildAudioDialog::OnSettings() {
  if (!dubbing.openSettings) return;
  QString preview = QString::fromStdString(TextToBuild()).left(80);
  preview.remove(u'\r');
  preview.remove(u'\n');
  m_settings.CurrentOutputFormat = m_quality->currentData().toInt();
  dubbing.openSettings(this, preview);
  m_settings.CurrentOutputFormat = m_settings.defaultOutputFormat;
  m_scheme->setText(dubbing.schemeName ? dubbing.schemeName() : QString());
  OnDubbingCheck();
}

std::string CBuildAudioDialog::TextToBuild() const {
  if (!m_copy) return {};
  const QString text = m_copy->toPlainText();
  const QTextCursor sel = m_copy->textCursor();
  switch (m_what->currentIndex()) {
    case 1:
      return text.mid(sel.selectionStart()).toStdString();
    case 2:
      return text.mid(sel.selectionStart(), sel.selectionEnd() - sel.selectionStart()).toStdString();
    default:
      return text.toStdString();
  }
}

int CBuildAudioDialog::SelectedRate() const {
  const int row = std::clamp(m_quality->currentIndex(), 0, kOutputQualityCount - 1);
  return OutputQualityTable[row].sampleRate;
}

bool CBuildAudioDialog::Dubbed() const {
  return dubbingEnabled != 0 && m_settings.TagsEnabled == 0 && dubbing.playbackOn && dubbing.dubWave &&
         dubbing.playbackOn();
}

// ---------------------------------------------------------------------------------------------
// Start

void CBuildAudioDialog::OnOK() {
  dubbingEnabled = m_dubbingCheck->isChecked() ? 1 : 0;
  if (!ConfirmStop()) return;
  if (!PrepareBuild()) return;
  // The stages run from the timers.
}

QString CBuildAudioDialog::SettledOutput(const QString& chosen, int* format) const {
  const QString typed = QFileInfo(chosen).suffix();
  *format = m_format->currentIndex();
  if (typed.compare(QStringLiteral("mp3"), Qt::CaseInsensitive) == 0) *format = kFormatMp3;
  if (typed.compare(QStringLiteral("wav"), Qt::CaseInsensitive) == 0) *format = kFormatWave;
  return SoundFileNameFor(chosen, *format == kFormatMp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav"));
}

std::string CBuildAudioDialog::OutputRefusal(const std::string& output) const {
  std::uint32_t error = 0;
  if (plat::files::NamesAnInput(output, {documentPath.toStdString()})) error = ERROR_NAME_IS_DOCUMENT_READ;
  if (error == 0) {
    std::vector<std::string> sounds;
    for (const BuildAudioCopy& copy : m_audioToCopy) sounds.push_back(copy.path);
    if (plat::files::NamesAnInput(output, sounds)) error = ERROR_NAME_IS_SOUND_READ;
  }
  if (error == 0) return {};
  SetLastError(error);
  const std::string context = Translate(std::string("Can not create output file ")) + output;
  return FormatErrorText(context.c_str(), nullptr);
}

bool CBuildAudioDialog::ChooseOutput() {
  const bool mp3 = m_format->currentIndex() == kFormatMp3;
  const QString extension = mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
  const QString filter = mp3 ? Tr("MP3 files") + QStringLiteral("(*.mp3);;") + Tr("All files") + QStringLiteral("(*)")
                             : Tr("Wave files") + QStringLiteral("(*.wav);;") + Tr("All files") + QStringLiteral("(*)");
  // A name that stands for what the build reads is refused before the dialog asks about it.
  const auto refuse = [this](const QString& typed) {
    int format = kFormatMp3;
    return QString::fromStdString(OutputRefusal(SettledOutput(typed, &format).toStdString()));
  };
  // The dialog adds the extension to a name typed without one, and asks about the name it makes.
  const QString chosen = plat::ui::Dialogs().SaveFileName(this, QString(), WithExtension(documentPath, extension),
                                                          filter, extension.mid(1), refuse);
  if (chosen.isEmpty()) return false;
  // A name ending in the other format's extension is built in that format, as the box then shows:
  // the file holds what its name says.
  int format = kFormatMp3;
  const QString settled = SettledOutput(chosen, &format);
  m_format->setCurrentIndex(format);
  if (!OutputRefusal(settled.toStdString()).empty()) {
    ErrorEnd();
    return false;
  }
  if (!AgreesToSettledName(chosen, settled, this, &m_replaceAgreed)) return false;
  outputPath = settled.toStdString();
  return true;
}

bool CBuildAudioDialog::PrepareBuild() {
  const std::string text = TextToBuild();
  m_settings.CurrentOutputFormat = m_quality->currentData().toInt();
  SetLastError(0);

  std::string folder = m_settings.temporaryPath;
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.size() > 2 && !Exists(folder)) {
    SetLastErrorFromErrno(errno);
    const std::string context = Translate(std::string("Can't access temporary path ")) + folder;
    FormatErrorText(context.c_str(), nullptr);
    ErrorEnd();
    return false;
  }

  // The steps first: the audio tags' files are read by the build, and no output may be one.
  auto steps = std::make_unique<CBuildStepDriver>(text, m_settings.TagsEnabled != 0,
                                                  BuildVoice{voiceIndex, rate, volume}, m_settings.defaultLanguage);
  m_audioToCopy.clear();
  steps->CountSteps(&m_audioToCopy);
  const std::string documentFolder = plat::files::FolderPart(documentPath.toStdString());
  for (BuildAudioCopy& copy : m_audioToCopy) copy.path = MakeAbsolutePath(documentFolder, copy.path);

  if (!ChooseOutput()) return false;
  outputFormatIndex = m_format->currentIndex();

  // Refused now rather than after a long build: a folder that takes no new file, or a pipe, a
  // device or a folder of that name, which is never written to or replaced.
  if (!plat::files::FileCanBeMade(outputPath)) {
    const std::string context = Translate(std::string("Can not create output file ")) + outputPath;
    FormatErrorText(context.c_str(), nullptr);
    ErrorEnd();
    return false;
  }

  // The build's files go into a folder of its own: the temporary folder may be the user's
  // folder too, with files of the names a build uses.
  RemoveBuildFiles();
  m_workFolder = plat::files::MakeWorkFolder(m_settings.temporaryPath);
  if (m_workFolder.empty()) {
    const std::string context = Translate(std::string("Can't access temporary path ")) + folder;
    FormatErrorText(context.c_str(), nullptr);
    ErrorEnd();
    return false;
  }
  m_files.emplace(m_workFolder + "/", outputPath);
  waveName = m_files->Stem() + ".wav";
  mp3Name = m_files->Stem() + ".mp3";

  ShowBusy();
  m_steps = std::move(steps);

  // Every audio tag's file is copied first and resampled before the first text step is spoken.
  m_audioToResample.clear();
  m_stepBytes = 0;
  m_stepFrames.clear();
  m_linkedFrames.clear();

  m_ticker.start();
  if (m_audioToCopy.empty()) {
    PrepareNextStep();
    return true;
  }
  return StartCopyStep() != 0;
}


void CBuildAudioDialog::ErrorEnd() {
  if (m_busy) {
    const std::string text = LastErrorText();
    StopBuild();
    RemoveBuildFiles();
    SetLastError(0);
    SetLastErrorText(text);
  }
  ShowIdle();
  SetStatus(QString::fromStdString(LastErrorText()));
  ShowError(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The step driver and the stage timers

int CBuildAudioDialog::PrepareNextStep() {
  SetStatus(QString());
  if (!m_audioToResample.empty()) {
    const BuildAudioCopy copy = m_audioToResample.front();
    m_audioToResample.pop_front();
    m_stageStep = copy.step;
    m_stageAudio = copy.path;
    SetNote(QString::fromStdString(FormatTranslated("Compiling %s...", NameOf(copy.path).c_str())));
    StartStage(Stage::Resample);
    return 1;
  }
  const BuildStep step = m_steps->Next();
  switch (step.kind) {
    case BuildStep::Link:
      StartStage(Stage::Link);
      return 1;
    case BuildStep::Voice:
    case BuildStep::Audio:
      // A voice tag has changed the voice of what follows; an audio tag's file is done.
      StartStage(Stage::NextStep);
      return 1;
    case BuildStep::Text:
      break;
  }
  m_stageStep = step.number;
  m_stageAudio.clear();
  m_stepText = step.text;
  m_stepVoice = step.voice;
  if (m_settings.TagsEnabled) {
    SetNote(QString::fromStdString(FormatTranslated("Compiling the text, %2d%% completed.", step.percent)));
    m_compileProgress->show();
    m_compileProgress->setValue(step.percent);
  }
  StartStage(Stage::Speak);
  return 1;
}

void CBuildAudioDialog::StartStage(Stage stage) {
  m_pending = stage;
  m_stageTimer.start(m_pacingMs);
}

void CBuildAudioDialog::OnStageTimer() {
  if (m_asking) {
    m_held = [this] { OnStageTimer(); };
    return;
  }
  const Stage stage = m_pending;
  m_pending = Stage::None;
  switch (stage) {
    case Stage::None: break;
    case Stage::NextStep: PrepareNextStep(); break;
    case Stage::Speak: StartSpeakStep(); break;
    case Stage::Dub: StartDubStep(); break;
    case Stage::Resample: StartResampleStep(); break;
    case Stage::Link: StartLinkStep(); break;
    case Stage::Finish: FinishBuild(); break;
  }
}

void CBuildAudioDialog::OnTick() {
  const qint64 seconds = m_stageStart.isValid() ? m_stageStart.elapsed() / 1000 : 0;
  const int h = static_cast<int>(seconds / 3600 % 24), m = static_cast<int>(seconds / 60 % 60),
            s = static_cast<int>(seconds % 60);
  if (ConvertPercent > 100) ConvertPercent = 100;
  if (m_speaking && SpeakState == kSpeakNewer) {
    SetStatus(QString::fromStdString(FormatTranslated("Compiling the text, elapsed: %02d:%02d:%02d", h, m, s)));
  } else if (ResampleRunning) {
    SetStatus(QString::fromStdString(FormatTranslated("Performing sample rate conversion, elapsed: %02d:%02d:%02d", h, m, s)));
  } else if (DubRunning) {
    SetStatus(QString::fromStdString(FormatTranslated("Applying dubbing scheme, elapsed: %02d:%02d:%02d", h, m, s)));
  } else if (m_copying) {
    const std::size_t at = static_cast<std::size_t>(m_copyAt.load());
    if (at < m_audioToCopy.size())
      SetNote(QString::fromStdString(FormatTranslated("Copying %s...", NameOf(m_audioToCopy[at].path).c_str())));
  } else if (m_linking) {
    const int percent = m_linkPercent;
    SetStatus(QString::fromStdString(FormatTranslated("Linking, %2d%% compeleted", percent)));
    m_stepProgress->setValue(percent);
  }
}

// ---------------------------------------------------------------------------------------------
// Stop, Exit and the end of a build

int CBuildAudioDialog::ConfirmStop() {
  if (!m_busy) {
    ShowIdle();
    return 1;
  }
  // At a logout or kill nobody is there to answer: the build stops as after a Yes.
  if (!plat::ui::SessionEnding()) {
    // The stage at work goes on while the user is asked; the next one, and putting the output
    // in place, wait for the answer, so that a Yes always finds the old file as it was.
    m_asking = true;
    const int answer = ShowMessage("Performing audio file generation, do you really want to stop?",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this);
    m_asking = false;
    const std::function<void()> held = std::exchange(m_held, {});
    if (answer != IDYES) {
      if (held && m_busy) held();
      return 0;
    }
  }
  // A build that failed meanwhile has ended with its reason.
  if (!m_busy) return 0;
  StopBuild();
  RemoveBuildFiles();
  SetLastError(ERROR_CANCELLED);
  FormatErrorText(nullptr, nullptr);
  ShowIdle();
  return 1;
}

void CBuildAudioDialog::StopBuild() {
  m_held = {};
  m_pending = Stage::None;
  m_stageTimer.stop();
  m_ticker.stop();
  if (m_speaking || m_speakWorker.Running() || m_listener) StopSpeaking();
  m_listener.reset();
  m_speaking = 0;
  // Speech into a file ends only when the engine is told; a stop that came before the worker's
  // request reached the engine is told again.
  m_speakWorker.Drop([] { StopSpeaking(); });
  m_dubWorker.Drop();
  m_linkWorker.Drop();
  m_resampleWorker.Drop();
  m_copyWorker.Drop();
  m_placeWorker.Drop();
  ResampleRunning = 0;
  DubRunning = 0;
  m_linking = 0;
  m_copying = 0;
  m_placing = 0;
}

void CBuildAudioDialog::RemoveBuildFiles() {
  if (!encoderOutput.empty()) plat::files::DiscardWorkingFile(std::exchange(encoderOutput, std::string()));
  if (!m_placeFile.empty()) {
    const std::string file = std::exchange(m_placeFile, std::string());
    if (m_placeMoved)
      plat::files::DiscardWorkingFile(file);
    else
      plat::files::ForgetWorkingFile(file);
  }
  plat::files::RemoveWorkFolder(std::exchange(m_workFolder, std::string()));
}

void CBuildAudioDialog::OnCancel() {
  if (!ConfirmStop()) return;
  result = kResultNone;
  KeepChoices();
  done(QDialog::Accepted);
}

void CBuildAudioDialog::OnStop() {
  if (!ConfirmStop()) return;
  result = kResultNone;
  KeepChoices();
  done(QDialog::Rejected);
}

void CBuildAudioDialog::reject() { OnCancel(); }

void CBuildAudioDialog::done(int r) {
  StopBuild();
  m_settings.CurrentOutputFormat = m_settings.defaultOutputFormat;
  QDialog::done(r);
}

void CBuildAudioDialog::KeepChoices() {
  m_ticker.stop();
  m_settings.buildOutputFormat = m_quality->currentData().toInt();
  m_settings.defaultConversionFormat = std::max(m_format->currentIndex(), 0);
}

void CBuildAudioDialog::ShowIdle() {
  m_busy = false;
  m_ticker.stop();
  m_start->setEnabled(true);
  m_stop->setEnabled(false);
  m_exit->setEnabled(true);
  for (QComboBox* list : {m_what, m_quality, m_format}) list->setEnabled(true);
  m_dubbingCheck->setEnabled(m_settings.TagsEnabled == 0);
  OnDubbingCheck();
  for (QProgressBar* bar : {m_compileProgress, m_stepProgress}) {
    bar->setValue(0);
    bar->hide();
  }
  SetStatus(QString());
  SetNote(QString());
}

void CBuildAudioDialog::ShowBusy() {
  m_busy = true;
  m_start->setEnabled(false);
  m_stop->setEnabled(true);
  m_exit->setEnabled(false);
  for (QComboBox* list : {m_what, m_quality, m_format}) list->setEnabled(false);
  m_dubbingCheck->setEnabled(false);
  m_settingsButton->setEnabled(false);
  SetStatus(QString());
  SetNote(QString());
}

void CBuildAudioDialog::FailBuild(const std::string& text) {
  StopBuild();
  RemoveBuildFiles();
  SetLastErrorText(text);
  ShowIdle();
  SetStatus(QString::fromStdString(text));
  result = kResultNone;
  KeepChoices();
  done(QDialog::Rejected);
}

std::string CBuildAudioDialog::FreeNameBesideOutput() const {
  // Recorded, so that a file left there by a killed run goes at the next start.
  const std::string name = plat::files::CreateWorkingFile(outputPath);
  // Whoever fills it moves a file there without replacing anything.
  if (!name.empty()) ::unlink(name.c_str());
  return name;
}

bool CBuildAudioDialog::PlaceOutput(const std::string& file) {
  bool placed = false;
  if (m_replaceAgreed) {
    // One rename, so the old file stays whole until the new one takes its name, with the old
    // one's mode; only a file is replaced, whatever else came under the name while the build ran
    // stays.
    placed = plat::files::PlaceWorkingFile(file, outputPath);
  } else {
    placed = plat::files::MoveFileNoReplace(file, outputPath);
  }
  if (!placed) {
    const std::string context = Translate(std::string("Can not create output file ")) + outputPath;
    FormatErrorText(context.c_str(), nullptr);
  } else {
    plat::files::ForgetWorkingFile(file);
  }
  return placed;
}

bool CBuildAudioDialog::PlaceEncodedOutput() {
  const std::string encoded = std::exchange(encoderOutput, std::string());
  const bool placed = PlaceOutput(encoded);
  if (!placed) plat::files::DiscardWorkingFile(encoded);
  m_replaceAgreed = false;
  return placed;
}

std::string CBuildAudioDialog::NamingTheOutput(std::string text) const {
  if (encoderOutput.empty()) return text;
  // The hidden file lies beside the output: its name stands for the output's in a path too.
  const std::string hidden = plat::files::NamePart(encoderOutput), shown = plat::files::NamePart(outputPath);
  for (std::size_t at = text.find(hidden); at != std::string::npos; at = text.find(hidden, at + shown.size()))
    text.replace(at, hidden.size(), shown);
  return text;
}

bool CBuildAudioDialog::ResultHoldsEverySound(const std::string& wave) {
  std::uint64_t held = 0;
  struct stat st {};
  if (::stat(wave.c_str(), &st) == 0 && st.st_size > 0) {
    SetLastError(0);
    CWaveReader reader(wave);
    const int block = reader.GetChannels() * reader.GetBits() / 8;
    if (GetLastError() == 0 && block > 0) held = reader.GetDataSize() / static_cast<std::uint64_t>(block);
  }
  SetLastError(0);
  // The steps follow each other in the result, each as much of it as the link took (without
  // tags the one step is the whole result): the first that is not all there fell short.
  const bool linked = m_settings.TagsEnabled != 0;
  std::uint64_t before = 0;
  for (const auto& [step, frames] : m_stepFrames) {
    std::uint64_t put = frames;
    if (linked) {
      const auto it = m_linkedFrames.find(step);
      put = it == m_linkedFrames.end() ? 0 : it->second;
    }
    const std::uint64_t there = std::min(put, held > before ? held - before : 0);
    if (there < frames) {
      const std::string thereText = std::to_string(there), all = std::to_string(frames);
      FailBuild(FormatTranslated("Step %d is cut short in the built sound: %s of its %s frames are there", step,
                                 thereText.c_str(), all.c_str()));
      return false;
    }
    before += put;
  }
  return true;
}

void CBuildAudioDialog::FinishBuild() {
  // What goes to the encoder is checked as a wave output is: the MP3 holds what the wave holds.
  if (!ResultHoldsEverySound(m_files->Wave())) return;
  // The encoding may fail or be cancelled: an old output stays until the new file is there.
  encoderOutput = FreeNameBesideOutput();
  if (encoderOutput.empty()) {
    const std::string context = Translate(std::string("Can not create output file ")) + outputPath;
    FailBuild(FormatErrorText(context.c_str(), nullptr));
    return;
  }
  m_busy = false;
  waveName = m_files->Wave();
  mp3Name = m_files->Mp3();
  outputFormatIndex = m_format->currentIndex();
  result = kResultBuilt;
  KeepChoices();
  done(QDialog::Accepted);
}
