/*
 * Edits fonts and colours: for each language in m_settings, a reading font and five colours, plus
 * one editing font stored under language id 0. The combo box chooses which language record the
 * upper group shows, and m_languageIndex tracks the record now on screen; switching away from an
 * edited record first asks whether to save. Fonts live in the two CTextLabel samples as LOGFONTs.
 * Save turns each into a CHARFORMAT, lays it out in a hidden rich-edit box to get a line height,
 * refuses a font that is too large, and writes font and colours inside a RegWriteGroup. OK, and
 * Cancel with pending changes, both go through Save.
 */
#include "lumetdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "colourbutton.h"
#include "dialogservice.h"
#include "dialogunits.h"
#include "errortext.h"
#include "languagetable.h"
#include "qtfonts.h"
#include "readerrichedit.h"
#include "regsettings.h"
#include "settings.h"
#include "speechengine.h"
#include "storewarning.h"
#include "textlabel.h"
#include "translatewidgets.h"
#include "utilities.h"

namespace {

// A sample's font as it is stored for the language (0: the editor); the colour bit is set, the
// colours being kept apart.
CHARFORMAT SampleFormat(const CTextLabel* sample, int languageId) {
  CHARFORMAT cf = FormatToStore(sample->GetLogFont(), languageId);
  // SameAsStored compares dwMask with the stored format, so this bit is part of what counts as
  // unchanged.
  cf.dwMask |= CFM_COLOR;
  return cf;
}

// The stored font of a language (0: the editor) as a sample shows it.
LOGFONT StoredLogFont(int languageId) {
  std::int32_t height = 0;
  // The stored height comes apart from the CHARFORMAT and replaces lfHeight, because it is the
  // sample's LOGFONT height that SameAsStored compares with this value.
  const CHARFORMAT cf = LoadEditorSettings(languageId, &height);
  LOGFONT lf;
  CharFormatToLogFont(cf, &lf);
  lf.lfHeight = height;
  return lf;
}

bool SameAsStored(const CTextLabel* sample, int languageId) {
  const CHARFORMAT shown = SampleFormat(sample, languageId);
  std::int32_t storedHeight = 0;
  const CHARFORMAT stored = LoadEditorSettings(languageId, &storedHeight);
  // The height is compared from the LOGFONT, not from the CHARFORMAT, and colours are not compared
  // here; IsChanged checks the colours against the LanguageRecord.
  return shown.dwMask == stored.dwMask && shown.dwEffects == stored.dwEffects &&
         shown.bCharSet == stored.bCharSet && shown.bPitchAndFamily == stored.bPitchAndFamily &&
         std::strcmp(shown.szFaceName, stored.szFaceName) == 0 &&
         sample->GetLogFont().lfHeight == storedHeight;
}

// The height of one line of the format in the box; below 0 when two lines do not fit it.
int Measure(CReaderRichEdit* box, const CHARFORMAT& cf) {
  // The box's default format is replaced on every call; each measure box serves one sample only,
  // so nothing else depends on its old format.
  box->SetDefaultCharFormat(cf);
  return box->TestFontSize();
}

}  // namespace

CLumetDlg::CLumetDlg(CSettings& settings, QWidget* parent) : PropertyPage(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("GUI::Fonts settings"));
  const QFont f = font();
  m_languageBox = new QComboBox(this);
  m_background = new plat::ui::ColourButton(this);
  m_reading = new plat::ui::ColourButton(this);
  m_read = new plat::ui::ColourButton(this);
  m_unread = new plat::ui::ColourButton(this);
  m_tagged = new plat::ui::ColourButton(this);
  m_readingSample = new CTextLabel(this);
  m_editingSample = new CTextLabel(this);
  m_readingSelect = new QPushButton(QStringLiteral("Se&lect"), this);
  m_editingSelect = new QPushButton(QStringLiteral("&Select"), this);
  m_okButton = new QPushButton(QStringLiteral("&OK"), this);
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  m_okButton->setDefault(true);
  // The measure boxes are never shown: only the lines they lay out count.
  m_readingMeasure = new CReaderRichEdit(this);
  m_editingMeasure = new CReaderRichEdit(this);
  for (CReaderRichEdit* box : {m_readingMeasure, m_editingMeasure}) {
    box->setFixedSize(plat::ui::DluSize(f, 50, 87));
    box->hide();
  }
  for (CTextLabel* sample : {m_readingSample, m_editingSample}) {
    sample->setAlignment(Qt::AlignCenter);
    // The reading sample leaves the height of its button's row below it.
    sample->setMinimumSize(plat::ui::DluSize(f, 90, sample == m_readingSample ? 30 : 38));
    // A large font shows in part rather than widening the page beyond the screen.
    sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_languageBox, m_background, m_reading, m_read, m_unread, m_tagged})
    w->setMinimumSize(plat::ui::DluSize(f, 90, 14));
  for (QPushButton* b : {m_readingSelect, m_editingSelect, m_okButton, m_cancelButton})
    b->setMinimumSize(plat::ui::DluSize(f, 50, 14));

  auto* reading = new QGroupBox(QStringLiteral("Font settings for reading:"), this);
  auto* grid = new QGridLayout(reading);
  int row = 0;
  // The language's name and the reading sample take the width of the button column too, so that
  // both show whole where the page is at its narrowest; the sample's button goes below it.
  auto add = [&](const char* text, QWidget* control, int columns = 1) {
    auto* label = new QLabel(QString::fromUtf8(text), reading);
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row++, 1, 1, columns);
  };
  // The language box and the reading sample span columns 1 and 2.
  add("Select the language:", m_languageBox, 2);
  add("Background color:", m_background);
  add("Reading font color:", m_reading);
  add("Read font color:", m_read);
  add("UnRead font color:", m_unread);
  add("Tagged font color:", m_tagged);
  add("Font style:", m_readingSample, 2);
  // add has already advanced row, so the reading Select button goes in column 2 of the row below
  // the sample.
  grid->addWidget(m_readingSelect, row, 2);
  grid->setColumnStretch(1, 1);

  auto* editingRow = new QHBoxLayout;
  editingRow->addWidget(m_editingSample, 1);
  editingRow->addWidget(m_editingSelect, 0, Qt::AlignBottom);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_cancelButton);
  auto* all = new QVBoxLayout(this);
  all->addWidget(reading);
  all->addWidget(new QLabel(QStringLiteral("Font settings for editing:"), this));
  all->addLayout(editingRow);
  all->addStretch(1);
  all->addLayout(buttons);

  // activated fires only on a user's choice, so the code's own setCurrentIndex calls never
  // re-enter OnLanguageChange.
  connect(m_languageBox, &QComboBox::activated, this, [this](int) { OnLanguageChange(); });
  connect(m_readingSelect, &QPushButton::clicked, this, [this] { OnSelectReadingFont(); });
  connect(m_editingSelect, &QPushButton::clicked, this, [this] { OnSelectEditingFont(); });
  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  SwallowEnterKey();
}

bool CLumetDlg::OnInitDialog() {
  {
    // The blocker keeps the clearing and refilling of the box from emitting its signals.
    const QSignalBlocker quiet(m_languageBox);
    m_languageBox->clear();
    for (int i = 0; i < m_settings.languageCount; ++i)
      m_languageBox->addItem(QString::fromStdString(m_settings.Language(i)->languageName));
  }
  // The name is empty only on the first show; on a later show the page keeps the language chosen
  // before.
  if (m_languageName.isEmpty())
    m_languageName = QString::fromStdString(GetLanguageName(m_settings.defaultLanguage));
  m_readingMeasure->SetPreviewMode(true);
  for (CTextLabel* sample : {m_readingSample, m_editingSample}) sample->SetSunken(true);
  // The per-language controls and OK start disabled; OnLanguageChange enables them once a record
  // is actually shown.
  EnableLanguageControls(false);

  if (!m_standAlone) {
    m_cancelButton->hide();
    m_okButton->setText(Translate(QStringLiteral("&Save")));
  } else {
    setWindowTitle(Translate(QStringLiteral("Fonts settings")));
  }

  // The editor's font, with the sample text of the language shown first.
  int preselected = 1033;
  for (int i = 0; i < m_settings.languageCount; ++i)
    if (QString::fromStdString(m_settings.Language(i)->languageName) == m_languageName)
      preselected = m_settings.Language(i)->languageId;
  m_editingSample->SetText(QString::fromStdString(TranslateInto(preselected, kSampleText)));
  // Language id 0 holds the editor's font, which is independent of the chosen language.
  m_editingSample->SetLogFont(StoredLogFont(0));

  MembersToControls();
  TranslateDialog(this);
  // MembersToControls has selected the remembered name, or nothing if it is missing;
  // OnLanguageChange then shows that record when its index differs from m_languageIndex.
  OnLanguageChange();
  return true;
}

void CLumetDlg::ControlsToMembers() {
  // An index of -1 (no selection) gives an empty name, which MembersToControls maps back to -1.
  m_languageName = m_languageBox->currentIndex() >= 0 ? m_languageBox->currentText() : QString();
}

void CLumetDlg::MembersToControls() {
  const QSignalBlocker quiet(m_languageBox);
  m_languageBox->setCurrentIndex(
      m_languageName.isEmpty() ? -1 : m_languageBox->findText(m_languageName, Qt::MatchExactly));
}

void CLumetDlg::EnableLanguageControls(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_readingSelect, m_background, m_reading, m_read, m_unread,
                                                    m_tagged, m_okButton})
    w->setEnabled(enable);
}

// Callers treat a null record as meaning that no language is shown.
LanguageRecord* CLumetDlg::ShownLanguage() const { return m_settings.Language(m_languageIndex); }

void CLumetDlg::OnLanguageChange() {
  ControlsToMembers();
  const int selected = m_languageBox->currentIndex();
  // Choosing the language already shown neither asks nor reloads, so unsaved edits stay on screen.
  if (selected == m_languageIndex) return;
  // The question is asked only when a record was shown and it, or the editor font, differs from
  // the store. IDNO falls through and the new record replaces the edits.
  if (m_languageIndex >= 0 && IsChanged()) {
    const int answer = ShowMessage("The font settings has been changed, do you want to save it?",
                                   MB_YESNOCANCEL | MB_ICONQUESTION, this);
    // A refused save keeps the edits on screen, as Cancel does; a save ends no dialog here.
    if (answer == IDCANCEL || (answer == IDYES && !Save())) {
      const QSignalBlocker quiet(m_languageBox);
      // The box goes back to the shown language, so the combo and the group above it stay in step.
      m_languageBox->setCurrentIndex(m_languageIndex);
      return;
    }
  }
  m_languageIndex = selected;
  const LanguageRecord* record = ShownLanguage();
  // A null record leaves every control as it was, although the index has already moved.
  if (!record) return;
  m_readingSample->SetText(QString::fromStdString(TranslateInto(record->languageId, kSampleText)));
  EnableLanguageControls(true);
  // The font and colours are read fresh from the store and the record, replacing anything left on
  // screen from the previous language.
  m_readingSample->SetLogFont(StoredLogFont(record->languageId));
  m_background->SetColour(record->backgroundColor);
  m_reading->SetColour(record->readingColor);
  m_read->SetColour(record->readColor);
  m_unread->SetColour(record->unreadColor);
  m_tagged->SetColour(record->bookmarkColor);
  MembersToControls();
}

void CLumetDlg::ChooseFont(CTextLabel* sample) {
  ControlsToMembers();
  // The font dialog opens on the sample's current font; when it returns no value, the sample is
  // left unchanged.
  if (const std::optional<QFont> chosen = plat::ui::Dialogs().ChooseFont(this, LogFontToQFont(sample->GetLogFont())))
    sample->SetLogFont(QFontToLogFont(*chosen));
}

void CLumetDlg::OnSelectReadingFont() { ChooseFont(m_readingSample); }

void CLumetDlg::OnSelectEditingFont() { ChooseFont(m_editingSample); }

bool CLumetDlg::IsChanged() {
  ControlsToMembers();
  // The editor font is checked first, so it counts as a change even when no language is shown.
  if (!SameAsStored(m_editingSample, 0)) return true;
  const LanguageRecord* record = ShownLanguage();
  if (!record) return false;
  if (!SameAsStored(m_readingSample, record->languageId)) return true;
  return m_background->Colour() != record->backgroundColor || m_reading->Colour() != record->readingColor ||
         m_read->Colour() != record->readColor || m_unread->Colour() != record->unreadColor ||
         m_tagged->Colour() != record->bookmarkColor;
}

void CLumetDlg::OnOK() {
  // Only a successful Save closes the dialog; a failure leaves it open with the edits intact.
  if (Save()) done(QDialog::Accepted);
}

bool CLumetDlg::Save() {
  ControlsToMembers();
  // The sheet's OK reaches the page also when no language could be shown: the editor's font is
  // still kept.
  if (LanguageRecord* record = ShownLanguage()) {
    const CHARFORMAT cf = SampleFormat(m_readingSample, record->languageId);
    // The font is measured before anything is written, so a too-large reading font stores nothing
    // and also skips the editor font.
    const int height = Measure(m_readingMeasure, cf);
    if (height < 0) {
      ShowMessage("The font size specified to too large!", MB_ICONINFORMATION, this);
      return false;
    }
    // The font and the colours of the language go in together or not at all.
    RegWriteGroup together;
    SaveEditorSettings(record->languageId, cf, m_readingSample->GetLogFont().lfHeight);
    // fontHeight receives the measured line height, while the LOGFONT height goes to
    // SaveEditorSettings.
    record->fontHeight = height;
    record->backgroundColor = m_background->Colour();
    record->readingColor = m_reading->Colour();
    record->readColor = m_read->Colour();
    record->unreadColor = m_unread->Colour();
    record->bookmarkColor = m_tagged->Colour();
    m_settings.SaveLanguageRecord(record->languageId);
    if (!together.Commit()) {
      // The reading view goes on with what is stored; the page keeps the choice for another try.
      ShowSettingsNotSaved(this);
      // The record's fields were assigned before the commit, so they are reloaded from the store
      // to match what is actually kept.
      ReloadLanguageValues(m_settings, record->languageId);
      return false;
    }
    m_savedAny = true;
  }

  // The editor part runs after the language part has been committed; if the editor font is then
  // too large, the language stays saved while Save returns false.
  const CHARFORMAT cf = SampleFormat(m_editingSample, 0);
  const int height = Measure(m_editingMeasure, cf);
  if (height < 0) {
    ShowMessage("The font size of the editor specified to too large!", MB_ICONINFORMATION, this);
    return false;
  }
  RegWriteGroup together;
  // editorFontHeight is set before the commit; if the commit fails, the Load below restores it
  // from the store.
  m_settings.editorFontHeight = height;
  SaveEditorSettings(0, cf, m_editingSample->GetLogFont().lfHeight);
  m_settings.SaveLanguageRecord(0);
  const bool saved = together.Commit();
  if (saved)
    m_savedAny = true;
  else
    ShowSettingsNotSaved(this);
  // Load runs on both success and failure, so afterwards the editor section of m_settings always
  // matches the store.
  m_settings.Load(CSettings::kEditor);
  return saved;
}

void CLumetDlg::OnCancel() {
  ControlsToMembers();
  // Cancel asks only when a language is shown and something differs; No, or no change, closes with
  // Rejected and writes nothing.
  if (m_languageIndex >= 0 && IsChanged() &&
      ShowMessage("The font settings has been changed, do you want to save it?", MB_YESNO | MB_ICONQUESTION,
                  this) == IDYES) {
    // OnOK closes only if Save succeeds, so a failed save after Yes keeps the dialog open.
    OnOK();
    return;
  }
  done(QDialog::Rejected);
}
