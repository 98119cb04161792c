#pragma once
// The word bar's pictures, drawn at run time so that they scale with the display: the program's
// icon (also the tray's), the bar's own small picture and the images of its menu.
#include <QColor>
#include <QIcon>
#include <QImage>

QIcon GlimraIcon();
// The bar's 16 x 16 picture over `background`, magenta (255, 0, 255) where it is see-through.
QImage GlimraBarBitmap(const QColor& background);
// The menu image of a command of the bar's menu; a null icon for any other.
QIcon GlimraMenuImage(int commandId);
