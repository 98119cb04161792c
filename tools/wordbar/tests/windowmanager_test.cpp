// The bar under a real X server and window manager, where the window manager places and moves
// it: what a user sees there and what the offscreen tests cannot show. Skipped where Xvfb,
// openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <string>

#include "teststore.h"
#include "testenv.h"

namespace {

// What every script below begins with: openbox and the bar on the private X server xvfb-run
// gives, and the bar's window once it shows ($bar its process, $wid its window). The bar is given
// a store and runtime folder of its own (testenv::OwnStore) so that what an earlier test of this
// process holds there, the bar's instance lock above all, cannot stop it.
constexpr const char* kStartBar = R"SH(
set -u
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
for i in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
"$GLIMRA" >/dev/null 2>&1 &
bar=$!
wid=""
for i in $(seq 1 300); do
  wid=$(xdotool search --onlyvisible --class glimra 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no bar"; exit 1; }
echo "bar shown"
)SH";

// Drags the bar by the given distance (none: no drag), prints its window states, then ends it with
// SIGTERM as a logout would.
constexpr const char* kScript = R"SH(
sleep 0.5
xprop -id "$wid" _NET_WM_STATE
if [ "$DX$DY" != "00" ]; then
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove $((X + 6)) $((Y + 8)) mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove $((X + 6 + DX * step / 4)) $((Y + 8 + DY * step / 4))
    sleep 0.1
  done
  xdotool mouseup 1
  sleep 0.5
  echo "dragged"
fi
kill -TERM "$bar"
wait "$bar"
echo "ended $?"
)SH";

struct BarRun {
  int exitCode = -1;
  std::string output;
};

// Goes where a user goes without a tray: About, Show/Hide (the bar is minimised), a second start
// (it is back). After each step it prints the bar's window states and whether the bar has the
// keyboard.
constexpr const char* kHideScript = R"SH(
settle() { sleep 1; }
state() {
  focus=other
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ] && focus=bar
  echo "$1: $(xprop -id "$wid" _NET_WM_STATE) keyboard=$focus"
}
menu() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove $((X + 6)) $((Y + 8)) click 3
  sleep 0.5
  xdotool key "$1"
  settle
}
settle
state start
menu a
xdotool key Return
settle
state about
menu s
state hidden
"$GLIMRA" >/dev/null 2>&1
settle
state shown
kill -TERM "$bar"
wait "$bar"
echo "ended $?"
)SH";

BarRun RunScript(const char* text, int dx, int dy) {
  const std::string script =
      testenv::WriteFile(testenv::MakeTempDir("wm") + "/run.sh", std::string(kStartBar) + text);
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GLIMRA", PARLANTO_BIN_DIR "/glimra");
  env.insert("DX", QString::number(dx));
  env.insert("DY", QString::number(dy));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24", "bash", QString::fromStdString(script)});
  BarRun run;
  if (!process.waitForFinished(45000)) {
    // What the script said up to there tells where it stood.
    process.kill();
    process.waitForFinished();
    run.output = process.readAll().toStdString() + "(the script did not end within 45 s)";
    return run;
  }
  run.exitCode = process.exitCode();
  run.output = process.readAll().toStdString();
  return run;
}

bool Available(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

TEST(BarUnderWindowManager, KeepsItsPlaceMovesByTheDragOnlyAndHasNoTaskbarButton) {
  for (const char* program : {"xvfb-run", "openbox", "xdotool", "xprop"})
    if (!Available(program)) GTEST_SKIP() << program << " is not installed";
  struct Case {
    int dx, dy;
    const char* stored;  // what the bar keeps after SIGTERM
  };
  // Started at a stored place, which the window manager honours.
  const Case cases[] = {
      {0, 0, "REG_SZ:500,300,"},
      {200, 100, "REG_SZ:700,400,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drag " << c.dx << "," << c.dy);
    testenv::OwnStore own;
    store::PutText("Glimra\\Main Frame", "Frame Rectangle", "500,300,695,324");
    const BarRun run = RunScript(kScript, c.dx, c.dy);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ended 0"), std::string::npos) << run.output;
    EXPECT_TRUE(store::Get("Glimra\\Main Frame", "Frame Rectangle").value_or("").starts_with(c.stored))
        << store::Get("Glimra\\Main Frame", "Frame Rectangle").value_or("(none)");
  }
}

// Where the desktop has no tray, a hidden bar is minimised with a task-bar button, so that the
// user can find it; shown, at start or again, it has none, stays on top and has the keyboard.
TEST(BarUnderWindowManager, HiddenWithoutATrayItHasATaskbarButtonShownItHasTheKeyboard) {
  for (const char* program : {"xvfb-run", "openbox", "xdotool", "xprop"})
    if (!Available(program)) GTEST_SKIP() << program << " is not installed";
  testenv::OwnStore own;
  const BarRun run = RunScript(kHideScript, 0, 0);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto line = [&](const std::string& step) {
    const auto at = run.output.find(step + ": ");
    return at == std::string::npos ? std::string() : run.output.substr(at, run.output.find('\n', at) - at);
  };
  for (const char* step : {"start", "about", "shown"}) {
    SCOPED_TRACE(step);
    EXPECT_NE(line(step).find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << run.output;
    EXPECT_NE(line(step).find("_NET_WM_STATE_ABOVE"), std::string::npos) << run.output;
    EXPECT_NE(line(step).find("keyboard=bar"), std::string::npos) << run.output;
  }
  EXPECT_NE(line("hidden").find("_NET_WM_STATE_HIDDEN"), std::string::npos) << run.output;
  EXPECT_EQ(line("hidden").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ended 0"), std::string::npos) << run.output;
}

}  // namespace
