/*
 * Opens a target with the desktop's handler; a missing local file or a URL nothing takes sets a
 * last error.
 */
#include "desktoplinks.h"

#include <QFileInfo>
#include <QUrl>

#include "dialogservice.h"
#include "lasterror.h"

bool OpenWithDesktop(const QString& target) {
  const QUrl url(target);
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!plat::ui::Dialogs().OpenUrl(url)) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return false;
  }
  return true;
}
