#include "langdlg.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "aboutdlg.h"
#include "dialogunits.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "settings.h"
#include "shellintegration.h"
#include "storewarning.h"
#include "textlabel.h"
#include "translatewidgets.h"
#include "utilities.h"

namespace {

constexpr const char* kVersion = "1.12";
constexpr const char* kMaker = "Halvorn";
constexpr const char* kMakerContact = "www.halvorn.example";
const QSize kPictureSize(18, 16);

// The picture beside a language's row (magenta is see-through); empty when there is none.
QIcon Picture(const QString& path) {
  // Read through an open that refuses a pipe or a device: the sheet must not wait on a name.
  const int fd = plat::files::OpenRegularFile(QFile::encodeName(path).toStdString());
  if (fd < 0) return {};
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
  QPixmap pixmap;
  if (!pixmap.loadFromData(file.readAll())) return {};
  if (pixmap.size() != kPictureSize) pixmap = pixmap.scaled(kPictureSize);
  pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255)));
  return QIcon(pixmap);
}

// The language id a file title names: a plain decimal number, as the programs look files up by
// it at start; 0 for anything else.
int LanguageIdOfTitle(const QString& title) {
  bool ok = false;
  const int id = title.toInt(&ok);
  return ok && id > 0 && QString::number(id) == title ? id : 0;
}

QString Describing(const LanguageTable& table, const char* key) {
  const QString text = QString::fromUtf8(table.Translate(key));
  return text == QLatin1String(key) ? QString() : text;
}

}  // namespace

const char CLangDlg::kLocalizationPage[] = "https://www.halvorn.example/parlanto/languages.html";

CLangDlg::CLangDlg(CSettings& settings, QWidget* parent) : PropertyPage(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("GUI::Language"));
  const QFont f = font();
  auto* prompt = new QLabel(QStringLiteral("Select a language:"), this);
  m_list = new QTreeWidget(this);
  m_list->setRootIsDecorated(false);
  m_list->setItemsExpandable(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setIconSize(kPictureSize);
  m_list->setMinimumSize(plat::ui::DluSize(f, 230, 100));
  prompt->setBuddy(m_list);
  m_link = new CTextLabel(QStringLiteral("Get more languages."), this);
  m_link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_link->SetControlId(1063);
  m_okButton = new QPushButton(QStringLiteral("&Save"), this);
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  m_okButton->setDefault(true);
  for (QPushButton* b : {m_okButton, m_cancelButton}) b->setMinimumSize(plat::ui::DluSize(f, 50, 14));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_cancelButton);
  auto* all = new QVBoxLayout(this);
  all->addWidget(prompt);
  all->addWidget(m_list, 1);
  all->addWidget(m_link);
  all->addLayout(buttons);

  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  SwallowEnterKey();
}

void CLangDlg::AddRow(int languageId, const QString& name, const QString& version, const QString& author,
                      const QString& authorInfo, const QString& picture) {
  auto* item = new QTreeWidgetItem(m_list);
  item->setText(0, name);
  item->setText(1, version);
  item->setText(2, author);
  item->setText(3, authorInfo);
  item->setData(0, kLanguageIdRole, languageId);
  // Each row its own picture; a missing one leaves the row without.
  item->setIcon(0, Picture(picture));
}

bool CLangDlg::OnInitDialog() {
  if (!m_standAlone) {
    m_cancelButton->hide();
  } else {
    m_okButton->setText(Translate(QStringLiteral("&OK")));
    setWindowTitle(Translate(QStringLiteral("Language")));
  }

  m_list->clear();
  m_list->setColumnCount(4);
  m_list->setHeaderLabels({Translate(QStringLiteral("Language Name")), Translate(QStringLiteral("Version")),
                           Translate(QStringLiteral("Author")), Translate(QStringLiteral("Author information"))});
  int column = 0;
  for (int width : {100, 40, 75, 150}) m_list->setColumnWidth(column++, width);
  m_list->header()->setSectionsMovable(true);

  const QString folder = QString::fromStdString(m_settings.programFolder) + QStringLiteral("Language/");
  AddRow(1033, QString::fromStdString(GetLanguageName(1033)), kVersion, kMaker, kMakerContact,
         folder + QStringLiteral("1033.bmp"));
  const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
  for (const QFileInfo& file : files) {
    const QString title = file.completeBaseName();
    if (title == QStringLiteral("1033")) continue;
    // A file no program could load by its name is no language to offer.
    const int id = LanguageIdOfTitle(title);
    if (id == 0) continue;
    // Only the file a load of that id reads (the listing ignores case, "1031.LNG" included).
    if (plat::files::NamePart(LanguageFilePath(m_settings.programFolder, title.toStdString())) !=
        file.fileName().toStdString())
      continue;
    // Read into a table of its own: the reader's texts stay as they are.
    LanguageTable table;
    table.Load(m_settings.programFolder, title.toStdString().c_str());
    QString name = QString::fromStdString(GetLanguageName(id));
    if (name.isEmpty()) name = title;
    AddRow(id, name, Describing(table, "~LANGUAGEVERSION"), Describing(table, "~LANGUAGEAUTHOR"),
           Describing(table, "~LANGUAGEAUTHORINFO"), folder + title + QStringLiteral(".bmp"));
  }
  // The page starts on the language of this run; choosing another is the page's change.
  m_storedLanguage = m_settings.interfaceLanguage;
  // Each heading and each entry in full where its column is too narrow for it.
  column = 0;
  for (int width : {100, 40, 75, 150}) {
    m_list->resizeColumnToContents(column);
    m_list->setColumnWidth(column, std::max(width, m_list->columnWidth(column)));
    ++column;
  }
  for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item->data(0, kLanguageIdRole).toInt() == m_settings.interfaceLanguage) {
      m_list->setCurrentItem(item);
      break;
    }
  }

  const QString target = QStringLiteral("%1?LangID=%2&Version=%3")
                             .arg(QString::fromLatin1(kLocalizationPage))
                             .arg(m_settings.interfaceLanguage)
                             .arg(QString::fromLatin1(kVersion));
  ShowAsWebLink(*m_link, target);
  TranslateDialog(this);
  return true;
}

bool CLangDlg::IsModified() {
  const QTreeWidgetItem* item = m_list->currentItem();
  return item && item->data(0, kLanguageIdRole).toInt() != m_storedLanguage;
}

void CLangDlg::OnOK() {
  const QTreeWidgetItem* item = m_list->currentItem();
  if (!item) {
    ShowMessage("Select a language first, please", MB_ICONINFORMATION, this);
    m_list->setFocus();
    return;
  }
  // Stored for the next start; this run keeps the language it has.
  const int running = m_settings.interfaceLanguage;
  const int chosen = item->data(0, kLanguageIdRole).toInt();
  m_settings.interfaceLanguage = chosen;
  const bool saved = m_settings.Save(CSettings::kLanguage) == 1;
  m_settings.interfaceLanguage = running;
  // Nothing else is said of a choice that was not kept, and the page stays as it was.
  if (!saved || !RelabelShellIntegration(m_settings.programFolder, chosen)) {
    ShowSettingsNotSaved(this);
    if (!saved) return;
  }
  m_storedLanguage = chosen;
  ShowMessage("The language setting will take effect on next time when started.", MB_ICONINFORMATION, this);
  done(QDialog::Accepted);
}
