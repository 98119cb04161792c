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
// Asks the window manager to leave the window out of task bars (skip) or to give it a button
// there: a hidden window carries the wish in its own state, a shown or minimised one also asks
// the manager. Nothing off X11.
void SkipTaskbar(QWidget* window, bool skip = true);
// Asks again for the bar's place above other windows. A window manager that has just taken the
// window back after a hide can drop the states the window carried; asked after the show, it
// keeps them.
void StayOnTop(QWidget* window);
// Sets or clears one _NET_WM_STATE_... state (by its atom's name) in the way SkipTaskbar does.
void SetState(QWidget* window, const char* name, bool on);

}  // namespace barwindow
