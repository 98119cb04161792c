#pragma once
// The programs' own icons. Window, tray and About icons and the icon theme's files all come from
// the same drawings (icons/*.svg), so a program looks the same in its windows and in the menus.
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

// "parlanto", "glimra", "murmora", "sonrafel": the names the icon theme and the desktop entries
// use.
QStringList ProgramIconNames();
// The sizes, in pixels, that are drawn ahead for windows and installed for menus and docks.
QList<int> ProgramIconSizes();
// A null icon for a name that is not one of ProgramIconNames().
QIcon ProgramIcon(const QString& name);
QImage RenderProgramIcon(const QString& name, int size);
