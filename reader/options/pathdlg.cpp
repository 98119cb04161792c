/*
 * Lets the user choose the folder for temporary files. On init, the stored path is loaded into a
 * read-only field, so only the folder picker can change it. On save, it is written back to the
 * settings after a check that it is an existing folder. Each change of folder recomputes a
 * free-space line for its volume, cached in m_freeSpaceText, and MembersToControls pushes that
 * line to the label together with the path. Explore opens the stored path in the desktop's file
 * manager.
 */
#include "pathdlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "desktoplinks.h"
#include "dialogunits.h"
#include "errortext.h"
#include "folderbrowser.h"
#include "languagetable.h"
#include "settings.h"
#include "storewarning.h"
#include "translatedformat.h"
#include "translatewidgets.h"

CPathDlg::CPathDlg(CSettings& settings, QWidget* parent) : PropertyPage(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("Others::Path settings"));
  const QFont f = font();
  auto* prompt = new QLabel(QStringLiteral("The folder to store the temporary files:"), this);
  m_folderEdit = new QLineEdit(this);
  m_folderEdit->setReadOnly(true);
  prompt->setBuddy(m_folderEdit);
  m_browseButton = new QPushButton(QStringLiteral("&Browse"), this);
  m_exploreButton = new QPushButton(QStringLiteral("E&xplore current path"), this);
  m_freeSpace = new QLabel(this);
  m_freeSpace->setWordWrap(true);
  m_saveButton = new QPushButton(QStringLiteral("&Save"), this);
  m_saveButton->setDefault(true);
  for (QPushButton* b : {m_browseButton, m_saveButton}) b->setMinimumSize(plat::ui::DluSize(f, 50, 14));
  m_folderEdit->setMinimumWidth(plat::ui::DluToPixelsX(f, 140));

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folderEdit, 1);
  folderRow->addWidget(m_browseButton);
  auto* exploreRow = new QHBoxLayout;
  exploreRow->addWidget(m_exploreButton);
  exploreRow->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_saveButton);
  auto* all = new QVBoxLayout(this);
  all->addWidget(prompt);
  all->addLayout(folderRow);
  all->addLayout(exploreRow);
  all->addWidget(m_freeSpace);
  all->addStretch(1);
  all->addLayout(buttons);

  connect(m_browseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(m_exploreButton, &QPushButton::clicked, this, [this] { OnExplore(); });
  connect(m_saveButton, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool CPathDlg::OnInitDialog() {
  m_folder = QString::fromStdString(m_settings.temporaryPath);
  // The free-space text must be computed before MembersToControls, which only copies the cached
  // text into the label.
  UpdateFreeSpace(m_folder);
  MembersToControls();
  TranslateDialog(this);
  return true;
}

void CPathDlg::ControlsToMembers() { m_folder = m_folderEdit->text(); }

void CPathDlg::MembersToControls() {
  m_folderEdit->setText(m_folder);
  m_freeSpace->setText(m_freeSpaceText);
}

QString CPathDlg::FreeSpaceText(const QString& place, std::uint64_t bytes) {
  const std::string name = place.toStdString();
  std::string text;
  // Units change at strict thresholds. Exactly 0x40000000 bytes falls to the M branch as 1024M,
  // and exactly 1024 bytes is shown as a plain byte count. 3221225472 bytes divided by 2^30 gives
  // 3 in the G form.
  if (bytes > 0x40000000ull)
    text = FormatTranslated("Free space available in %s is %fG bytes", name.c_str(), double(bytes) / (1ull << 30));
  else if (bytes > 0x100000ull)
    text = FormatTranslated("Free space available in %s is %fM bytes", name.c_str(), double(bytes) / (1ull << 20));
  else if (bytes > 1024)
    text = FormatTranslated("Free space available in %s is %fK bytes", name.c_str(), double(bytes) / 1024);
  else
    text = FormatTranslated("Free space available in %s is %u bytes", name.c_str(), unsigned(bytes));
  return QString::fromStdString(text);
}

void CPathDlg::UpdateFreeSpace(const QString& folder) {
  const QStorageInfo volume(folder);
  // An empty path, an invalid or unready volume, or a negative count all give the "Can't access"
  // line instead of a count.
  if (folder.isEmpty() || !volume.isValid() || !volume.isReady() || volume.bytesAvailable() < 0) {
    m_freeSpaceText = QString::fromStdString(FormatTranslated("Can't access %s", folder.toStdString().c_str()));
    return;
  }
  m_freeSpaceText = FreeSpaceText(folder, static_cast<std::uint64_t>(volume.bytesAvailable()));
}

void CPathDlg::OnBrowse() {
  ControlsToMembers();
  const int slash = m_folder.lastIndexOf(u'/');
  // The picker starts in the parent of the last path part, so "/tmp/work" starts at "/tmp/". A
  // path ending in "/" or without any slash starts at itself.
  const QString start = m_folder.endsWith(u'/') || slash < 0 ? m_folder : m_folder.left(slash + 1);
  CFolderBrowser browser;
  if (browser.BrowseForFolder(Translate(QStringLiteral("Select the folder to store the temporary files:")), start,
                              BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE, this) != 1)
    return;
  QString folder = QString::fromStdString(browser.GetFolderPath());
  if (!folder.endsWith(u'/')) folder += u'/';
  // The old last path part is carried over to the chosen folder. With "/tmp/work" and "/var"
  // picked, the result is "/var/work". A path ending in "/" or with no slash becomes just "/var/".
  m_folder = folder + (slash < 0 ? QString() : m_folder.mid(slash + 1));
  UpdateFreeSpace(m_folder);
  MembersToControls();
}

void CPathDlg::OnExplore() {
  // The stored folder, not the one shown: what the build really uses.
  const QString folder = QString::fromStdString(m_settings.temporaryPath);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool opened = OpenWithDesktop(QUrl::fromLocalFile(folder).toString());
  QApplication::restoreOverrideCursor();
  if (!opened) ShowError(nullptr, folder.toStdString().c_str());
}

void CPathDlg::OnOK() {
  ControlsToMembers();
  QString folder = m_folder;
  if (folder.endsWith(u'/')) folder.chop(1);
  // The root needs no check; anything else must be a folder that is there now.
  if (!folder.isEmpty()) {
    const QFileInfo info(folder);
    if (!info.isDir()) {
      // A path that exists but is not a folder and one that does not exist set different error
      // codes before the message is shown. Nothing is stored in either case.
      SetLastError(info.exists() ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
      ShowError(nullptr, folder.toStdString().c_str());
      m_folderEdit->setFocus();
      return;
    }
  }
  // The path is stored as entered, trailing slash included; only the check used the trimmed form.
  m_settings.temporaryPath = m_folder.toStdString();
  if (!m_settings.Save(CSettings::kPath)) {
    ShowSettingsNotSaved(this);
    // Reloading the path group puts the stored value back into m_settings, so the unsaved path
    // does not stay in memory.
    m_settings.Load(CSettings::kPath);
  }
}
