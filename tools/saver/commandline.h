#pragma once
// What a start of the screen saver asks for. The desktop's screen-saver settings start it with a
// switch: "/c" (or nothing) for the settings dialog, "/s" for the saver itself, "/p <window>" for
// the small preview inside another program's window. Debian's X11 screen saver runs it as a
// module instead: "-root" or "-window-id <window>" and the variable XSCREENSAVER_WINDOW name the
// window to draw into, and the host itself ends the program on input; with that variable set, no
// switch at all means the host's module too.
#include <string>
#include <vector>

struct SaverCommandLine {
  enum Mode { Settings, FullScreen, Preview, Hosted };
  Mode mode = Settings;
  // Preview and Hosted: the window to draw into, 0 when windowText names none.
  unsigned long long window = 0;
  std::string windowText;
};

// args without the program's own name; hostWindow: the value of XSCREENSAVER_WINDOW, or null.
SaverCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* hostWindow);

// A window number as X11 tools print it: decimal or 0x hexadecimal, blanks around it allowed.
// 0 for anything else, for 0 itself and for numbers beyond 32 bits.
unsigned long long ParseWindowId(const std::string& text);
