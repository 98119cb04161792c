/*
 * Works out where documents start: the folder remembered under the settings key, checked each time
 * it is read, then the user's documents location, then the home folder; RememberDocumentFolder
 * stores the folder of a given file for the next time.
 */
#include "documentfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "languagetable.h"
#include "regsettings.h"

namespace reader {
namespace {

constexpr const char* kPathKey = "Parlanto\\Path";
constexpr const char* kLastFolder = "Last Folder";

// An empty or relative value counts as no folder, so a stale or relative setting falls through to
// the next choice rather than being resolved against the working directory.
bool IsFolder(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.isAbsolute() && info.isDir();
}

}  // namespace

QString DocumentsFolder() {
  const QString last = QString::fromStdString(RegReadValue(kPathKey, kLastFolder));
  if (IsFolder(last)) return QDir::cleanPath(last);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (IsFolder(documents)) return documents;
  return QDir::homePath();
}

void RememberDocumentFolder(const QString& filePath) {
  const QString folder = QFileInfo(filePath).absolutePath();
  // When the file's folder is gone, the folder remembered before stays as it was.
  if (!IsFolder(folder)) return;
  const std::string text = folder.toStdString();
  RegWriteValue(kPathKey, kLastFolder, text.c_str(), REG_SZ);
}

QString OpenStartFolder(const QString& documentPath, bool untitled) {
  if (!untitled) {
    const QString own = QFileInfo(documentPath).absolutePath();
    if (IsFolder(own)) return own;
  }
  return DocumentsFolder();
}

QString UntitledDocumentPath() {
  return DocumentsFolder() + u'/' + Translate(QStringLiteral("Untitled")) + QStringLiteral(".txt");
}

}  // namespace reader
