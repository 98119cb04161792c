// The X server's own screen-saver suspension, against the real server when there is one.
#include <gtest/gtest.h>

#include <QThread>

#include "screensaver.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// The real X server, where there is one: no screen saver while held, its own timing once given
// back.
TEST(ScreenSaverHold, TheXServerIsSuspendedWhileHeld) {
  Display* observer = XOpenDisplay(nullptr);
  if (!observer) GTEST_SKIP() << "no X display";
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(observer, &event, &error)) {
    XCloseDisplay(observer);
    GTEST_SKIP() << "no screen-saver extension";
  }
  const auto state = [&] {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(observer, DefaultRootWindow(observer), info);
    const int s = info->state;
    XFree(info);
    return s;
  };
  // A screen saver due after one idle second, as the server keeps it when nobody moves.
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(observer, &timeout, &interval, &blanking, &exposures);
  XSetScreenSaver(observer, 1, 0, DefaultBlanking, DefaultExposures);
  XResetScreenSaver(observer);
  XSync(observer, False);
  const auto idleFor = [&](unsigned ms) {
    QThread::msleep(ms);
    XSync(observer, False);
  };
  auto hold = plat::ui::MakeX11SaverHold();
  ASSERT_TRUE(hold->Suspend());
  // Well past the second after which the server would start its saver.
  idleFor(2500);
  EXPECT_EQ(state(), ScreenSaverOff);
  hold->Resume();
  for (int waited = 0; waited < 30000 && state() != ScreenSaverOn; waited += 100) idleFor(100);
  EXPECT_EQ(state(), ScreenSaverOn);
  XSetScreenSaver(observer, timeout, interval, blanking, exposures);
  XResetScreenSaver(observer);
  XCloseDisplay(observer);
}

}  // namespace
