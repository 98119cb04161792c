/*
 * Wraps the dialog service's open, save and folder pickers for one caller. ShowFileDialog converts
 * the pipe filter with DialogFilter, fills fileNames_ and returns 1 or 2. BrowseForFolder stores
 * the cleaned chosen path for GetFolderPath.
 */
#include "folderbrowser.h"

#include <QDir>

#include "dialogservice.h"
#include "lasterror.h"

CFolderBrowser::CFolderBrowser() = default;
CFolderBrowser::~CFolderBrowser() = default;

QString CFolderBrowser::DialogFilter(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList entries;
  // Walks name/pattern pairs. A trailing name without patterns is dropped, and the empty name
  // after a closing "||" ends the list. Example: "Wave(*.wav)|*.wav|All(*.*)|*.*||" becomes "Wave
  // (*.wav);;All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString name = parts[i];
    // The shown name may carry its own "(...)"; the dialog takes the patterns from the end.
    if (int open = name.lastIndexOf(QLatin1Char('(')); open > 0) name = name.left(open).trimmed();
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns)
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");  // every file, with a dot or not
    entries << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

int CFolderBrowser::ShowFileDialog() {
  const QString filter = DialogFilter(fileDialog.filter);
  fileNames_.clear();
  // Any openMode other than 1 shows a save dialog.
  if (openMode == 1) {
    fileNames_ = plat::ui::Dialogs().OpenFileNames(fileDialog.owner, fileDialog.title, fileDialog.initialPath,
                                                    filter, (fileDialog.flags & OFN_ALLOWMULTISELECT) != 0);
  } else {
    QString name = plat::ui::Dialogs().SaveFileName(fileDialog.owner, fileDialog.title, fileDialog.initialPath, filter,
                                                    fileDialog.defaultExtension, fileDialog.refuse);
    if (!name.isEmpty()) fileNames_ << name;
  }
  if (fileNames_.isEmpty()) {
    SetLastError(0);
    return 2;
  }
  return 1;
}

int CFolderBrowser::BrowseForFolder(const QString& title, const QString& initialFolder, unsigned /*flags*/,
                                    QWidget* owner) {
  // Only real folders can be chosen, which is what the flags ask for.
  const QString start = !initialFolder.isEmpty() && QDir(initialFolder).exists() ? initialFolder : QString();
  const QString chosen = plat::ui::Dialogs().BrowseForFolder(owner, title, start);
  // A chosen path that no longer exists counts as a cancel, and folder_ keeps its earlier value.
  if (chosen.isEmpty() || !QDir(chosen).exists()) return 2;
  folder_ = QDir::cleanPath(chosen).toStdString();
  return 1;
}

std::string CFolderBrowser::GetFolderPath() const { return folder_; }
