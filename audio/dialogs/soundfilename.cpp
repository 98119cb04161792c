/*
 * Settles the name typed in a save dialog so it carries the format's extension, and asks before a
 * changed name replaces a file the save dialog never asked about.
 */
#include "soundfilename.h"

#include <QFile>
#include <QFileInfo>

#include "convertdialog.h"
#include "errortext.h"
#include "files.h"
#include "soundinput.h"
#include "translatedformat.h"

QString SoundFileNameFor(const QString& typed, const QString& extension) {
  const QString file = QFileInfo(typed).fileName();
  const int dot = file.lastIndexOf(u'.');
  const QString suffix = dot < 0 ? QString() : file.mid(dot);
  // The extensions the suite reads as a sound format: by name, or a wave by its header.
  const bool sound = suffix.compare(QStringLiteral(".wav"), Qt::CaseInsensitive) == 0 ||
                     SoundInputKindOf(typed.toStdString()) != kSoundByHeader;
  // A name with a non-sound extension or the right one stays, so "Six.text" is kept; otherwise the
  // suffix is swapped: "Four.aiff" becomes "Four.wav", and "Fresh" (no dot, empty suffix) becomes
  // "Fresh.wav".
  if (dot >= 0 && (!sound || suffix.compare(extension, Qt::CaseInsensitive) == 0)) return typed;
  return typed.chopped(suffix.size()) + extension;
}

bool AgreesToSettledName(const QString& typed, const QString& settled, QWidget* owner, bool* replace) {
  *replace = plat::files::NameIsTaken(QFile::encodeName(settled).toStdString());
  // An unchanged name was already asked about by the save dialog.
  if (!*replace || settled == typed) return true;
  const std::string question =
      FormatTranslated("%s already exists.\nDo you want to replace it?", settled.toUtf8().constData());
  *replace = ShowMessage(question.c_str(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, owner) == IDYES;
  return *replace;
}
