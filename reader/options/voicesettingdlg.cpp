/*
 * Lets the user choose a language from the settings' table, one of its voices, a rate and a
 * volume, and hear a sample sentence spoken with them. It runs in three modes: the stand-alone
 * dialog before reading, where OK changes the language's record in memory and stores only the
 * check box; the options-sheet page, where Save writes the record to the store and unsaved changes
 * are asked about; and the picker set by SetPicker, which starts from the caller's rate and volume
 * and writes nothing. OnInitDialog fills the controls, OnLanguageChange rebuilds the voice list
 * for the chosen row, and SelectVoice moves the own-voice mark and m_voiceIndex. Most handlers
 * first call ControlsToMembers, so the members mirror the controls before they are read. A preview
 * goes through Speak with a PreviewListener whose notices select each spoken word in the sample
 * box.
 */
#include "voicesettingdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "errortext.h"
#include "languagetable.h"
#include "outputdlg.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "settings.h"
#include "storewarning.h"
#include "translatewidgets.h"

namespace {

// The two marks of the voice list: the language's own voice and every other voice.
QIcon DrawMark(int mark) {
  // Draws a 16 by 16 figure, a round head above a half-disc, green for the language's own voice
  // and grey for any other.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = mark == CVoiceSettingDlg::kOwnVoice ? QColor(46, 160, 67) : QColor(150, 150, 160);
  p.setPen(QPen(colour.darker(130), 1));
  p.setBrush(colour);
  p.drawEllipse(QRectF(5, 1.5, 6, 6));
  p.drawChord(QRectF(2, 8.5, 12, 12), 0, 180 * 16);
  return QIcon(pixmap);
}

// The mark is kept in kMarkRole as well as in the icon, so code can read it back without comparing
// icons.
void SetMark(QTreeWidgetItem* item, int mark, const QIcon& icon) {
  item->setIcon(0, icon);
  item->setData(0, CVoiceSettingDlg::kMarkRole, mark);
}

// Both the main Return key and the keypad Enter count.
bool IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

// Hears one sample; a sample that was stopped or replaced has lost its listener, so its late
// notices reach nobody.
class CVoiceSettingDlg::PreviewListener : public SpeechListener {
 public:
  // The dialog owns its listener through m_listener, and StopPreview drops it, so notices from a
  // stopped sample no longer reach the dialog.
  explicit PreviewListener(CVoiceSettingDlg* owner) : m_owner(owner) {}
  void onSpeechStarted() override { m_owner->OnPreviewStarted(); }
  void onSpeechFinished() override { m_owner->OnPreviewDone(); }
  void onSpeechWord(int start, int end) override { m_owner->OnWordPosition(start, end); }

 private:
  CVoiceSettingDlg* m_owner;
};

CVoiceSettingDlg::CVoiceSettingDlg(CSettings& settings, QWidget* parent)
    : PropertyPage(parent), m_settings(settings), m_marks{DrawMark(kOwnVoice), DrawMark(kOtherVoice)} {
  setWindowTitle(QStringLiteral("Voice::Voice settings"));
  Build();
}

CVoiceSettingDlg::~CVoiceSettingDlg() { StopPreview(); }

// OnInitDialog puts these values on the bars after OnLanguageChange has loaded the record's, so
// the caller's values win.
void CVoiceSettingDlg::SetPicker(int rate, int volume) {
  m_picker = 1;
  m_rate = rate;
  m_volume = volume;
}

void CVoiceSettingDlg::Build() {
  const QFont f = font();
  setMinimumSize(plat::ui::DluSize(f, 251, 183));

  auto* languageLabel = new QLabel(QStringLiteral("Select the language:"), this);
  m_languageBox = new QComboBox(this);
  languageLabel->setBuddy(m_languageBox);

  m_voiceList = new QTreeWidget(this);
  m_voiceList->setRootIsDecorated(false);
  m_voiceList->setItemsExpandable(false);
  m_voiceList->setUniformRowHeights(true);
  m_voiceList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_voiceList->setIconSize(QSize(16, 16));
  // The list, both bars, Preview and OK stay disabled until OnLanguageChange has shown a language.
  m_voiceList->setEnabled(false);
  plat::ui::KeepRowsVisible(m_voiceList, 5);

  auto* voiceControl = new QGroupBox(QStringLiteral("Voice Control"), this);
  m_rateBar = new QSlider(Qt::Horizontal, voiceControl);
  m_volumeBar = new QSlider(Qt::Horizontal, voiceControl);
  for (QSlider* bar : {m_rateBar, m_volumeBar}) {
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setEnabled(false);
  }
  auto* rateLabel = new QLabel(QStringLiteral("Rate:"), voiceControl);
  auto* volumeLabel = new QLabel(QStringLiteral("Volume:"), voiceControl);
  rateLabel->setBuddy(m_rateBar);
  volumeLabel->setBuddy(m_volumeBar);
  auto* bars = new QGridLayout(voiceControl);
  bars->addWidget(rateLabel, 0, 0);
  bars->addWidget(m_rateBar, 0, 1);
  bars->addWidget(volumeLabel, 1, 0);
  bars->addWidget(m_volumeBar, 1, 1);
  bars->setColumnStretch(1, 1);

  m_previewBox = new CReaderRichEdit(this);
  m_previewBox->setFixedHeight(plat::ui::DluToPixelsY(f, 26));
  // The sample text has no use for tabs: Tab goes on to the next control, as in every dialog.
  m_previewBox->setTabChangesFocus(true);
  m_previewButton = new QPushButton(QStringLiteral("Preview output"), this);
  m_previewButton->setEnabled(false);

  // The hint and the check box share one place; one of them is shown.
  m_hint = new QLabel(QStringLiteral("Hint:Can't preview voice settings while the program is reading."), this);
  m_hint->setWordWrap(true);
  m_showDialogBox = new QCheckBox(QStringLiteral("Show this dialog when start reading."), this);
  m_hintPlace = new QStackedWidget(this);
  m_hintPlace->addWidget(m_hint);
  m_hintPlace->addWidget(m_showDialogBox);
  // In page mode the stack shows the hint, and alone it shows the check box.
  m_hintPlace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  m_okButton = new QPushButton(QStringLiteral("&OK"), this);
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  m_okButton->setDefault(true);
  m_okButton->setEnabled(false);

  auto* top = new QHBoxLayout;
  top->addWidget(languageLabel);
  top->addWidget(m_languageBox, 1);
  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(m_previewBox, 1);
  previewRow->addWidget(m_previewButton, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_cancelButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(m_voiceList, 1);
  all->addWidget(voiceControl);
  all->addLayout(previewRow);
  all->addWidget(m_hintPlace);
  all->addLayout(buttons);

  // activated fires only on a user's choice, not on setCurrentIndex, so setting the row from code
  // never reloads the language.
  connect(m_languageBox, &QComboBox::activated, this, [this](int) { OnLanguageChange(); });
  connect(m_voiceList, &QTreeWidget::itemClicked, this, [this] { OnVoiceClick(); });
  // The keyboard moves through the list as well as the mouse.
  connect(m_voiceList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
    if (now) OnVoiceClick();
  });
  connect(m_previewButton, &QPushButton::clicked, this, [this] { OnPreview(); });
  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });

  // On the options sheet Enter presses no button of the page, on any control.
  installEventFilter(this);
  // Only children that exist at this point get the filter, so a widget added later would let Enter
  // through.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool CVoiceSettingDlg::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the key press on the sheet page, so no button of the page is pressed.
  if (!m_standAlone && IsEnter(event)) return true;
  return PropertyPage::eventFilter(watched, event);
}

bool CVoiceSettingDlg::OnInitDialog() {
  // These are kept first because MembersToControls and OnLanguageChange both overwrite m_rate and
  // m_volume.
  const int callerRate = m_rate;
  const int callerVolume = m_volume;
  m_previewBox->SetPreviewMode(true);

  // The ranges are set before MembersToControls, so a value such as -7 is not clamped to the
  // slider's default range of 0 to 99.
  m_rateBar->setRange(-10, 10);
  m_volumeBar->setRange(0, 100);
  m_rateBar->setPageStep(2);
  m_volumeBar->setPageStep(10);
  m_volumeBar->setTickInterval(10);

  QString voiceToSelect;
  // The voice handed in is kept by name, because OnLanguageChange resets m_voiceIndex to the
  // record's own voice.
  if (const VoiceRecord* v = m_settings.Voice(m_voiceIndex)) voiceToSelect = QString::fromStdString(v->name);

  if (!m_standAlone) {
    m_hintPlace->setCurrentWidget(m_hint);
    m_cancelButton->hide();
    m_okButton->setText(Translate(QStringLiteral("&Save")));
  } else {
    // Alone, Enter presses OK as in any dialog (a focused button presses itself), also from the
    // one-line sample.
    plat::ui::EnterPressesButton(m_previewBox, m_okButton);
    m_showDialog = m_settings.showVoiceSettings ? 1 : 0;
    m_hintPlace->setCurrentWidget(m_showDialogBox);
    setWindowTitle(Translate(QStringLiteral("Voice settings")));
    // The picker has nothing to do with the dialog before reading.
    if (m_picker) m_showDialogBox->hide();
  }

  // Box row = language index.
  m_languageBox->clear();
  // OnLanguageChange takes currentIndex as the language index, so rows must match the table's
  // order.
  for (int i = 0; i < m_settings.languageCount; ++i)
    m_languageBox->addItem(QString::fromStdString(m_settings.Language(i)->languageName));

  m_voiceList->clear();
  m_voiceList->setColumnCount(5);
  m_voiceList->setHeaderLabels({Translate(QStringLiteral("Voice name")), Translate(QStringLiteral("Age")),
                                Translate(QStringLiteral("Gender")), Translate(QStringLiteral("Vendor")),
                                Translate(QStringLiteral("Style"))});
  int column = 0;
  for (int width : {150, 50, 80, 80, 150}) m_voiceList->setColumnWidth(column++, width);

  MembersToControls();
  TranslateDialog(this);
  if (!m_standAlone) setWindowTitle(QStringLiteral("Voice::Voice settings"));  // the sheet's tree path

  // With no language name the box stays at -1 and every control that needs a language stays
  // disabled.
  if (!m_languageName.isEmpty()) {
    OnLanguageChange();
    // Runs after the list is built; if the name is not in the list, SelectVoice returns false and
    // the record's own voice stays chosen.
    SelectVoice(voiceToSelect);
    if (m_picker) {
      m_rateBar->setValue(callerRate);
      m_volumeBar->setValue(callerVolume);
    }
  }
  m_previewing = 0;
  return true;
}

void CVoiceSettingDlg::ControlsToMembers() {
  // Row -1 gives an empty name, which OnOK refuses with "Select a language first".
  m_languageName = m_languageBox->currentIndex() >= 0 ? m_languageBox->currentText() : QString();
  m_previewText = m_previewBox->toPlainText();
  m_rate = m_rateBar->value();
  m_volume = m_volumeBar->value();
  m_showDialog = m_showDialogBox->isChecked() ? 1 : 0;
}

void CVoiceSettingDlg::MembersToControls() {
  {
    // The blocker keeps currentIndexChanged quiet; findText gives -1 for a name that is not in the
    // box.
    const QSignalBlocker quiet(m_languageBox);
    m_languageBox->setCurrentIndex(
        m_languageName.isEmpty() ? -1 : m_languageBox->findText(m_languageName, Qt::MatchExactly));
  }
  m_previewBox->SetTextQuiet(m_previewText);
  m_rateBar->setValue(m_rate);
  m_volumeBar->setValue(m_volume);
  m_showDialogBox->setChecked(m_showDialog != 0);
}

// Only the sheet page asks; the stand-alone dialog and the picker close without asking.
bool CVoiceSettingDlg::AsksAboutChanges() const { return !m_standAlone && !m_picker; }

int CVoiceSettingDlg::AskSaveChanges(unsigned buttons) {
  return ShowMessage("The voice settings has been changed, do you want to save it?", buttons | MB_ICONQUESTION,
                     this);
}

void CVoiceSettingDlg::OnLanguageChange() {
  ControlsToMembers();
  const int selected = m_languageBox->currentIndex();
  // Choosing the row already shown does nothing, so the changes on screen stay.
  if (selected == m_languageIndex) return;

  // Asks only when a language was shown and differs from its record. Cancel restores the old row
  // quietly; Yes saves through OnOK, which in page mode returns without closing; No goes on, and
  // since only OnOK writes the record, the changes are dropped.
  if (m_languageIndex >= 0 && AsksAboutChanges() && IsChanged()) {
    const int answer = AskSaveChanges(MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
      const QSignalBlocker quiet(m_languageBox);
      m_languageBox->setCurrentIndex(m_languageIndex);
      return;
    }
    if (answer == IDYES) OnOK();
  }

  const LanguageRecord* record = m_settings.Language(selected);
  // m_voiceIndex stays -1 unless a voice matches the record's voiceName; a record that names an
  // uninstalled voice leaves none chosen, so Save and Preview refuse.
  m_voiceIndex = -1;
  m_languageIndex = selected;
  // For a row with no record, OK stays disabled and nothing else changes.
  m_okButton->setEnabled(false);
  if (!record) return;
  m_rate = record->rate;
  m_volume = record->volume;
  m_rateBar->setValue(m_rate);
  m_volumeBar->setValue(m_volume);

  {
    // Each voice goes in front of the one before it, so the list runs against the table's order.
    const QSignalBlocker quiet(m_voiceList);
    // The blocker keeps currentItemChanged from calling OnVoiceClick while the list is rebuilt.
    m_voiceList->setUpdatesEnabled(false);
    m_voiceList->clear();
    for (int i = 0; i < m_settings.voiceCount; ++i) {
      const VoiceRecord* voice = m_settings.Voice(i);
      if (voice->languageId != record->languageId) continue;
      auto* item = new QTreeWidgetItem;
      item->setText(0, QStringLiteral(" ") + QString::fromStdString(voice->name));
      item->setText(1, QString::fromStdString(voice->age));
      item->setText(2, QString::fromStdString(voice->gender));
      item->setText(3, QString::fromStdString(voice->vendor));
      item->setText(4, QString::fromStdString(voice->style));
      const bool own = voice->name == record->voiceName;
      SetMark(item, own ? kOwnVoice : kOtherVoice, m_marks[own ? kOwnVoice : kOtherVoice]);
      if (own) m_voiceIndex = i;
      // Inserting each item at row 0 reverses the table: voices A, B, C are shown as C, B, A.
      m_voiceList->insertTopLevelItem(0, item);
    }
    plat::ui::FitColumnsToContents(m_voiceList);
    m_voiceList->setUpdatesEnabled(true);
  }

  // The running sample is stopped before its text is replaced with the language's sample sentence.
  StopPreview();
  m_previewBox->SetTextQuiet(
      QString::fromStdString(TranslateInto(record->languageId, COutputDlg::kSampleSentence)));

  for (QWidget* w : std::initializer_list<QWidget*>{m_voiceList, m_rateBar, m_volumeBar, m_okButton, m_previewButton})
    w->setEnabled(true);
}

// Matches " " plus the name, ignoring case. The found item takes the own mark and every other item
// loses it, so the mark follows the selection, not the record. Returns false and changes nothing
// when no item matches.
bool CVoiceSettingDlg::SelectVoice(const QString& name) {
  ControlsToMembers();
  const QString text = QStringLiteral(" ") + name;
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < m_voiceList->topLevelItemCount() && !found; ++i) {
    QTreeWidgetItem* item = m_voiceList->topLevelItem(i);
    if (item->text(0).compare(text, Qt::CaseInsensitive) == 0) found = item;
  }
  if (!found) return false;
  {
    const QSignalBlocker quiet(m_voiceList);
    for (int i = 0; i < m_voiceList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = m_voiceList->topLevelItem(i);
      const int mark = item == found ? kOwnVoice : kOtherVoice;
      SetMark(item, mark, m_marks[mark]);
    }
    m_voiceList->setCurrentItem(found);
  }
  // The index comes from the whole voice table by name, not from the list row.
  m_voiceIndex = FindVoice(name.toStdString(), kFindVoiceName);
  return true;
}

QTreeWidgetItem* CVoiceSettingDlg::SelectionMark() const {
  QTreeWidgetItem* item = m_voiceList->currentItem();
  // The current item counts only while it is also selected.
  return item && item->isSelected() ? item : nullptr;
}

void CVoiceSettingDlg::OnVoiceClick() {
  // mid(1) drops the leading space that every voice name carries in the list.
  if (QTreeWidgetItem* item = SelectionMark()) SelectVoice(item->text(0).mid(1));
}

// Compares the controls with the record in memory. With no voice or no record it reports no
// change, so a language without a chosen voice is never asked about. Example: rate bar at 5
// against a record rate of 2 gives true.
bool CVoiceSettingDlg::IsChanged() {
  ControlsToMembers();
  const VoiceRecord* voice = m_settings.Voice(m_voiceIndex);
  const LanguageRecord* record = m_settings.Language(m_languageIndex);
  if (!voice || !record) return false;
  return m_rate != record->rate || m_volume != record->volume || voice->name != record->voiceName;
}

void CVoiceSettingDlg::OnPreview() {
  ControlsToMembers();
  if (IsReading) {
    ShowMessage("Cannot preview voice output settings when the program is speaking!", MB_ICONINFORMATION, this);
    return;
  }
  if (!m_settings.Voice(m_voiceIndex)) {
    ShowMessage("Select a voice to preview, please!", MB_ICONINFORMATION, this);
    m_voiceList->setFocus();
    return;
  }
  m_previewBox->setFocus();
  // A running sample is stopped and its listener dropped before the next one starts.
  if (m_previewing || m_spoke) StopPreview();
  auto listener = std::make_unique<PreviewListener>(this);
  // A failing sample shows nothing here; the speech layer keeps its error text.
  if (Speak(listener.get(), m_rate, m_volume, m_voiceIndex, m_previewText.toStdString(), nullptr, false)) {
    m_listener = std::move(listener);
    m_spoke = true;
  }
}

void CVoiceSettingDlg::OnOK() {
  ControlsToMembers();
  if (m_languageName.isEmpty()) {
    ShowMessage("Select a language first, please", MB_ICONINFORMATION, this);
    return;
  }
  const VoiceRecord* voice = m_settings.Voice(m_voiceIndex);
  if (!voice) {
    ShowMessage("Select a voice before save, please!", MB_ICONINFORMATION, this);
    m_voiceList->setFocus();
    return;
  }
  // The picker stores nothing; the caller reads VoiceIndex, Rate and Volume after Accepted.
  if (!m_picker) {
    LanguageRecord* record = m_settings.Language(m_languageIndex);
    if (record) {
      record->rate = m_rateBar->value();
      record->volume = m_volumeBar->value();
      record->voiceName = voice->name;
    }
    if (!m_standAlone) {
      if (record && !m_settings.SaveLanguageRecord(record->languageId)) {
        // Reading goes on with what is stored; the page keeps the choice for another try.
        ShowSettingsNotSaved(this);
        // On a failed write the record is reloaded from the store.
        ReloadLanguageValues(m_settings, record->languageId);
      }
      return;  // the sheet stays open
    }
    // Before a reading the choice holds for it alone; only the check box is kept, and the
    // reading goes on whether it was or not.
    m_settings.showVoiceSettings = m_showDialog;
    // Only the action settings group is saved; if that fails, it is reloaded and the dialog still
    // closes with Accepted.
    if (!m_settings.Save(CSettings::kActions)) {
      ShowSettingsNotSaved(this);
      m_settings.Load(CSettings::kActions);
    }
  }
  StopPreviewAndClear();
  done(QDialog::Accepted);
}

void CVoiceSettingDlg::OnCancel() {
  ControlsToMembers();
  // On the sheet page a changed language is asked about with Yes and No only; the dialog closes
  // either way.
  if (AsksAboutChanges() && m_languageIndex >= 0 && IsChanged() && AskSaveChanges(MB_YESNO) == IDYES) OnOK();
  StopPreviewAndClear();
  done(QDialog::Rejected);
}

// QDialog sends Escape and a close of the window here, so every way out stops the preview.
void CVoiceSettingDlg::reject() { OnCancel(); }

void CVoiceSettingDlg::OnShowPage(bool shown) {
  // Acts only when the page is hidden.
  if (shown || !AsksAboutChanges() || m_languageIndex < 0 || !IsChanged()) return;
  if (AskSaveChanges(MB_YESNO) == IDYES) {
    OnOK();
  } else {
    // Back to what is stored for the language.
    m_languageIndex = -1;
    OnLanguageChange();
  }
}

void CVoiceSettingDlg::StopPreview() {
  // The page never previews while the program reads, so any speech now is the sample's.
  if ((m_previewing || m_spoke) && !IsReading) StopSpeaking();
  m_listener.reset();
  m_previewing = 0;
  m_spoke = false;
}

void CVoiceSettingDlg::StopPreviewAndClear() {
  StopPreview();
  m_voiceList->clear();
}

int CVoiceSettingDlg::OnPreviewStarted() {
  m_previewing = 1;
  return 1;
}

int CVoiceSettingDlg::OnPreviewDone() {
  m_previewing = 0;
  // At the end the whole sample is selected, as for "Hello from the voice settings.".
  m_previewBox->SetSelQuiet(0, m_previewBox->GetTextLength());
  return 1;
}

// first and last are character offsets in the sample text; for "one two" the second word arrives
// as 4 and 7.
int CVoiceSettingDlg::OnWordPosition(int first, int last) {
  m_previewBox->SetSelQuiet(first, last);
  m_previewBox->ensureCursorVisible();
  return 1;
}
