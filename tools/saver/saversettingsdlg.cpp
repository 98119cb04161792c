/*
 * Builds the screen saver's "Settings" dialog and loads the stored file list into a sorted list
 * widget. Add, Remove and View change only the widget, and UpdateFileListState keeps the status
 * line and the Remove, View and OK buttons in step after each change. The Output and Voice dialogs
 * edit m_settings in place and save through the callbacks handed to them. OnOK checks that every
 * path exists, then rewrites the file list and all settings groups inside one RegWriteGroup. OK,
 * Cancel and closing the window all stop any speech first.
 */
#include "saversettingsdlg.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "dialogservice.h"
#include "dialogunits.h"
#include "errortext.h"
#include "folderbrowser.h"
#include "languagetable.h"
#include "murmorasettings.h"
#include "outputdlg.h"
#include "readingstate.h"
#include "regsettings.h"
#include "saverfontsdlg.h"
#include "storewarning.h"
#include "translatedformat.h"
#include "translatewidgets.h"
#include "utilities.h"
#include "voiceoptionsdlg.h"

namespace {

// The list sorts paths as people read them: letters without regard to case first, then case.
class PathItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  // Case is ignored first and then used only to break ties. "A.txt" sorts before "b.txt" because
  // "a" comes before "b". "A.txt" sorts before "a.txt" because they fold equal and then 'A' (65)
  // is below 'a' (97).
  bool operator<(const QListWidgetItem& other) const override {
    const int folded = text().compare(other.text(), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : text() < other.text();
  }
};

}  // namespace

CSaverSettingsDlg::CSaverSettingsDlg(murmora::CSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("Settings"));
  Build();
  OnInitDialog();
}

void CSaverSettingsDlg::Build() {
  setFont(plat::ui::DialogFont());
  const QFont f = font();
  m_fileList = new QListWidget(this);
  m_fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With sorting on, each new item is placed by PathItem's order, so OK writes File1, File2 and so
  // on in that sorted order.
  m_fileList->setSortingEnabled(true);
  m_fileList->setMinimumSize(plat::ui::DluSize(f, 175, 77));
  m_statusLine = new QLabel(QStringLiteral("No file(s) selected."), this);
  m_statusLine->setAlignment(Qt::AlignCenter);
  m_addButton = new QPushButton(QStringLiteral("&Add"), this);
  m_removeButton = new QPushButton(QStringLiteral("&Remove"), this);
  m_viewButton = new QPushButton(QStringLiteral("&View"), this);
  m_sequential = new QRadioButton(QStringLiteral("Sequential"), this);
  m_randomly = new QRadioButton(QStringLiteral("Randomly"), this);
  m_outputButton = new QPushButton(QStringLiteral("Output settings"), this);
  m_voiceButton = new QPushButton(QStringLiteral("Voice settings"), this);
  m_fontsButton = new QPushButton(QStringLiteral("Fonts settings"), this);
  m_okButton = new QPushButton(QStringLiteral("&OK"), this);
  m_okButton->setDefault(true);
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  for (QPushButton* b : {m_addButton, m_removeButton, m_viewButton})
    b->setMinimumSize(plat::ui::DluSize(f, 50, 13));
  for (QPushButton* b : {m_outputButton, m_voiceButton, m_fontsButton, m_okButton, m_cancelButton})
    b->setMinimumSize(plat::ui::DluSize(f, 68, 13));

  auto* files = new QGroupBox(QStringLiteral("File List:"), this);
  auto* fileGrid = new QGridLayout(files);
  // The list spans rows 0 to 3 and row 3 stretches, which keeps the three buttons together at the
  // top.
  fileGrid->addWidget(m_fileList, 0, 0, 4, 1);
  fileGrid->addWidget(m_addButton, 0, 1);
  fileGrid->addWidget(m_removeButton, 1, 1);
  fileGrid->addWidget(m_viewButton, 2, 1);
  fileGrid->setRowStretch(3, 1);
  fileGrid->addWidget(m_statusLine, 4, 0);
  fileGrid->setColumnStretch(0, 1);

  auto* order = new QGroupBox(QStringLiteral("Reading order:"), this);
  auto* orderRow = new QHBoxLayout(order);
  orderRow->addWidget(m_sequential, 1);
  orderRow->addWidget(m_randomly, 1);

  auto* more = new QHBoxLayout;
  more->addWidget(m_outputButton);
  more->addWidget(m_voiceButton);
  more->addWidget(m_fontsButton);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_okButton);
  buttons->addStretch(1);
  buttons->addWidget(m_cancelButton);

  auto* all = new QVBoxLayout(this);
  all->addWidget(files, 1);
  all->addWidget(order);
  all->addLayout(more);
  all->addLayout(buttons);

  connect(m_addButton, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(m_removeButton, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(m_viewButton, &QPushButton::clicked, this, [this] { ViewSelectedFile(); });
  connect(m_fileList, &QListWidget::itemSelectionChanged, this, [this] { UpdateFileListState(); });
  connect(m_fileList, &QListWidget::itemDoubleClicked, this, [this] { OnListDoubleClick(); });
  connect(m_fontsButton, &QPushButton::clicked, this, [this] { OnFontsSettings(); });
  connect(m_outputButton, &QPushButton::clicked, this, [this] { OnOutputSettings(); });
  connect(m_voiceButton, &QPushButton::clicked, this, [this] { OnVoiceSettings(); });
  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CSaverSettingsDlg::OnInitDialog() {
  const int count = murmora::FileCount();
  // The count is already clamped to the range 0 to kMaxFiles, and entries are numbered from 1.
  for (int n = 1; n <= count; ++n) {
    // A value left empty (a list cut short) is no file.
    const std::string path = murmora::FilePath(n);
    // AddPath drops exact repeats, so a path stored twice is listed once.
    if (!path.empty()) AddPath(QString::fromStdString(path));
  }
  (m_settings.ReadingOrder ? m_sequential : m_randomly)->setChecked(true);
  UpdateFileListState();
  TranslateDialog(this);
  return true;
}

bool CSaverSettingsDlg::UpdateFileListState() {
  m_statusLine->setText(QString::fromStdString(FormatTranslated("%d file(s) added.", m_fileList->count())));
  const bool selected = !m_fileList->selectedItems().isEmpty();
  m_removeButton->setEnabled(selected);
  m_viewButton->setEnabled(selected);
  // OnOK repeats this check because accept() reaches it without the button being clicked.
  m_okButton->setEnabled(m_fileList->count() > 0);
  return true;
}

void CSaverSettingsDlg::AddPath(const QString& path) {
  // The comparison is exact and case-sensitive, so "a.txt" and "A.txt" are both kept.
  for (int i = m_fileList->count() - 1; i >= 0; --i)
    if (m_fileList->item(i)->text() == path) return;
  m_fileList->addItem(new PathItem(path));
}

void CSaverSettingsDlg::OnAdd() {
  CFolderBrowser browser;
  browser.fileDialog.owner = this;
  browser.fileDialog.filter = QString::fromStdString(Translate(std::string("Text files"))) + "(*.txt)|*.txt|" +
                              QString::fromStdString(Translate(std::string("All files"))) + "(*.*)|*.*||";
  browser.fileDialog.flags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  // Clearing the error first means only a failure inside the file dialog is reported. Files
  // already added stay listed even when that error is shown.
  SetLastError(0);
  // Only a result of 1 adds the chosen names.
  if (browser.ShowFileDialog() == 1)
    for (const QString& path : browser.FileNames()) AddPath(path);
  if (GetLastError() != 0) ShowError("Error occured in adding file(s) to convert.", nullptr);
  UpdateFileListState();
}

void CSaverSettingsDlg::OnRemove() {
  std::vector<int> rows;
  for (QListWidgetItem* item : m_fileList->selectedItems()) rows.push_back(m_fileList->row(item));
  // Rows are removed from the highest down so earlier removals don't shift rows still to remove.
  // For rows 1 and 3, row 3 goes first.
  std::sort(rows.begin(), rows.end());
  // takeItem gives the item back to the caller, so it is deleted here.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete m_fileList->takeItem(*it);
  UpdateFileListState();
}

void CSaverSettingsDlg::ViewSelectedFile() {
  // The current item can differ from the selection, and with no current item an error with no text
  // is shown.
  const QListWidgetItem* current = m_fileList->currentItem();
  if (!current) {
    ShowError(nullptr, nullptr);
    return;
  }
  // Without a launcher on the desktop nothing would happen at all: say so.
  if (!plat::ui::Dialogs().OpenUrl(QUrl::fromLocalFile(current->text()))) {
    // This sets an error code so that ShowError has a reason to report along with the path.
    SetLastError(ERROR_NO_ASSOCIATION);
    ShowError(nullptr, current->text().toStdString().c_str());
  }
}

void CSaverSettingsDlg::OnListDoubleClick() {
  // A double click views only when exactly one item is selected.
  if (m_fileList->selectedItems().size() == 1) ViewSelectedFile();
}

void CSaverSettingsDlg::OnFontsSettings() {
  CSaverFontsDlg dialog(m_settings);
  // The fonts dialog matches this name against the start of each item in its combo.
  dialog.m_languageName = QString::fromStdString(GetLanguageName(m_settings.ReadingLanguageId));
  // The result is not used. The typing effect the fonts dialog puts into m_settings is stored only
  // by this dialog's OK.
  dialog.DoModal();
}

void CSaverSettingsDlg::OnOutputSettings() {
  OutputDlgSettings values;
  // These are pointers into m_settings, so the output dialog changes the values this dialog will
  // save.
  values.tables = &m_settings;
  values.defaultLanguage = &m_settings.ReadingLanguageId;
  values.defaultOutputFormat = &m_settings.SavedOutputFormat;
  // Only the dialog's own two values: the order and the typing effect wait for this dialog's OK.
  values.save = [this] { return m_settings.Save(murmora::CSettings::kVoice) == 1; };
  values.isReading = &IsReading;
  COutputDlg dialog(values);
  dialog.EnsureCreated();
  dialog.exec();
}

void CSaverSettingsDlg::OnVoiceSettings() {
  VoiceOptionsSettings values;
  values.tables = &m_settings;
  values.defaultLanguage = m_settings.ReadingLanguageId;
  // The voice dialog stores each language's record on its own, outside this dialog's OK.
  values.saveLanguage = [this](int languageId) { return m_settings.SaveLanguageRecord(languageId) == 1; };
  values.isReading = &IsReading;
  values.saverTemplate = true;
  CVoiceOptionsDlg dialog(values);
  dialog.exec();
}

void CSaverSettingsDlg::OnOK() {
  if (m_fileList->count() == 0) {
    ShowMessage("No file has been added to the file list!", MB_ICONHAND, this);
    m_addButton->setFocus();
    return;
  }
  SetLastError(0);
  // The first path that stat can't reach stops OK with an error naming it. Nothing is stored in
  // that case.
  for (int i = 0; i < m_fileList->count(); ++i) {
    const QString path = m_fileList->item(i)->text();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
      SetLastErrorFromErrno(errno);
      ShowError(nullptr, path.toUtf8().constData());
      return;
    }
  }

  {
    // One step for a reading window that looks at the list meanwhile: the old list or the new.
    RegWriteGroup replace;
    // The whole list is cleared first, so no File<n> from a longer old list is left behind. With 5
    // entries before and 3 now, File4 and File5 are removed.
    RegDeleteEntry("Murmora", "FileList", HKEY_CURRENT_USER, 1);
    const std::uint32_t count = static_cast<std::uint32_t>(m_fileList->count());
    RegWriteValue(murmora::kFileListKey, "Count", &count, REG_DWORD, sizeof count);
    for (int i = 0; i < m_fileList->count(); ++i) {
      // The names start at 1 to match FilePath and FileCount.
      const std::string name = "File" + std::to_string(i + 1);
      const std::string path = m_fileList->item(i)->text().toStdString();
      RegWriteValue(murmora::kFileListKey, name.c_str(), path.c_str(), REG_SZ);
    }
    // ReadingOrder is set before Save so it is written. Save() writes every group, which includes
    // the typing effect taken from the fonts dialog.
    m_settings.ReadingOrder = m_sequential->isChecked() ? 1 : 0;
    // The result is not checked here because Commit below decides for the list and the settings
    // together.
    m_settings.Save();
    if (!replace.Commit()) {
      // The stored list and settings stay as they were; the dialog keeps the new ones for
      // another try or Cancel.
      ShowSettingsNotSaved(this);
      return;
    }
  }
  // Speech is stopped on every way out, including Cancel and closing the window.
  StopSpeaking();
  // This calls done rather than accept, because accept() is overridden to call OnOK and would loop
  // back here.
  QDialog::done(QDialog::Accepted);
}

void CSaverSettingsDlg::OnCancel() {
  StopSpeaking();
  // This calls done rather than reject, because reject() is overridden to call OnCancel.
  QDialog::done(QDialog::Rejected);
}

void CSaverSettingsDlg::closeEvent(QCloseEvent* event) {
  StopSpeaking();
  QDialog::closeEvent(event);
}
