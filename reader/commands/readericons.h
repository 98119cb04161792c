#pragma once
// The reader's icons, drawn at run time so that they scale with the display and follow the
// desktop's theme.
#include <QIcon>
#include <QPalette>

enum class IconId { Application, Tray, StatusReading, StatusReady, StatusStopped };

QIcon ReaderIcon(IconId id);
// The toolbar and menu image of a command, in the colours of the palette (default: the
// application's); a null icon when it has none.
QIcon CommandIcon(int commandId, const QPalette& palette);
QIcon CommandIcon(int commandId);
