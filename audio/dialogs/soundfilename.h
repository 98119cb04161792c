#pragma once
// The name a sound file the user saves goes under, from the name typed in a save dialog. The
// suite's programs read a sound file by its name's extension, so the name has to say what the
// file holds: a wave named ".mp3" would be refused as MPEG by the very programs that made it.
#include <QString>

class QWidget;

// Settles a typed name for a file that `extension` (".wav" or ".mp3") names: a name without an
// extension gets it, and a name ending in another sound format's extension gets it in that one's
// place; any other name stays as typed. The save dialog asked about replacing the name as typed,
// so a changed name that is taken is asked about here. *replace: the settled name is a file the
// user agreed to replace. False when the user keeps the file of the changed name.
bool SettleSoundFileName(QString& name, const QString& extension, QWidget* owner, bool* replace);
