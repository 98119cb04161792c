#pragma once
// What the bar asks of an X11 display directly, because Qt's own idea of it can be wrong: the
// window manager moves a frameless bar after Qt has placed it, and Qt then believes it sits at
// 0,0; and Qt marks a tool window for no task bar only on some desktops.
#include <QPoint>
#include <QWidget>
#include <optional>

namespace barwindow {

// Where the window is on the screen, as the X server says; nothing off X11.
std::optional<QPoint> ServerPosition(const QWidget* window);
// Asks the window manager to leave the window out of task bars. For a window that is not yet
// shown (the state is the window's to set only then); does nothing off X11.
void SkipTaskbar(QWidget* window);

}  // namespace barwindow
