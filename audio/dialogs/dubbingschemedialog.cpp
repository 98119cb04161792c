/*
 * A modal dialog that edits the reader's dubbing scheme (voice, rate, volume and, with playback
 * on, tempo, pitch and speed) held in CSettings, and previews it. DoModal runs OnInitDialog, which
 * fills the languages and calls ShowScheme; ShowScheme calls OnLanguageChange to fill the voices,
 * and the sliders and their edits are kept in step by OnHScroll and OnNumberEdit. A preview makes
 * its own work folder and speaks the preview text into a wave file. Newer voices speak on
 * m_speakWorker and other voices through PreviewListener. OnSpeakDone then dubs the file on
 * m_dubWorker when playback is on, OnDubDone renames the result over the spoken file, and
 * PlaySpoken plays it. StopPreview and RemovePreviewFiles undo every stage and run on each ending
 * through done. SchemeDubbingHook gives a build the scheme's voice, dubbing, name and this dialog.
 */
#include "dubbingschemedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "buildsteps.h"
#include "dialogservice.h"
#include "dialogunits.h"
#include "dubbing.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "schemefile.h"
#include "settings.h"
#include "speechtags.h"
#include "statuslabel.h"
#include "translatedformat.h"
#include "translatewidgets.h"
#include "wavelimits.h"

namespace {

// Translate returns UTF-8 text, so it is decoded as such for the widgets.
QString Tr(const char* english) { return QString::fromUtf8(Translate(english)); }

// On failure stat leaves errno set, and OnPreview reads it right after this call.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

QSlider* MakeSlider(SchemeRange range, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(range.low, range.high);
  // A page step is a tenth of the range and at least 1: a range of -10 to 10 gives 2, and a range
  // of 0 to 5 gives 0, raised to 1.
  slider->setPageStep(std::max(1, (range.high - range.low) / 10));
  return slider;
}

QString SchemeFilter() {
  // Qt's filter syntax: each translated description is followed by its pattern in parentheses, and
  // entries are split by ";;".
  return Tr("Dubbing scheme files") + QStringLiteral("(*.sch);;") + Tr("All files") + QStringLiteral("(*)");
}

}  // namespace

void CDubbingSchemeDialog::PreviewListener::onSpeechFinished() {
  // Notices that come after a stop or after speaking ended find m_previewing cleared and are
  // dropped.
  if (m_dialog->m_previewing) m_dialog->OnSpeakDone();
}

void CDubbingSchemeDialog::PreviewListener::onSpeechFailed() {
  if (m_dialog->m_previewing) m_dialog->OnFailed(LastErrorText());
}

CDubbingSchemeDialog::CDubbingSchemeDialog(CSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_speakWorker(this, m_speakRunning), m_dubWorker(this, DubRunning) {
  DubRunning = 0;
  Build();
}

// A dialog destroyed without passing through done still stops its preview and removes the
// preview's folder.
CDubbingSchemeDialog::~CDubbingSchemeDialog() {
  StopPreview();
  RemovePreviewFiles();
}

void CDubbingSchemeDialog::Build() {
  setWindowTitle(QStringLiteral("Dubbing scheme"));
  m_schemeLabel = new plat::ui::StatusLabel(QStringLiteral("Current scheme:"), this);

  auto* output = new QGroupBox(QStringLiteral("Output settings"), this);
  m_language = new QComboBox(output);
  m_voice = new QComboBox(output);
  // Long voice names do not widen the dialog; the open list shows them whole.
  for (QComboBox* box : {m_language, m_voice}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
  }
  m_rate = MakeSlider(kSchemeRate, output);
  m_volume = MakeSlider(kSchemeVolume, output);
  auto* outputGrid = new QGridLayout(output);
  // The labels are given in English here; OnInitDialog runs TranslateDialog over the whole dialog
  // afterwards.
  const std::pair<const char*, QWidget*> outputRows[] = {
      {"Select the language:", m_language}, {"Select the voice:", m_voice}, {"Rate:", m_rate}, {"Volume:", m_volume}};
  for (int row = 0; row < 4; ++row) {
    auto* label = new QLabel(QString::fromUtf8(outputRows[row].first), output);
    // The buddy makes the label's mnemonic move focus to its control.
    label->setBuddy(outputRows[row].second);
    outputGrid->addWidget(label, row, 0);
    outputGrid->addWidget(outputRows[row].second, row, 1);
  }
  outputGrid->setColumnStretch(1, 1);

  m_playback = new QCheckBox(QStringLiteral("Enable playback settings"), this);
  auto* playback = new QGroupBox(QStringLiteral("Playback settings"), this);
  m_tempo = MakeSlider(kSchemeTempo, playback);
  m_pitch = MakeSlider(kSchemePitch, playback);
  m_speed = MakeSlider(kSchemeScale, playback);
  m_tempoEdit = new QLineEdit(playback);
  m_pitchEdit = new QLineEdit(playback);
  m_speedEdit = new QLineEdit(playback);
  auto* playbackGrid = new QGridLayout(playback);
  const std::tuple<const char*, QSlider*, QLineEdit*> playbackRows[] = {
      {"Tempo:", m_tempo, m_tempoEdit}, {"Pitch:", m_pitch, m_pitchEdit}, {"Speed:", m_speed, m_speedEdit}};
  // Each value edit is 24 horizontal dialog units wide and takes at most 8 characters.
  const int editWidth = plat::ui::DluToPixelsX(font(), 24);
  for (int row = 0; row < 3; ++row) {
    auto [text, slider, edit] = playbackRows[row];
    auto* label = new QLabel(QString::fromUtf8(text), playback);
    label->setBuddy(slider);
    edit->setFixedWidth(editWidth);
    edit->setMaxLength(8);
    playbackGrid->addWidget(label, row, 0);
    playbackGrid->addWidget(slider, row, 1);
    playbackGrid->addWidget(edit, row, 2);
  }
  playbackGrid->setColumnStretch(1, 1);

  m_previewEdit = new QLineEdit(this);
  m_previewButton = new QPushButton(QStringLiteral("Preview output"), this);
  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(m_previewEdit, 1);
  previewRow->addWidget(m_previewButton);
  m_status = new QLabel(this);
  m_status->setAlignment(Qt::AlignCenter);
  m_status->setWordWrap(true);

  auto* load = new QPushButton(QStringLiteral("&Load scheme"), this);
  auto* save = new QPushButton(QStringLiteral("&Save scheme"), this);
  auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  ok->setDefault(true);
  auto* schemeButtons = new QHBoxLayout;
  for (QPushButton* b : {load, save, reset}) schemeButtons->addWidget(b);
  schemeButtons->addStretch(1);
  auto* endButtons = new QHBoxLayout;
  endButtons->addStretch(1);
  endButtons->addWidget(ok);
  endButtons->addWidget(cancel);

  auto* all = new QVBoxLayout(this);
  all->addWidget(m_schemeLabel);
  all->addWidget(output);
  all->addWidget(m_playback);
  all->addWidget(playback);
  all->addLayout(previewRow);
  all->addWidget(m_status);
  all->addLayout(schemeButtons);
  all->addStretch(1);
  all->addLayout(endButtons);
  setMinimumWidth(plat::ui::DluToPixelsX(font(), 223));

  // activated fires only on a user's choice, not on setCurrentIndex, so ShowScheme calls
  // OnLanguageChange itself.
  connect(m_language, &QComboBox::activated, this, [this](int) { OnLanguageChange(); });
  connect(m_voice, &QComboBox::activated, this, [this](int) { OnVoiceChange(); });
  connect(m_playback, &QCheckBox::clicked, this, [this] { OnPlaybackCheck(); });
  // valueChanged also fires on setValue, so a scheme shown by ShowScheme also refreshes the edits.
  for (QSlider* slider : {m_rate, m_volume, m_tempo, m_pitch, m_speed})
    connect(slider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
  // textEdited fires only on typing, so OnHScroll's setText does not loop back into OnNumberEdit.
  connect(m_tempoEdit, &QLineEdit::textEdited, this, [this] { OnTempoEdit(); });
  connect(m_pitchEdit, &QLineEdit::textEdited, this, [this] { OnPitchEdit(); });
  connect(m_speedEdit, &QLineEdit::textEdited, this, [this] { OnSpeedEdit(); });
  connect(m_previewButton, &QPushButton::clicked, this, [this] { OnPreview(); });
  connect(load, &QPushButton::clicked, this, [this] { OnLoadScheme(); });
  connect(save, &QPushButton::clicked, this, [this] { OnSaveScheme(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

QString CDubbingSchemeDialog::StatusText() const { return m_status->text(); }
QString CDubbingSchemeDialog::SchemeLabelText() const { return m_schemeLabel->text(); }
void CDubbingSchemeDialog::SetStatus(const QString& text) { m_status->setText(text); }

int CDubbingSchemeDialog::DoModal() {
  OnInitDialog();
  // Maps Qt's result to IDOK or IDCANCEL for callers.
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDubbingSchemeDialog::OnInitDialog() {
  m_language->clear();
  // The combo's rows follow the settings' language order, so a combo index is used directly as a
  // language index.
  for (int i = 0; i < m_settings.languageCount; ++i)
    m_language->addItem(QString::fromStdString(m_settings.Language(i)->languageName));
  // These zeros are overwritten at once by ShowScheme's call to OnHScroll.
  for (QLineEdit* edit : {m_tempoEdit, m_pitchEdit, m_speedEdit}) edit->setText(QStringLiteral("0"));
  ShowScheme();
  // Taken after the controls show the scheme; Cancel puts schemePath back to this.
  m_pathAtOpening = m_settings.schemePath;
  ShowSchemeName();
  TranslateDialog(this);
  // The text to build is the user's, not something to translate.
  m_previewEdit->setText(previewText);
  m_previewEdit->setCursorPosition(0);
  return true;
}

void CDubbingSchemeDialog::ShowSchemeName() {
  m_schemeLabel->setText(Tr("Current scheme: ") + QString::fromStdString(SchemeName(m_settings.schemePath)));
}

void CDubbingSchemeDialog::ShowScheme() {
  const DubbingScheme& scheme = m_settings.dubbingScheme;
  // A null voice means the scheme's voice index names no known voice.
  const VoiceRecord* voice = m_settings.Voice(scheme.voice);
  // Without a voice the default reading language is shown, with its own voice.
  int language = FindVoice(std::to_string(voice ? voice->languageId : m_settings.defaultLanguage), kFindLanguage);
  // A language id that is not found falls back to the first language; with no languages at all the
  // index stays negative.
  if (language < 0 && m_settings.languageCount > 0) language = 0;
  m_language->setCurrentIndex(language);
  // OnLanguageChange overwrites rate, volume and voice with the language's own values, so the
  // scheme's values are set after it.
  OnLanguageChange();
  if (voice) {
    // Voice items carry their settings index as item data, so findData finds the scheme's voice
    // among them.
    m_voice->setCurrentIndex(m_voice->findData(scheme.voice));
    m_voiceIndex = scheme.voice;
  }
  m_rate->setValue(scheme.Rate);
  m_volume->setValue(scheme.Volume);
  // Only a Playback value of exactly 1 counts as on.
  m_playback->setChecked(scheme.Playback == 1);
  m_tempo->setValue(scheme.Tempo);
  m_pitch->setValue(scheme.Pitch);
  m_speed->setValue(scheme.Scale);
  // Called directly because setValue emits nothing when a slider already had that value.
  OnHScroll();
  OnPlaybackCheck();
}

DubbingScheme CDubbingSchemeDialog::DialogValues() const {
  DubbingScheme scheme;
  // The voice comes from m_voiceIndex, not from the combo, so it holds even when the combo shows
  // no selection.
  scheme.voice = m_voiceIndex;
  scheme.Rate = m_rate->value();
  scheme.Volume = m_volume->value();
  scheme.Playback = m_playback->isChecked() ? 1 : 0;
  scheme.Tempo = m_tempo->value();
  scheme.Pitch = m_pitch->value();
  scheme.Scale = m_speed->value();
  return scheme;
}

void CDubbingSchemeDialog::OnLanguageChange() {
  // The voice list is rebuilt from scratch, and rate and volume go back to the chosen language's
  // values.
  m_voice->clear();
  const LanguageRecord* record = m_settings.Language(m_language->currentIndex());
  if (!record) {
    m_voiceIndex = -1;
    return;
  }
  m_rate->setValue(record->rate);
  m_volume->setValue(record->volume);
  // The language's named voice becomes the choice; if it is not among the listed voices, findData
  // gives -1 and the combo shows nothing while m_voiceIndex keeps the found index.
  m_voiceIndex = FindVoice(record->voiceName, kFindVoiceName);
  for (int i = 0; i < m_settings.voiceCount; ++i)
    if (m_settings.Voice(i)->languageId == record->languageId)
      m_voice->addItem(QString::fromStdString(m_settings.Voice(i)->name), i);
  m_voice->setCurrentIndex(m_voice->findData(m_voiceIndex));
}

void CDubbingSchemeDialog::OnVoiceChange() {
  // currentIndex is -1 when the list is empty, and then the voice stays as it was.
  if (m_voice->currentIndex() >= 0) m_voiceIndex = m_voice->currentData().toInt();
}

void CDubbingSchemeDialog::OnPlaybackCheck() {
  // Unchecking only disables the controls; their values stay and are still saved.
  const bool on = m_playback->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_tempo, m_pitch, m_speed, m_tempoEdit, m_pitchEdit, m_speedEdit})
    w->setEnabled(on);
}

void CDubbingSchemeDialog::OnHScroll() {
  // All three edits are rewritten whichever slider moved.
  m_tempoEdit->setText(QString::number(m_tempo->value()));
  m_pitchEdit->setText(QString::number(m_pitch->value()));
  m_speedEdit->setText(QString::number(m_speed->value()));
}

void CDubbingSchemeDialog::OnTempoEdit() { OnNumberEdit(m_tempoEdit, m_tempo); }
void CDubbingSchemeDialog::OnPitchEdit() { OnNumberEdit(m_pitchEdit, m_pitch); }
void CDubbingSchemeDialog::OnSpeedEdit() { OnNumberEdit(m_speedEdit, m_speed); }

void CDubbingSchemeDialog::OnNumberEdit(QLineEdit* edit, QSlider* slider) {
  // A text counts as a number when it starts with one other than 0, or is "0" itself; the track
  // bar follows only numbers within its range, and leaves the edit as it is being typed.
  const std::string text = edit->text().toStdString();
  const int number = TagNumber(text);
  if (number == 0 && text != "0") return;
  if (number < slider->minimum() || number > slider->maximum()) return;
  // Blocking the slider's signals keeps OnHScroll from rewriting the text being typed.
  const QSignalBlocker quiet(slider);
  slider->setValue(number);
}

// ---------------------------------------------------------------------------------------------
// Scheme files

QString CDubbingSchemeDialog::SchemeFolder() const {
  // Load and Save dialogs start in the folder of the current scheme file.
  return QFileInfo(QString::fromStdString(m_settings.schemePath)).absolutePath();
}

bool CDubbingSchemeDialog::LoadInto(const std::string& path) {
  // LoadScheme writes straight into the settings' scheme, so this copy restores it when loading
  // fails.
  const DubbingScheme kept = m_settings.dubbingScheme;
  if (LoadScheme(m_settings.dubbingScheme, m_settings, m_settings.defaultLanguage, path)) return true;
  m_settings.dubbingScheme = kept;
  const std::string context = FormatTranslated("Error occurs while opening %s", path.c_str());
  ShowError(context.c_str(), nullptr);
  return false;
}

void CDubbingSchemeDialog::OnLoadScheme() {
  const QStringList chosen = plat::ui::Dialogs().OpenFileNames(this, QString(), SchemeFolder(), SchemeFilter(), false);
  if (chosen.isEmpty()) return;
  // Only the first chosen name is used.
  const std::string path = chosen.first().toStdString();
  if (!LoadInto(path)) return;
  // The scheme path changes only after a successful load; Cancel puts back the path from the
  // dialog's opening.
  m_settings.schemePath = path;
  ShowScheme();
  ShowSchemeName();
}

void CDubbingSchemeDialog::OnSaveScheme() {
  QString chosen = plat::ui::Dialogs().SaveFileName(this, QString(), SchemeFolder(), SchemeFilter(), QStringLiteral("sch"));
  if (chosen.isEmpty()) return;
  // Only a name with no dot gets ".sch": "voices" becomes "voices.sch", while "voices.txt" stays
  // as typed.
  if (!QFileInfo(chosen).fileName().contains(u'.')) {
    // A dialog that left the name as typed asked about that name; the extension makes it another file.
    chosen += QStringLiteral(".sch");
    if (plat::files::NameIsTaken(QFile::encodeName(chosen).toStdString())) {
      const std::string question =
          FormatTranslated("%s already exists.\nDo you want to replace it?", chosen.toUtf8().constData());
      // The question defaults to No, and any answer but Yes leaves the save undone.
      if (ShowMessage(question.c_str(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, this) != IDYES) return;
    }
  }
  const std::string path = chosen.toStdString();
  // The dialog's values become the scheme before the write and stay so when the write fails.
  m_settings.dubbingScheme = DialogValues();
  if (!SaveScheme(m_settings.dubbingScheme, m_settings, path)) {
    const std::string context = FormatTranslated("Error occurs while writing %s", path.c_str());
    ShowError(context.c_str(), nullptr);
    return;
  }
  m_settings.schemePath = path;
  ShowSchemeName();
}

void CDubbingSchemeDialog::OnReset() {
  // Reset rereads the current scheme file, dropping all unsaved changes in the controls; when the
  // read fails the controls stay as they are.
  if (!LoadInto(m_settings.schemePath)) return;
  ShowScheme();
  ShowSchemeName();
}

// ---------------------------------------------------------------------------------------------
// Ending

void CDubbingSchemeDialog::OnOK() {
  // OK writes no file; the scheme path stays as Load or Save last left it.
  m_settings.dubbingScheme = DialogValues();
  done(QDialog::Accepted);
}

void CDubbingSchemeDialog::OnCancel() {
  // Cancel restores only the path; scheme values already taken in by Load or Save stay.
  m_settings.schemePath = m_pathAtOpening;
  done(QDialog::Rejected);
}

// Escape and closing the window go through OnCancel, so they restore the path too.
void CDubbingSchemeDialog::reject() { OnCancel(); }

void CDubbingSchemeDialog::done(int result) {
  // Every ending, whether OK, Cancel or closing, stops the preview and removes its folder before
  // the dialog closes.
  StopPreview();
  RemovePreviewFiles();
  QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// Preview

bool CDubbingSchemeDialog::Previewing() const {
  // True while any stage runs: speaking, either worker, or an open player.
  return m_previewing || m_speakWorker.Running() || m_dubWorker.Running() || m_player.IsOpen();
}

void CDubbingSchemeDialog::OnPreview() {
  // A new preview first ends the running one and clears the last error.
  StopPreview();
  SetLastError(0);

  std::string folder = m_settings.temporaryPath;
  // A trailing slash is dropped for the check and the message: "/tmp/" becomes "/tmp".
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.size() > 2 && !Exists(folder)) {
    // errno still holds the failure of the stat inside Exists.
    SetLastErrorFromErrno(errno);
    const std::string context = Translate(std::string("Can't access temporary path ")) + folder;
    FormatErrorText(context.c_str(), nullptr);
    PreviewFailed();
    return;
  }

  // The preview's files are named like a build of the document, in a folder of their own: the
  // temporary folder may be the document's, with files of those names.
  RemovePreviewFiles();
  // Each preview gets a new folder, and its name is kept so that RemovePreviewFiles can delete it.
  m_previewFolder = plat::files::MakeWorkFolder(m_settings.temporaryPath);
  if (m_previewFolder.empty()) {
    const std::string context = Translate(std::string("Can't access temporary path ")) + folder;
    FormatErrorText(context.c_str(), nullptr);
    PreviewFailed();
    return;
  }
  // Without a document path, the files are named after "Preview".
  const QString document = documentPath.isEmpty() ? QStringLiteral("Preview") : documentPath;
  const CBuildFiles files(m_previewFolder + "/", document.toStdString());
  m_playbackPath = files.Playback();
  m_spokenPath = files.Wave();

  // Set before speaking starts, so that the listener's notices, which check it, are honoured.
  m_previewing = 1;
  const DubbingScheme values = DialogValues();
  const std::string text = m_previewEdit->text().toStdString();
  // The work lambda captures copies rather than this, so while it runs it reads no dialog state.
  const std::string spoken = m_spokenPath;
  // Newer voices speak on the worker; all other voices speak through the listener on this thread.
  if (VoiceKindOf(values.voice) == kSpeakNewer) {
    const bool started = m_speakWorker.Start(
        [values, text, spoken] {
          return Speak(nullptr, values.Rate, values.Volume, values.voice, text, spoken.c_str(), false);
        },
        [this](bool ok, const std::string& error) {
          // The worker is joined before its result is handled.
          m_speakWorker.Join();
          if (ok)
            OnSpeakDone();
          else
            OnFailed(error);
        });
    if (!started) {
      m_previewing = 0;
      FormatErrorText(nullptr, nullptr);
      PreviewFailed();
      return;
    }
    // Shows "Converting..." only if the preview has not been stopped since.
    OnSpeakStarted();
    return;
  }
  // The listener lives until StopPreview resets it or the next preview replaces it.
  m_listener = std::make_unique<PreviewListener>(this);
  if (!Speak(m_listener.get(), values.Rate, values.Volume, values.voice, text, spoken.c_str(), false)) {
    m_previewing = 0;
    m_listener.reset();
    FormatErrorText(nullptr, nullptr);
    PreviewFailed();
  }
}

void CDubbingSchemeDialog::PreviewFailed() {
  // The status line and an error message both report the last error text.
  SetStatus(QString::fromStdString(LastErrorText()));
  ShowError(nullptr, nullptr);
}

void CDubbingSchemeDialog::OnSpeakStarted() {
  if (m_previewing) SetStatus(Tr("Converting..."));
}

void CDubbingSchemeDialog::OnSpeakDone() {
  // Speaking is over, so late listener notices are dropped from here on.
  m_previewing = 0;
  SetStatus(Tr("Finished converting."));
  // With playback off, the undubbed wave is played as it is.
  if (!m_playback->isChecked()) {
    PlaySpoken();
    return;
  }
  // An empty or unreadable spoken file is not dubbed.
  struct stat st {};
  if (::stat(m_spokenPath.c_str(), &st) != 0 || st.st_size == 0) {
    PlaySpoken();
    return;
  }
  SetStatus(Tr("Applying dubbing scheme..."));
  const DubbingScheme values = DialogValues();
  // Copies again, since the dub worker must not read the dialog's members.
  const std::string spoken = m_spokenPath, playback = m_playbackPath;
  const bool started = m_dubWorker.Start(
      [values, spoken, playback] {
        // DubWaveFile reports success as nonzero.
        return DubWaveFile(spoken, playback, values.Tempo, values.Pitch, values.Scale) != 0;
      },
      [this](bool ok, const std::string& error) {
        m_dubWorker.Join();
        if (ok)
          OnDubDone();
        else
          OnFailed(error);
      });
  if (!started) {
    // When the dub cannot start, the files are removed and the status shows the error.
    RemovePreviewFiles();
    SetStatus(QString::fromStdString(FormatErrorText(nullptr, nullptr)));
  }
}

void CDubbingSchemeDialog::OnDubDone() {
  // One rename replaces the undubbed file; a failure is said as such, not as a missing file.
  if (std::rename(m_playbackPath.c_str(), m_spokenPath.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    const std::string context = FormatTranslated("Error occurs while opening %s", m_playbackPath.c_str());
    OnFailed(FormatErrorText(context.c_str(), nullptr));
    return;
  }
  PlaySpoken();
}

void CDubbingSchemeDialog::OnFailed(const std::string& text) {
  m_previewing = 0;
  RemovePreviewFiles();
  SetStatus(QString::fromStdString(text));
}

void CDubbingSchemeDialog::PlaySpoken() {
  const std::string& path = m_spokenPath;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    const std::string context = FormatTranslated("Error occurs while opening %s", path.c_str());
    SetStatus(QString::fromStdString(FormatErrorText(context.c_str(), nullptr)));
    RemovePreviewFiles();
    return;
  }
  // An empty spoken file has nothing to play, so the preview simply ends with "Done!".
  if (st.st_size == 0) {
    RemovePreviewFiles();
    SetStatus(Tr("Done!"));
    return;
  }
  SetStatus(Tr("Playing..."));
  m_playStopped = false;
  // Each play takes a new number that its end notice carries: if play 3 is stopped and play 4
  // starts, a late notice for 3 no longer matches m_play and is ignored.
  const unsigned play = ++m_play;
  if (!m_player.Open(path)) {
    // Not a wave file the player can take: said, not passed off as played.
    const bool tooLong = GetLastError() == ERROR_ARITHMETIC_OVERFLOW;
    if (!tooLong) SetLastError(ERROR_BAD_FORMAT);
    const std::string context =
        tooLong ? WaveLimitContext(path) : FormatTranslated("Error occurs while opening %s", path.c_str());
    SetStatus(QString::fromStdString(FormatErrorText(context.c_str(), nullptr)));
    RemovePreviewFiles();
    return;
  }
  if (!m_player.Play(this, [this, play] { OnPlayDone(play); })) {
    // A player that opened but could not play is closed before its files are removed.
    m_player.Close();
    RemovePreviewFiles();
    SetStatus(Tr("Error occurs while querying the audio output device"));
  }
}

void CDubbingSchemeDialog::OnPlayDone(unsigned play) {
  // The notice of a play that a stop or a new preview has already dealt with.
  if (play != m_play || m_playStopped) return;
  m_player.Close();
  RemovePreviewFiles();
  SetStatus(Tr("Done!"));
}

void CDubbingSchemeDialog::StopPreview() {
  // The engine is told to stop only while speaking is still under way.
  if (m_previewing) StopSpeaking();
  m_previewing = 0;
  m_listener.reset();
  // Speech into a file ends only when the engine is told; a stop that came before the worker's
  // request reached the engine is told again.
  m_speakWorker.Drop([] { StopSpeaking(); });
  m_dubWorker.Drop();
  DubRunning = 0;
  // Any end notice from the player closed below is ignored by OnPlayDone.
  m_playStopped = true;
  if (m_player.IsOpen()) m_player.Close();
  RemovePreviewFiles();
}

void CDubbingSchemeDialog::RemovePreviewFiles() {
  // std::exchange empties m_previewFolder as it hands over the old name, so the many callers each
  // remove a folder at most once.
  plat::files::RemoveWorkFolder(std::exchange(m_previewFolder, std::string()));
}

// ---------------------------------------------------------------------------------------------

BuildDubbingHook SchemeDubbingHook(CSettings& settings, const QString& documentPath) {
  // The lambdas hold settings by reference, so the settings must outlive the hook; documentPath is
  // captured as a copy.
  BuildDubbingHook hook;
  hook.speakingVoice = [&settings](BuildVoice& voice) {
    const DubbingScheme& scheme = settings.dubbingScheme;
    // Returns false when the scheme's voice index names no known voice, and then leaves voice
    // untouched.
    if (!settings.Voice(scheme.voice)) return false;
    voice = BuildVoice{scheme.voice, scheme.Rate, scheme.Volume};
    return true;
  };
  // As in the dialog, playback counts as on only at exactly 1.
  hook.playbackOn = [&settings] { return settings.dubbingScheme.Playback == 1; };
  // Runs on the dub worker; the scheme cannot change while a build runs.
  hook.dubWave = [&settings](const std::string& input, const std::string& output, std::uint64_t* frames) {
    // The scheme is copied once, so one dub uses a single set of values.
    const DubbingScheme scheme = settings.dubbingScheme;
    return DubWaveFile(input, output, scheme.Tempo, scheme.Pitch, scheme.Scale, frames);
  };
  hook.openSettings = [&settings, documentPath](QWidget* owner, const QString& preview) {
    // The dialog runs modally on the stack and its result is not used; OK has already written the
    // settings.
    CDubbingSchemeDialog dialog(settings, owner);
    dialog.previewText = preview;
    dialog.documentPath = documentPath;
    dialog.DoModal();
  };
  hook.schemeName = [&settings] { return QString::fromStdString(SchemeName(settings.schemePath)); };
  return hook;
}
