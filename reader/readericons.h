#pragma once
// The reader's icons, drawn at run time so that they scale with the display.
#include <QIcon>

enum class IconId { Application, Tray, StatusReading, StatusReady, StatusStopped };

QIcon ReaderIcon(IconId id);
// The toolbar and menu image of a command; a null icon when it has none.
QIcon CommandIcon(int commandId);
