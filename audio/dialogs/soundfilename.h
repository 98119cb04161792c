#pragma once
// The name a sound file the user saves goes under, from the name typed in a save dialog. The
// suite's programs read a sound file by its name's extension, so the name has to say what the
// file holds: a wave named ".mp3" would be refused as MPEG by the very programs that made it.
#include <QString>

class QWidget;

// The name a typed name settles to for a file that `extension` (".wav" or ".mp3") names: a name
// without an extension gets it, and a name ending in another sound format's extension gets it in
// that one's place; any other name stays as typed.
QString SoundFileNameFor(const QString& typed, const QString& extension);
// Whether the settled name may be written. The save dialog asked about replacing the name as
// typed, so a changed name that is taken (a link to no file yet included) is asked about here.
// *replace: the settled name is taken and the user let it be replaced. False when the user keeps
// the file of the changed name.
bool AgreesToSettledName(const QString& typed, const QString& settled, QWidget* owner, bool* replace);
