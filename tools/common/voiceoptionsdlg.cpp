/*
 * Runs the voice settings dialog over the program's shared SpeechSettings tables. The language
 * combo picks a language record, the voice list shows the voices whose languageId matches it, and
 * the sliders show its rate and volume. ControlsToMembers copies the controls into m_languageText,
 * m_rate and m_volume before each decision, and MembersToControls copies them back. Changing
 * language or exiting compares those members with the stored record through IsChanged and may ask
 * to save first. Save writes the record and calls the program's saveLanguage callback; a preview
 * speaks the sample sentence with the dialog itself passed to Speak, and the listener callbacks
 * follow it word by word in the preview box.
 */
#include "voiceoptionsdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "errortext.h"
#include "languagetable.h"
#include "outputdlg.h"
#include "readerrichedit.h"
#include "sessionend.h"
#include "storewarning.h"
#include "translatewidgets.h"
#include "utilities.h"

namespace {

// Roles above Qt::UserRole do not collide with Qt's display or icon roles; ItemImage reads this
// one back.
constexpr int kImageRole = Qt::UserRole + 1;
// Holds the row's index into the voice table, not its row number in the list.
constexpr int kVoiceRole = Qt::UserRole + 2;

// Shared by OnLanguageChange, which offers Yes, No and Cancel, and OnCancel, which offers Yes and
// No.
const char kChangedQuestion[] = "The voice settings has been changed, do you want to save it?";

// Image 0, the language's voice: a green disc with a tick; image 1, any other: a grey ring.
QIcon ListImage(int image) {
  QIcon icon;
  // Each icon is drawn at three pixel sizes in a 16-unit space that is scaled to fit; at size 32
  // the scale is 2, so the 12-unit disc becomes 24 pixels.
  for (int size : {16, 24, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    if (image == CVoiceOptionsDlg::kChosenImage) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(46, 160, 67));
      p.drawEllipse(QRectF(2, 2, 12, 12));
      QPainterPath tick;
      tick.moveTo(4.8, 8.2);
      tick.lineTo(7.0, 10.4);
      tick.lineTo(11.2, 5.6);
      p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else {
      p.setPen(QPen(QColor(150, 150, 155), 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    }
    // The painter must finish before the pixmap is copied into the icon.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The leading space is part of the row text: OnVoiceClick strips it and SelectVoiceByName adds it
// back, so all three must use the same prefix.
QString ItemText(const std::string& name) { return QStringLiteral(" ") + QString::fromStdString(name); }

}  // namespace

CVoiceOptionsDlg::CVoiceOptionsDlg(const VoiceOptionsSettings& settings, QWidget* parent)
    : QDialog(parent),
      m_tables(*settings.tables),
      m_defaultLanguage(settings.defaultLanguage),
      m_saveLanguage(settings.saveLanguage),
      m_isReading(settings.isReading),
      m_saver(settings.saverTemplate) {
  setWindowTitle(QStringLiteral("Voice settings"));
  // Both icons are made once and shared by every row.
  m_images[kChosenImage] = ListImage(kChosenImage);
  m_images[kOtherImage] = ListImage(kOtherImage);
  // Build must run first, because OnInitDialog fills the widgets it creates.
  Build();
  OnInitDialog();
}

// Stops a sample this dialog started, so that it does not go on speaking after the dialog is gone.
CVoiceOptionsDlg::~CVoiceOptionsDlg() { StopPreview(); }

void CVoiceOptionsDlg::Build() {
  setFont(plat::ui::DialogFont());
  const QFont f = font();
  m_languageCombo = new QComboBox(this);
  m_voiceList = new QTreeWidget(this);
  m_voiceList->setRootIsDecorated(false);
  m_voiceList->setItemsExpandable(false);
  m_voiceList->setUniformRowHeights(true);
  m_voiceList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_voiceList->setMinimumHeight(plat::ui::DluToPixelsY(f, 70));
  plat::ui::KeepRowsVisible(m_voiceList, 5);
  m_rateSlider = new QSlider(Qt::Horizontal, this);
  m_volumeSlider = new QSlider(Qt::Horizontal, this);
  for (QSlider* s : {m_rateSlider, m_volumeSlider}) s->setTickPosition(QSlider::TicksBelow);
  m_previewBox = new CReaderRichEdit(this);
  m_previewBox->SetSmallVariant(true);
  // The sample text has no use for tabs: Tab goes on to the next control, as in every dialog.
  m_previewBox->setTabChangesFocus(true);
  // About three lines: the sample is one sentence.
  m_previewBox->setFixedHeight(plat::ui::DluToPixelsY(f, 30));
  m_previewButton = new QPushButton(QStringLiteral("&Preview"), this);
  m_previewButton->setEnabled(false);
  // Only the label differs; OnOK decides whether the dialog closes.
  m_saveButton = new QPushButton(m_saver ? QStringLiteral("&OK") : QStringLiteral("&Save"), this);
  m_saveButton->setDefault(true);
  // The sample is one sentence: Enter there presses the default button too.
  plat::ui::EnterPressesButton(m_previewBox, m_saveButton);
  m_exitButton = new QPushButton(QStringLiteral("E&xit"), this);
  for (QPushButton* b : {m_previewButton, m_saveButton, m_exitButton})
    b->setMinimumSize(plat::ui::DluSize(f, 50, 14));

  auto* languageLabel = new QLabel(QStringLiteral("Language:"), this);
  auto* rateLabel = new QLabel(QStringLiteral("Rate:"), this);
  auto* volumeLabel = new QLabel(QStringLiteral("Volume:"), this);
  languageLabel->setBuddy(m_languageCombo);
  rateLabel->setBuddy(m_rateSlider);
  volumeLabel->setBuddy(m_volumeSlider);

  auto* grid = new QGridLayout;
  grid->addWidget(languageLabel, 0, 0);
  grid->addWidget(m_languageCombo, 0, 1);
  grid->addWidget(m_voiceList, 1, 0, 1, 2);
  grid->addWidget(rateLabel, 2, 0);
  grid->addWidget(m_rateSlider, 2, 1);
  grid->addWidget(volumeLabel, 3, 0);
  grid->addWidget(m_volumeSlider, 3, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);

  auto* preview = new QHBoxLayout;
  preview->addWidget(m_previewBox, 1);
  preview->addWidget(m_previewButton, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_saveButton);
  buttons->addWidget(m_exitButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(grid, 1);
  all->addLayout(preview);
  all->addLayout(buttons);

  // Qt emits activated only for user choices, so the setCurrentIndex calls in MembersToControls
  // and on Cancel do not call OnLanguageChange again.
  connect(m_languageCombo, &QComboBox::activated, this, [this](int) { OnLanguageChange(); });
  connect(m_voiceList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnVoiceClick(item); });
  // Enter or a double click chooses a voice just as a click does.
  connect(m_voiceList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { OnVoiceClick(item); });
  connect(m_previewButton, &QPushButton::clicked, this, [this] { OnPreview(); });
  connect(m_saveButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_exitButton, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CVoiceOptionsDlg::OnInitDialog() {
  // IsChanged clamps stored values to these same ranges, so both places must change together.
  m_rateSlider->setRange(-10, 10);
  m_volumeSlider->setRange(0, 100);
  m_volumeSlider->setTickInterval(10);

  const char* columns[] = {"Voice name", "Age", "Gender", "Vendor", "Style"};
  const int widths[] = {150, 50, 80, 80, 150};
  QStringList headers;
  for (const char* c : columns) headers << QString::fromUtf8(Translate(c));
  m_voiceList->setHeaderLabels(headers);
  for (int i = 0; i < 5; ++i) m_voiceList->setColumnWidth(i, widths[i]);
  m_voiceList->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // Each row carries its language index, so the screen saver's sorted list finds it too.
  m_languageCombo->clear();
  // Each row stores its table index as data, because after the saver's sort the rows no longer
  // match the indices.
  for (int i = 0; i < m_tables.languageCount; ++i)
    m_languageCombo->addItem(QString::fromStdString(m_tables.Language(i)->languageName), i);
  if (m_saver) {
    m_languageCombo->model()->sort(0);
    m_languageCombo->setEnabled(false);
  }
  // MembersToControls selects the row with this name; if no row has it, the combo is left with no
  // row, the language is -1, and the list stays empty.
  m_languageText = QString::fromStdString(GetLanguageName(m_defaultLanguage));
  MembersToControls();

  // m_currentLanguage is still -1 here, so no save question is asked.
  OnLanguageChange();
  m_previewBox->SetPreviewMode(true);
  m_previewRunning = 0;
  TranslateDialog(this);
  m_previewBox->SetTextQuiet(SampleFor(m_currentLanguage));
  // Wide enough for the list's columns.
  resize(qMax(width(), plat::ui::DluToPixelsX(font(), 300)), sizeHint().height());
  return true;
}

void CVoiceOptionsDlg::ControlsToMembers() {
  // With no row chosen the text is empty, and Save rejects an empty text as an invalid language.
  m_languageText = m_languageCombo->currentIndex() >= 0 ? m_languageCombo->currentText() : QString();
  m_rate = m_rateSlider->value();
  m_volume = m_volumeSlider->value();
}

void CVoiceOptionsDlg::MembersToControls() {
  m_languageCombo->setCurrentIndex(m_languageText.isEmpty() ? -1 : m_languageCombo->findText(m_languageText));
  m_rateSlider->setValue(m_rate);
  m_volumeSlider->setValue(m_volume);
}

int CVoiceOptionsDlg::LanguageOfRow(int row) const {
  // Both a row out of range and a stored index that has no table record give -1.
  if (row < 0 || row >= m_languageCombo->count()) return -1;
  const int index = m_languageCombo->itemData(row).toInt();
  return m_tables.Language(index) ? index : -1;
}

int CVoiceOptionsDlg::RowOfLanguage(int languageIndex) const {
  // findData returns -1 when no row holds this index, which setCurrentIndex takes as no selection.
  return languageIndex < 0 ? -1 : m_languageCombo->findData(languageIndex);
}

QString CVoiceOptionsDlg::SampleFor(int languageIndex) const {
  const LanguageRecord* record = m_tables.Language(languageIndex);
  // Without a record, the sample is translated for language id 1033, the same id
  // VoiceOptionsSettings uses as its default language.
  return QString::fromStdString(TranslateInto(record ? record->languageId : 1033, COutputDlg::kSampleSentence));
}

int CVoiceOptionsDlg::ItemImage(const QTreeWidgetItem* item) const {
  return item ? item->data(0, kImageRole).toInt() : -1;
}

void CVoiceOptionsDlg::OnLanguageChange() {
  // The members must hold the slider positions before IsChanged compares them.
  ControlsToMembers();
  const int language = LanguageOfRow(m_languageCombo->currentIndex());
  // Choosing the row that is already current does nothing, and asks nothing.
  if (language == m_currentLanguage) return;
  // The check on m_currentLanguage keeps the first call, made from OnInitDialog, from asking.
  if (m_currentLanguage >= 0 && IsChanged()) {
    switch (ShowMessage(kChangedQuestion, MB_YESNOCANCEL | MB_ICONQUESTION, this)) {
      case IDCANCEL:
        // Cancel puts the combo back on the old row; the list and sliders still belong to that
        // language.
        m_languageCombo->setCurrentIndex(RowOfLanguage(m_currentLanguage));
        return;
      case IDYES:
        // Save runs while m_currentLanguage still names the old language; No drops the edits.
        Save();  // the language that was current
        break;
      default:
        break;
    }
  }

  m_selectedVoice = -1;
  m_currentLanguage = language;
  // Both buttons stay disabled while the list is rebuilt, and are enabled again at the end.
  m_saveButton->setEnabled(false);
  m_previewButton->setEnabled(false);

  const LanguageRecord* record = m_tables.Language(language);
  // Without a record, the sliders keep the previous language's values.
  if (record) {
    m_rate = record->rate;
    m_volume = record->volume;
  }
  MembersToControls();

  // Turning off updates avoids a repaint for each added row.
  m_voiceList->setUpdatesEnabled(false);
  m_voiceList->clear();
  // A null record stops the loop at once and leaves the list empty.
  for (int v = 0; record && v < m_tables.voiceCount; ++v) {
    const VoiceRecord* voice = m_tables.Voice(v);
    if (voice->languageId != record->languageId) continue;
    auto* item = new QTreeWidgetItem(m_voiceList);
    item->setText(0, ItemText(voice->name));
    item->setText(1, QString::fromStdString(voice->age));
    item->setText(2, QString::fromStdString(voice->gender));
    item->setText(3, QString::fromStdString(voice->vendor));
    item->setText(4, QString::fromStdString(voice->style));
    item->setData(0, kVoiceRole, v);
    const bool chosen = voice->name == record->voiceName;
    const int image = chosen ? kChosenImage : kOtherImage;
    item->setData(0, kImageRole, image);
    item->setIcon(0, m_images[image]);
    // When two voices share the record's name, both rows get the chosen image, but only the first
    // becomes m_selectedVoice.
    if (chosen && m_selectedVoice < 0) m_selectedVoice = v;
  }
  plat::ui::FitColumnsToContents(m_voiceList);
  m_voiceList->setUpdatesEnabled(true);

  // A running sample belonged to the previous language.
  StopPreview();
  m_previewBox->SetTextQuiet(SampleFor(m_currentLanguage));
  m_saveButton->setEnabled(true);
  m_previewButton->setEnabled(true);
}

void CVoiceOptionsDlg::OnVoiceClick(QTreeWidgetItem* item) {
  if (!item) item = m_voiceList->currentItem();
  if (!item) return;
  QString name = item->text(0);
  // Removes the space ItemText added, since SelectVoiceByName adds it again.
  if (name.startsWith(QLatin1Char(' '))) name.remove(0, 1);
  SelectVoiceByName(name);
}

bool CVoiceOptionsDlg::SelectVoiceByName(const QString& name) {
  ControlsToMembers();
  // Matches on the shown text, so the first row with that name wins.
  const QString wanted = QStringLiteral(" ") + name;
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < m_voiceList->topLevelItemCount() && !found; ++i)
    if (m_voiceList->topLevelItem(i)->text(0) == wanted) found = m_voiceList->topLevelItem(i);
  if (!found) return false;
  // Re-marks every row, so that exactly the found row carries the chosen image.
  for (int i = 0; i < m_voiceList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_voiceList->topLevelItem(i);
    const int image = item == found ? kChosenImage : kOtherImage;
    item->setData(0, kImageRole, image);
    item->setIcon(0, m_images[image]);
  }
  m_voiceList->setCurrentItem(found);
  found->setSelected(true);
  // The row's own voice: two engines may list voices of one name.
  const int voice = found->data(0, kVoiceRole).toInt();
  // An index with no table entry leaves no voice selected.
  m_selectedVoice = m_tables.Voice(voice) ? voice : -1;
  return true;
}

void CVoiceOptionsDlg::OnPreview() {
  ControlsToMembers();
  // A null flag means the program is never reading.
  if (m_isReading && *m_isReading) {
    ShowMessage("Cannot preview voice output settings when the program is reading!", MB_ICONINFORMATION, this);
    return;
  }
  // Without a voice in the table there is nothing to preview.
  if (!m_tables.Voice(m_selectedVoice)) {
    ShowMessage("Select a voice to preview, please!", MB_ICONINFORMATION, this);
    m_voiceList->setFocus();
    return;
  }
  m_previewBox->setFocus();
  // Stops any earlier sample before starting the new one.
  StopPreview();
  // The sample sentence, whatever the box holds; a failing sample is silent.
  if (Speak(this, m_rate, m_volume, m_selectedVoice, SampleFor(m_currentLanguage).toStdString(), nullptr, false))
    m_spoke = true;
}

bool CVoiceOptionsDlg::Save() {
  ControlsToMembers();
  LanguageRecord* record = m_tables.Language(m_currentLanguage);
  // Catches both an empty combo and a language index with no record.
  if (m_languageText.isEmpty() || !record) {
    ShowMessage("Invalid output language!", MB_ICONHAND, this);
    m_languageCombo->setFocus();
    return false;
  }
  const VoiceRecord* voice = m_tables.Voice(m_selectedVoice);
  if (!voice) {
    ShowMessage("Invalid voice selection!", MB_ICONINFORMATION, this);
    m_voiceList->setFocus();
    return false;
  }
  // The record is written before the callback runs, so the callback stores these values.
  record->rate = m_rate;
  record->volume = m_volume;
  record->voiceName = voice->name;
  if (m_saveLanguage && !m_saveLanguage(record->languageId)) {
    // The program goes on with what is stored; the dialog keeps the choice for another try.
    ShowSettingsNotSaved(this);
    ReloadLanguageValues(m_tables, record->languageId);
    return false;
  }
  StopPreview();
  return true;
}

void CVoiceOptionsDlg::OnOK() {
  // In the word bar a successful save leaves the dialog open; only the saver's variant closes it.
  if (Save() && m_saver) QDialog::done(QDialog::Accepted);
}

void CVoiceOptionsDlg::OnCancel() {
  ControlsToMembers();
  // A logout asks nothing: there is nobody to answer.
  if (!plat::ui::SessionEnding() && m_currentLanguage >= 0 && IsChanged() &&
      ShowMessage(kChangedQuestion, MB_YESNO | MB_ICONQUESTION, this) == IDYES) {
    // A choice that could not be kept stays on screen.
    if (!Save()) return;
    if (m_saver) {
      QDialog::done(QDialog::Accepted);
      return;
    }
  }
  StopPreview();
  // The dialog closes as Rejected even when the word bar's variant saved just before.
  QDialog::done(QDialog::Rejected);
}

bool CVoiceOptionsDlg::IsChanged() {
  ControlsToMembers();
  const LanguageRecord* record = m_tables.Language(m_currentLanguage);
  const VoiceRecord* voice = m_tables.Voice(m_selectedVoice);
  // Without a record or a voice there is nothing to compare, which counts as no change.
  if (!record || !voice) return false;
  // A stored value outside the sliders' ranges is not a change the user made.
  return m_rate != qBound(-10, record->rate, 10) || m_volume != qBound(0, record->volume, 100) ||
         voice->name != record->voiceName;
}

void CVoiceOptionsDlg::StopPreview() {
  // Only the sample's own speech: the program's reading is left alone.
  if ((m_previewRunning || m_spoke) && !(m_isReading && *m_isReading)) StopSpeaking();
  m_previewRunning = 0;
  m_spoke = false;
}

int CVoiceOptionsDlg::OnPreviewStarted() {
  // Set when the engine starts speaking, so StopPreview stops a sample even if m_spoke was already
  // cleared.
  m_previewRunning = 1;
  return 1;
}

int CVoiceOptionsDlg::OnPreviewDone() {
  m_previewRunning = 0;
  // When the sample ends, the whole text is selected.
  m_previewBox->SetSelQuiet(0, m_previewBox->GetTextLength());
  return 1;
}

int CVoiceOptionsDlg::OnPreviewWord(int start, int end) {
  // The engine's start and end positions are used directly as the selection, and the box scrolls
  // to show it.
  m_previewBox->SetSelQuiet(start, end);
  m_previewBox->ensureCursorVisible();
  return 1;
}
