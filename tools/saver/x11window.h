#pragma once
// The few questions the saver asks the X11 display about another program's window: whether a
// number names one, and how large it is. Everything else goes through Qt.
#include <QSize>
#include <optional>

namespace x11 {

// Whether the program runs on an X11 display.
bool Available();
// The size of the window the number names, or nothing when the display has no such window (or
// there is no X11 display).
std::optional<QSize> WindowSize(unsigned long long window);

}  // namespace x11
