/*
 * Lets the user write a pause, voice or audio control tag, or edit one that is already there. The
 * caller can set m_kind and m_value to a tag's inner text before exec. OnInitDialog then splits
 * that text into the fields by the fixed offsets of its kind. m_value, m_rate and m_volume mirror
 * the three line edits, and ControlsToMembers and MembersToControls copy them across. Browse fills
 * the fields from a voice picker or a file dialog. OK accepts only when the fields, written as a
 * tag, are recognised again as the same tag.
 */
#include "inserttagsdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controltags.h"
#include "convertdialog.h"
#include "dialogunits.h"
#include "errortext.h"
#include "folderbrowser.h"
#include "languagetable.h"
#include "settings.h"
#include "speechengine.h"
#include "translatedformat.h"
#include "translatewidgets.h"
#include "utilities.h"
#include "voicesettingdlg.h"
#include "wavelimits.h"
#include "waveplayer.h"

namespace {

// A rate of two digits and a volume of three are what the tags count on: shorter numbers typed
// by hand get their leading zeros.
QString Padded(const QString& field, int width) {
  // Any non-digit leaves the field as typed, so the later tag test rejects it. For example, "7" at
  // width 2 becomes "07" and "5" at width 3 becomes "005".
  if (field.isEmpty() || field.size() >= width) return field;
  for (QChar c : field)
    if (!c.isDigit()) return field;
  return QString(width - field.size(), u'0') + field;
}

}  // namespace

CInsertTagsDialog::CInsertTagsDialog(CSettings& settings, const QString& documentPath, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_documentPath(documentPath) {
  setWindowTitle(QStringLiteral("Insert Tags"));
  const QFont f = plat::ui::DialogFont();
  setFont(f);
  m_kindBox = new QComboBox(this);
  m_valueEdit = new QLineEdit(this);
  m_rateEdit = new QLineEdit(this);
  m_volumeEdit = new QLineEdit(this);
  m_browse = new QPushButton(QStringLiteral("&Browse"), this);
  m_ok = new QPushButton(QStringLiteral("&OK"), this);
  m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  m_ok->setDefault(true);
  m_browse->setAutoDefault(false);
  m_cancel->setAutoDefault(false);

  auto* kindLabel = new QLabel(QStringLiteral("Select the type of the tag to insert:"), this);
  auto* valueLabel = new QLabel(QStringLiteral("Input the value of the tag:"), this);
  auto* rateLabel = new QLabel(QStringLiteral("Input the rate of the selected voice:"), this);
  auto* volumeLabel = new QLabel(QStringLiteral("Input the volume of the selected voice:"), this);
  kindLabel->setBuddy(m_kindBox);
  valueLabel->setBuddy(m_valueEdit);
  rateLabel->setBuddy(m_rateEdit);
  volumeLabel->setBuddy(m_volumeEdit);

  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(m_valueEdit, 1);
  valueRow->addWidget(m_browse);
  auto* fields = new QGridLayout;
  fields->addWidget(rateLabel, 0, 0);
  fields->addWidget(m_rateEdit, 0, 1);
  fields->addWidget(volumeLabel, 1, 0);
  fields->addWidget(m_volumeEdit, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(kindLabel);
  all->addWidget(m_kindBox);
  all->addWidget(valueLabel);
  all->addLayout(valueRow);
  all->addLayout(fields);
  all->addStretch(1);
  all->addLayout(buttons);
  // The minimum size is given in dialog units of the dialog font, so it grows with the font.
  setMinimumSize(plat::ui::DluSize(f, 219, 161));

  // activated fires only on a user's choice, not on setCurrentIndex, which is why OnInitDialog
  // calls OnKindChange itself.
  connect(m_kindBox, &QComboBox::activated, this, [this](int) { OnKindChange(); });
  connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CInsertTagsDialog::exec() {
  // Runs before the modal loop, so a kind and value set between construction and exec are shown.
  OnInitDialog();
  return QDialog::exec();
}

void CInsertTagsDialog::ControlsToMembers() {
  m_value = m_valueEdit->text();
  m_rate = m_rateEdit->text();
  m_volume = m_volumeEdit->text();
}

void CInsertTagsDialog::MembersToControls() {
  m_valueEdit->setText(m_value);
  m_rateEdit->setText(m_rate);
  m_volumeEdit->setText(m_volume);
}

bool CInsertTagsDialog::OnInitDialog() {
  // Kept aside because OnKindChange clears m_value.
  const QString inner = m_value;
  const qsizetype L = inner.size();
  m_kindBox->clear();
  for (const char* kind : {"Pause", "Switch voice", "Insert a wave file"}) m_kindBox->addItem(Translate(QString(kind)));
  // An m_kind outside 0..2 shows Pause in the box, but no parsing branch below matches it, so the
  // fields stay empty.
  m_kindBox->setCurrentIndex(m_kind >= 0 && m_kind <= 2 ? m_kind : 0);
  OnKindChange();
  // The tag's inner text at the fixed places of its kind.
  if (L > 0) {
    if (m_kind == TagPause && L >= 14) {
      // For example, "pause value="500"" has L 17, and mid(13, 3) gives "500".
      m_value = inner.mid(13, L - 14);
    } else if (m_kind == TagVoice && L >= 37) {
      // The inner text is 37 characters plus the name, so for the name "x" (L 38) the rate starts
      // at 22 and the volume at 34.
      m_rate = inner.mid(L - 16, 2);
      m_volume = inner.mid(L - 4, 3);
      m_value = inner.mid(13, L - 37);
    } else if (m_kind == TagAudio && L >= 12) {
      m_value = inner.mid(11, L - 12);
    }
    MembersToControls();
  }
  TranslateDialog(this);
  return true;
}

void CInsertTagsDialog::OnKindChange() {
  ControlsToMembers();
  // A value of one kind does not fit another, so switching the kind empties all three fields. Rate
  // and volume are enabled only for voice, and Browse is enabled for every kind but pause.
  m_value.clear();
  m_rate.clear();
  m_volume.clear();
  MembersToControls();
  const int kind = m_kindBox->currentIndex();
  m_rateEdit->setEnabled(kind == TagVoice);
  m_volumeEdit->setEnabled(kind == TagVoice);
  m_browse->setEnabled(kind != TagPause);
}

std::string CInsertTagsDialog::DocumentFolder() const {
  const std::string path = m_documentPath.toStdString();
  const auto slash = path.rfind('/');
  // Keeps the trailing slash: "/docs/a.txt" gives "/docs/". A path without "/" gives an empty
  // folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void CInsertTagsDialog::Invalid(QLineEdit* field) {
  field->selectAll();
  field->setFocus();
  ShowMessage("Invalid input!", MB_ICONEXCLAMATION, this);
}

bool CInsertTagsDialog::CheckWaveFile() {
  // The typed value is resolved against the document's folder, which is the same folder OnBrowse
  // makes it relative to.
  const std::string absolute = MakeAbsolutePath(DocumentFolder(), m_value.toStdString());
  if (absolute.empty() || !QFileInfo::exists(QString::fromStdString(absolute))) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    ShowError(nullptr, absolute.c_str());
  } else if (!m_value.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
    SetLastError(MK_E_INVALIDEXTENSION);
    ShowError(nullptr, m_value.toUtf8().constData());
  } else {
    CWavePlayer player;
    if (player.Open(absolute)) return true;
    // A file too large for the wave limits gets the limit text instead of the broken-file message.
    if (GetLastError() == ERROR_ARITHMETIC_OVERFLOW) {
      // Neither reading nor a build would take it: said as they say it.
      FormatErrorText(WaveLimitContext(absolute).c_str(), nullptr);
      ShowMessage(LastErrorText().c_str(), MB_ICONHAND, this);
    } else {
      ShowMessage("The wave file specified may be broken, or not in PCM format (it may be in compressed format).",
                  MB_ICONHAND, this);
    }
  }
  // Every failure returns the focus to the value field.
  m_valueEdit->setFocus();
  return false;
}

void CInsertTagsDialog::OnOK() {
  ControlsToMembers();
  m_kind = m_kindBox->currentIndex();
  if (m_kind == TagPause) {
    if (ReadTagNumber(m_value) < 1) return Invalid(m_valueEdit);
  } else if (m_kind == TagVoice) {
    // The name must be one of the known voices.
    if (FindVoice(m_value.toStdString(), kFindVoiceName) < 0) return Invalid(m_valueEdit);
    if (ReadTagNumber(m_rate) < 1) return Invalid(m_rateEdit);
    if (ReadTagNumber(m_volume) < 1) return Invalid(m_volumeEdit);
    // Padding comes before the tag tests, so a short "7" is tested as "07".
    m_rate = Padded(m_rate, 2);
    m_volume = Padded(m_volume, 3);
    MembersToControls();
    // Each number on its own must fill its place in a tag (a third digit, a blank).
    if (RecognizeTag(WriteControlTag(TagVoice, QStringLiteral("x"), m_rate, QStringLiteral("100"))) != TagVoice)
      return Invalid(m_rateEdit);
    if (RecognizeTag(WriteControlTag(TagVoice, QStringLiteral("x"), QStringLiteral("10"), m_volume)) != TagVoice)
      return Invalid(m_volumeEdit);
  } else if (m_kind == TagAudio) {
    if (!CheckWaveFile()) return;
  }
  // What is written must be found again as the same tag, whatever the fields hold.
  const QString tag = WriteControlTag(m_kind, m_value, m_rate, m_volume);
  VoiceTagFields fields;
  QString path;
  // The tag must have a single "/>" at its end, since a value holding "/>" would end the tag
  // early. It must also be recognised as the chosen kind, and for voice and audio the parsed name
  // or path must equal the typed value. For example, an audio path containing "/>" fails the first
  // test.
  const bool same = tag.indexOf(QStringLiteral("/>")) == tag.size() - 2 && RecognizeTag(tag) == m_kind &&
                    (m_kind != TagVoice || (ParseVoiceTag(tag, fields) && fields.name == m_value)) &&
                    (m_kind != TagAudio || (ParseAudioTag(tag, path) && path == m_value));
  // Any mismatch is blamed on the value field, because the numbers were already checked.
  if (!same) return Invalid(m_valueEdit);
  accept();
}

void CInsertTagsDialog::OnBrowse() {
  ControlsToMembers();
  const std::string folder = DocumentFolder();
  const int kind = m_kindBox->currentIndex();
  if (kind == TagVoice) {
    CVoiceSettingDlg picker(m_settings, this);
    const int voice = FindVoice(m_value.toStdString(), kFindVoiceName);
    if (const VoiceRecord* v = m_settings.Voice(voice)) {
      picker.SetVoiceIndex(voice);
      picker.SetLanguageName(QString::fromStdString(GetLanguageName(v->languageId)));
      // Tags store the rate plus 10 in two digits, so "07" gives the picker a rate of -3.
      picker.SetPicker(ReadTagNumber(m_rate) - 10, ReadTagNumber(m_volume));
    } else {
      picker.SetPicker(0, 0);
    }
    // Cancelling leaves the fields as they were typed.
    if (picker.RunModal() != QDialog::Accepted) return;
    // The value is replaced only when the picked index names a voice record.
    if (const VoiceRecord* chosen = m_settings.Voice(picker.VoiceIndex())) m_value = QString::fromStdString(chosen->name);
    // For example, a picker rate of 5 becomes "15", and a volume of 80 becomes "080".
    m_rate = QString::fromStdString(FormatText("%02d", picker.Rate() + 10));
    m_volume = QString::fromStdString(FormatText("%03d", picker.Volume()));
    MembersToControls();
  } else if (kind == TagAudio) {
    CFolderBrowser browser;
    browser.openMode = 1;
    browser.fileDialog.owner = this;
    browser.fileDialog.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    browser.fileDialog.filter =
        Translate(QStringLiteral("Wave files")) + QStringLiteral("(*.wav)|*.wav|") +
        Translate(QStringLiteral("All supported files")) +
        QStringLiteral("(*.mp3, *.mp2, *.mp1, *.raw, *.aiff)|*.mp3; *.mp2; *.mp1; *.raw; *.aiff|") +
        Translate(QStringLiteral("All files")) + QStringLiteral("(*.*)|*.*||");
    const QString absolute = QString::fromStdString(MakeAbsolutePath(folder, m_value.toStdString()));
    // Start at the file already named, else in the document's folder.
    browser.fileDialog.initialPath = !m_value.isEmpty() && QFileInfo(absolute).dir().exists()
                                         ? absolute
                                         : QString::fromStdString(folder);
    // Any result but 1 is treated as a cancel.
    if (browser.ShowFileDialog() != 1) return;
    const QString chosen = browser.FileNames().first();
    if (QFileInfo(chosen).suffix().compare(QStringLiteral("wav"), Qt::CaseInsensitive) == 0) {
      // Stored relative to the document's folder, which CheckWaveFile resolves it against again.
      m_value = QString::fromStdString(MakeRelativePath(folder, chosen.toStdString()));
    } else if (ShowMessage("The file specified can not be used in Parlanto, do you want to convert it to a wave file?",
                           MB_YESNO | MB_ICONQUESTION, this) == IDYES) {
      // A file that is not a wave file goes through the conversion, and only its output name is
      // stored. Declining or cancelling leaves the value unchanged.
      CConvertDialog convert(this);
      convert.SetInputName(chosen);
      if (convert.DoModal() != QDialog::Accepted) return;
      m_value = QString::fromStdString(MakeRelativePath(folder, convert.OutputName().toStdString()));
    } else {
      return;
    }
    MembersToControls();
  }
}
