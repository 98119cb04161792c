/*
 * Shows the default reading language and output quality as either a page of the reader's sheet or
 * a small program's own dialog, with a spoken preview of a sample sentence. Both constructors bind
 * references to the caller's language, format and tables; they differ in the save function, the
 * reading flag and the stand-alone flag, which Build uses to pick labels and buttons. OnInitDialog
 * fills the lists and moves the values into the controls, and each handler first reads them back
 * through ControlsToMembers. The speech callbacks track the running preview and select the spoken
 * word, and StopPreview stops speech only for a preview this dialog started.
 */
#include "outputdlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "dialogunits.h"
#include "errortext.h"
#include "languagetable.h"
#include "outputquality.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "regsettings.h"
#include "settings.h"
#include "storewarning.h"
#include "translatewidgets.h"
#include "utilities.h"

// SampleFor translates this into the chosen language before it fills the preview box.
const char COutputDlg::kSampleSentence[] =
    "Ask not what your country can do for you, ask what you can do for your country.";

// The reader's page binds references into the settings object, so OnOK writes into it directly and
// then saves.
COutputDlg::COutputDlg(CSettings& settings, QWidget* parent)
    : PropertyPage(parent),
      m_tables(settings),
      m_defaultLanguage(settings.defaultLanguage),
      m_defaultOutputFormat(settings.defaultOutputFormat),
      m_save([&settings] { return settings.Save(CSettings::kVoice) == 1; }),
      m_isReading(&IsReading),
      m_standAlone(0) {
  setWindowTitle(QStringLiteral("Voice::Voice output settings"));
  Build();
}

// Every pointer in the settings is dereferenced here, so none of them may be null.
COutputDlg::COutputDlg(const OutputDlgSettings& settings, QWidget* parent)
    : PropertyPage(parent),
      m_tables(*settings.tables),
      m_defaultLanguage(*settings.defaultLanguage),
      m_defaultOutputFormat(*settings.defaultOutputFormat),
      m_save(settings.save),
      m_isReading(settings.isReading),
      m_standAlone(1) {
  setWindowTitle(QStringLiteral("Output settings"));
  Build();
}

// Ends a preview this dialog started, unless the program is reading.
COutputDlg::~COutputDlg() { StopPreview(); }

void COutputDlg::Build() {
  const QFont f = font();
  m_languageCombo = new QComboBox(this);
  m_qualityCombo = new QComboBox(this);
  m_previewBox = new CReaderRichEdit(this);
  m_previewBox->setMinimumSize(plat::ui::DluSize(f, 220, 48));
  // The sample text has no use for tabs: Tab goes on to the next control, as in every dialog.
  m_previewBox->setTabChangesFocus(true);
  m_previewButton = new QPushButton(QStringLiteral("Preview output"), this);
  auto* languageLabel = new QLabel(QStringLiteral("Default reading language:"), this);
  m_qualityLabel =
      new QLabel(m_standAlone ? QStringLiteral("Output format:") : QStringLiteral("Output quality:"), this);
  auto* previewLabel = new QLabel(QStringLiteral("Preview output with the text below:"), this);
  languageLabel->setBuddy(m_languageCombo);
  m_qualityLabel->setBuddy(m_qualityCombo);
  previewLabel->setBuddy(m_previewBox);

  auto* grid = new QGridLayout;
  grid->addWidget(languageLabel, 0, 0);
  grid->addWidget(m_languageCombo, 0, 1);
  grid->addWidget(m_qualityLabel, 1, 0);
  grid->addWidget(m_qualityCombo, 1, 1);
  grid->setColumnStretch(1, 1);

  auto* actions = new QHBoxLayout;
  actions->addWidget(m_previewButton);
  // Only the reader's page gets the speech settings button; m_sapiButton stays null otherwise,
  // which OnInitDialog checks.
  if (!m_standAlone) {
    m_sapiButton = new QPushButton(QStringLiteral("Run SAPI settings"), this);
    actions->addWidget(m_sapiButton);
    connect(m_sapiButton, &QPushButton::clicked, this, [this] { OnRunSapiSettings(); });
  }
  actions->addStretch(1);

  auto* all = new QVBoxLayout(this);
  all->addLayout(grid);
  all->addWidget(previewLabel);
  all->addWidget(m_previewBox, 1);
  all->addLayout(actions);
  if (!m_standAlone) {
    all->addWidget(new QLabel(QStringLiteral("Hint:"), this));
    for (const char* hint : {"Can't preview output settings while the program is reading.",
                             "Only the voice of SAPI 5.0 supports the quality settings."}) {
      auto* line = new QLabel(QString::fromUtf8(hint), this);
      line->setWordWrap(true);
      all->addWidget(line);
    }
  }

  m_saveButton = new QPushButton(m_standAlone ? QStringLiteral("&OK") : QStringLiteral("&Save"), this);
  m_cancelButton = new QPushButton(m_standAlone ? QStringLiteral("&Cancel") : QStringLiteral("Cancel"), this);
  m_saveButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_saveButton);
  buttons->addWidget(m_cancelButton);
  all->addLayout(buttons);
  // Inside the sheet the save button takes the cancel button's place; the sheet cancels.
  if (!m_standAlone) m_cancelButton->hide();
  // The small programs keep their stored quality: the list is filled but never shown.
  if (m_standAlone) {
    m_qualityLabel->hide();
    m_qualityCombo->hide();
  }

  connect(m_previewButton, &QPushButton::clicked, this, [this] { OnPreview(); });
  connect(m_saveButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  // activated comes only from a user's choice, not from setCurrentIndex, so MembersToControls does
  // not set off OnLanguageChange again.
  connect(m_languageCombo, &QComboBox::activated, this, [this](int) { OnLanguageChange(); });
}

QString COutputDlg::SpeechSettingsProgram() {
  // A missing value reads as "", which means there is no program to offer.
  const QString path =
      QString::fromStdString(RegReadValue(kSettingsProgramKey, kSettingsProgramValue, nullptr, nullptr, ""));
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  // Relative paths, directories and files that cannot be run are refused, so only an absolute
  // executable path is returned.
  if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) return {};
  return info.absoluteFilePath();
}

// A null flag counts as never reading.
bool COutputDlg::Reading() const { return m_isReading && *m_isReading; }

QString COutputDlg::SampleFor(int languageIndex) const {
  const LanguageRecord* record = m_tables.Language(languageIndex);
  // An index with no record falls back to language id 1033.
  return QString::fromStdString(TranslateInto(record ? record->languageId : 1033, kSampleSentence));
}

bool COutputDlg::OnInitDialog() {
  m_previewBox->SetPreviewMode(true);

  m_qualityCombo->clear();
  int qualityRow = -1;
  // Each row carries its stream format as item data. The row whose format equals the stored
  // default is selected; when none matches, the row stays -1 and nothing is shown, which OnOK
  // later replaces.
  for (int row = 0; row < kOutputQualityCount; ++row) {
    m_qualityCombo->addItem(QString::fromUtf8(Translate(OutputQualityTable[row].text)),
                            OutputQualityTable[row].streamFormat);
    if (OutputQualityTable[row].streamFormat == m_defaultOutputFormat) qualityRow = row;
  }
  m_qualityCombo->setCurrentIndex(qualityRow);
  // Kept as text because MembersToControls selects the row again by this text.
  m_qualityText = m_qualityCombo->currentText();

  // Combo row = language index.
  m_languageCombo->clear();
  for (int i = 0; i < m_tables.languageCount; ++i)
    m_languageCombo->addItem(QString::fromStdString(m_tables.languages[static_cast<std::size_t>(i)]->languageName));

  int language = m_defaultLanguage;
  // The reader's page takes its language from the registry value instead, "1033" when it is
  // missing; atoi turns text that is not a number into 0.
  if (!m_standAlone)
    language = std::atoi(RegReadValue("General\\Voice Settings", "Default Language", nullptr, nullptr, "1033").c_str());
  m_languageText = QString::fromStdString(GetLanguageName(language));
  // The sample follows the default language as FindVoice locates it.
  m_previewText = SampleFor(FindVoice(std::to_string(language), kFindLanguage));

  if (m_sapiButton) m_sapiButton->setEnabled(!SpeechSettingsProgram().isEmpty());

  m_previewRunning = 0;
  MembersToControls();
  TranslateDialog(this);
  // The sample is taken again from the row actually selected, so it matches the language shown
  // even when no row matched the stored name.
  m_previewBox->SetTextQuiet(SampleFor(m_languageCombo->currentIndex()));

  // Closing the sheet, by OK or Cancel, ends a preview that still plays.
  if (Sheet()) connect(Sheet(), &QDialog::finished, this, [this] { StopPreview(); });
  return true;
}

void COutputDlg::ControlsToMembers() {
  // No row selected becomes an empty text, which MembersToControls turns back into no selection.
  m_languageText = m_languageCombo->currentIndex() >= 0 ? m_languageCombo->currentText() : QString();
  m_qualityText = m_qualityCombo->currentIndex() >= 0 ? m_qualityCombo->currentText() : QString();
  m_previewText = m_previewBox->toPlainText();
}

void COutputDlg::MembersToControls() {
  // A text not found in the list gives -1 from findText and leaves no row selected.
  m_languageCombo->setCurrentIndex(m_languageText.isEmpty() ? -1 : m_languageCombo->findText(m_languageText));
  m_qualityCombo->setCurrentIndex(m_qualityText.isEmpty() ? -1 : m_qualityCombo->findText(m_qualityText));
  m_previewBox->SetTextQuiet(m_previewText);
}

void COutputDlg::OnPreview() {
  // This also takes the sample as the user edited it, which is what Speak gets.
  ControlsToMembers();
  if (Reading()) {
    ShowMessage(m_standAlone ? "Cannot preview voice output settings when the program is reading!"
                             : "Cannot preview voice output settings when the program is speaking!",
                MB_ICONINFORMATION, this);
    return;
  }
  const int qualityRow = m_qualityCombo->currentIndex();
  // OnInitDialog leaves this at -1 when the stored format is not in the table.
  if (qualityRow < 0) {
    ShowMessage("Select a output format first!", MB_ICONINFORMATION, this);
    m_qualityCombo->setFocus();
    return;
  }
  const LanguageRecord* record = m_tables.Language(m_languageCombo->currentIndex());
  if (!record) {
    ShowMessage("Select a language first, please", MB_ICONINFORMATION, this);
    m_languageCombo->setFocus();
    return;
  }
  // A language whose voice has gone is not spoken; a failing preview is silent anyway.
  const int voice = FindVoice(record->voiceName, kFindVoiceName);
  if (voice < 0) return;

  // The chosen quality goes into the tables only for the Speak call, and the stored default is put
  // back right after, so a preview does not change what is kept.
  m_tables.CurrentOutputFormat = m_qualityCombo->itemData(qualityRow).toInt();
  m_previewBox->setFocus();
  // Only a successful start marks the preview, so that StopPreview stops it later.
  if (Speak(this, record->rate, record->volume, voice, m_previewText.toStdString(), nullptr, false)) {
    m_previewRunning = 1;
    m_spoke = true;
  }
  m_tables.CurrentOutputFormat = m_defaultOutputFormat;
}

void COutputDlg::OnRunSapiSettings() {
  const QString program = SpeechSettingsProgram();
  if (!program.isEmpty()) QProcess::startDetached(program, {});
}

void COutputDlg::OnLanguageChange() {
  ControlsToMembers();
  StopPreview();
  m_previewText = SampleFor(m_languageCombo->currentIndex());
  MembersToControls();
}

void COutputDlg::OnOK() {
  ControlsToMembers();
  // These three are kept so that a failed save can put each one back.
  const int storedLanguage = m_defaultLanguage, storedFormat = m_defaultOutputFormat,
            speakingFormat = m_tables.CurrentOutputFormat;
  // Nothing chosen keeps what was there; a stored quality outside the list becomes the default.
  if (const LanguageRecord* record = m_tables.Language(m_languageCombo->currentIndex()))
    m_defaultLanguage = record->languageId;
  int qualityRow = m_qualityCombo->currentIndex();
  if (qualityRow < 0) {
    // Example: with no quality selected, the row with format 39 is used (the last table row, 48000
    // Hz), and it is shown selected too.
    qualityRow = OutputQualityRow(39);
    m_qualityCombo->setCurrentIndex(qualityRow);
  }
  const int format = m_qualityCombo->itemData(qualityRow).toInt();
  m_tables.CurrentOutputFormat = format;
  m_defaultOutputFormat = format;
  // With no save function the new values stand as they were written.
  if (m_save && !m_save()) {
    // The program goes on with what is stored; the dialog keeps the choice for another try.
    ShowSettingsNotSaved(this);
    m_defaultLanguage = storedLanguage;
    m_defaultOutputFormat = storedFormat;
    m_tables.CurrentOutputFormat = speakingFormat;
    return;
  }
  // The reader's page stays open; the sheet decides when it closes.
  if (m_standAlone) done(QDialog::Accepted);
}

void COutputDlg::OnCancel() {
  StopPreview();
  // On the page, Cancel only stops the preview; closing is left to the sheet.
  if (m_standAlone) done(QDialog::Rejected);
}

void COutputDlg::done(int result) {
  // Inside a sheet, the sheet's finished signal connected in OnInitDialog does the stopping.
  if (!InSheet()) StopPreview();
  PropertyPage::done(result);
}

void COutputDlg::StopPreview() {
  // Only the preview's own speech: the dialogs refuse to preview while the program reads. A
  // second preview may still play after the first one's end, so any preview since the last
  // stop counts.
  if ((m_previewRunning || m_spoke) && !Reading()) StopSpeaking();
  // Both marks are cleared even when reading kept the speech from stopping, so a later stop does
  // not end the program's own reading.
  m_previewRunning = 0;
  m_spoke = false;
}

int COutputDlg::OnPreviewStarted() {
  m_previewRunning = 1;
  return 1;
}

int COutputDlg::OnPreviewDone() {
  m_previewRunning = 0;
  // At the end of the preview the whole sample is left selected, without the quiet setter raising
  // change signals.
  m_previewBox->SetSelQuiet(0, m_previewBox->GetTextLength());
  return 1;
}

// Selects the word being spoken and scrolls it into view, so a long sample shows its progress.
int COutputDlg::OnPreviewWord(int start, int end) {
  m_previewBox->SetSelQuiet(start, end);
  m_previewBox->ensureCursorVisible();
  return 1;
}
