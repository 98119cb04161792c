#include "soundfilename.h"

#include <QFileInfo>

#include "convertdialog.h"
#include "errortext.h"
#include "soundinput.h"
#include "translatedformat.h"

bool SettleSoundFileName(QString& name, const QString& extension, QWidget* owner, bool* replace) {
  const QString file = QFileInfo(name).fileName();
  const int dot = file.lastIndexOf(u'.');
  const QString typed = dot < 0 ? QString() : file.mid(dot);
  // The extensions the suite reads as a sound format: by name, or a wave by its header.
  const bool sound = typed.compare(QStringLiteral(".wav"), Qt::CaseInsensitive) == 0 ||
                     SoundInputKindOf(name.toStdString()) != kSoundByHeader;
  if (dot >= 0 && (!sound || typed.compare(extension, Qt::CaseInsensitive) == 0)) return true;
  name.chop(typed.size());
  name += extension;
  *replace = false;
  if (QFileInfo::exists(name)) {
    const std::string question =
        FormatTranslated("%s already exists.\nDo you want to replace it?", name.toUtf8().constData());
    if (ShowMessage(question.c_str(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, owner) != IDYES) return false;
    *replace = true;
  }
  return true;
}
