// The bar under a real X server and window manager, where the window manager places and moves
// it: what a user sees there and what the offscreen tests cannot show. Skipped where Xvfb,
// openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <sstream>
#include <string>

#include "teststore.h"
#include "testenv.h"

namespace {

// What every script below begins with: a private X server, openbox and the bar, and the bar's
// window once it shows ($bar its process, $wid its window). The server picks a free display itself
// (-displayfd), so tests that run at once never share one. The bar is given a store and runtime
// folder of its own (testenv::OwnStore) so that what an earlier test of this process holds there,
// the bar's instance lock above all, cannot stop it. Every step waits for what it needs, for at
// most 30 s (`wait_until`), never for a fixed time: a loaded machine only makes it slower.
constexpr const char* kStartBar = R"SH(
set -u
unset QT_QPA_PLATFORM
here=$(dirname "$0")
wait_until() {
  for i in $(seq 1 300); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$here/display" 2>/dev/null &
server=$!
trap 'kill -TERM ${bar:-} ${wm:-} $server 2>/dev/null' EXIT
wait_until 'grep -qx "[0-9][0-9]*" "$here/display"' || { echo "no X server"; exit 1; }
export DISPLAY=":$(cat "$here/display")"
openbox >/dev/null 2>&1 &
wm=$!
wait_until 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window' || { echo "no window manager"; exit 1; }
"$GLIMRA" >/dev/null 2>&1 &
bar=$!
wid=""
wait_until 'wid=$(xdotool search --onlyvisible --class glimra 2>/dev/null | head -1); [ -n "$wid" ]' ||
  { echo "no bar"; exit 1; }
echo "bar shown"
has() { xprop -id "$wid" _NET_WM_STATE 2>/dev/null | grep -q "$1"; }
at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$X,$Y" = "$1" ]
}
)SH";

// Drags the bar by the given distance (none: no drag), prints its window states, then ends it with
// SIGTERM as a logout would, once the bar stands where the drag left it.
constexpr const char* kScript = R"SH(
wait_until 'has _NET_WM_STATE_SKIP_TASKBAR'
xprop -id "$wid" _NET_WM_STATE
eval "$(xdotool getwindowgeometry --shell "$wid")"
if [ "$DX$DY" != "00" ]; then
  xdotool mousemove $((X + 6)) $((Y + 8)) mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove $((X + 6 + DX * step / 4)) $((Y + 8 + DY * step / 4))
  done
  xdotool mouseup 1
  wait_until "at $((X + DX)),$((Y + DY))" || echo "the bar did not follow the drag"
  echo "dragged"
fi
kill -TERM "$bar"
wait "$bar"
echo "ended $?"
bar=""
)SH";

struct BarRun {
  int exitCode = -1;
  std::string output;
};

// Goes where a user goes without a tray: About, Show/Hide (the bar is minimised), a second start
// (it is back). After each step it waits for the state the step should bring (at most the bound),
// then prints the bar's window states and whether the bar has the keyboard; on the way to hidden,
// every state the window passes through ("spy: ").
constexpr const char* kHideScript = R"SH(
keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
shown() { has _NET_WM_STATE_SKIP_TASKBAR && has _NET_WM_STATE_ABOVE && keyboard "$wid"; }
windows() { xdotool search --onlyvisible --class glimra 2>/dev/null | wc -l; }
state() {
  focus=other
  keyboard "$wid" && focus=bar
  echo "$1: $(xprop -id "$wid" _NET_WM_STATE) keyboard=$focus"
}
# Opens the bar's menu and picks the item of the given key once the menu shows.
menu() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove $((X + 6)) $((Y + 8)) click 3
  wait_until '[ "$(windows)" -gt 1 ]' || echo "no menu"
  xdotool key "$1"
}
wait_until shown
state start
menu a
about=""
wait_until 'about=$(xdotool search --onlyvisible --name "^About Glimra$" 2>/dev/null | head -1); [ -n "$about" ] && keyboard "$about"' ||
  echo "no About box with the keyboard"
xdotool key Return
wait_until '[ -z "$(xdotool search --onlyvisible --name "^About Glimra$" 2>/dev/null)" ] && shown'
state about
# Every state the bar passes through on its way to hidden, as a task bar sees them.
stdbuf -oL xprop -spy -id "$wid" _NET_WM_STATE >"$here/spy" 2>/dev/null &
spy=$!
menu s
wait_until 'has _NET_WM_STATE_HIDDEN'
state hidden
wait_until 'grep -q _NET_WM_STATE_HIDDEN "$here/spy"' || echo "the spy saw no hidden state"
kill "$spy"
sed 's/^/spy: /' "$here/spy"
"$GLIMRA" >/dev/null 2>&1
wait_until shown
state shown
kill -TERM "$bar"
wait "$bar"
echo "ended $?"
bar=""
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
  // A group of its own, so that a script that has to be stopped takes its server and bar along.
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  process.start("bash", {QString::fromStdString(script)});
  BarRun run;
  // A backstop for a script that hangs outright: each of its waits has a bound of its own.
  if (!process.waitForFinished(120000)) {
    // What the script said up to there tells where it stood.
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished();
    run.output = process.readAll().toStdString() + "(the script did not end within 120 s)";
    return run;
  }
  run.exitCode = process.exitCode();
  run.output = process.readAll().toStdString();
  return run;
}

bool Available(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

TEST(BarUnderWindowManager, KeepsItsPlaceMovesByTheDragOnlyAndHasNoTaskbarButton) {
  for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"})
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
// user can find it, and is never minimised without one on the way; shown, at start or again, it
// has none, stays on top and has the keyboard.
TEST(BarUnderWindowManager, HiddenWithoutATrayItHasATaskbarButtonShownItHasTheKeyboard) {
  for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"})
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
  // Never minimised without its button on the way: a task bar would show it come and go.
  std::istringstream spied(run.output);
  int hiddenSeen = 0;
  for (std::string spy; std::getline(spied, spy);) {
    if (!spy.starts_with("spy: ") || spy.find("_NET_WM_STATE_HIDDEN") == std::string::npos) continue;
    ++hiddenSeen;
    EXPECT_EQ(spy.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << run.output;
  }
  EXPECT_GT(hiddenSeen, 0) << run.output;
  EXPECT_NE(run.output.find("ended 0"), std::string::npos) << run.output;
}

}  // namespace
