#pragma once
// Ending a program of the suite from outside: a logout, `kill` or Ctrl+C in a terminal (SIGTERM,
// SIGHUP, SIGINT) ends it through the same road as its own Exit, with no question asked.
//
// Every program calls EndSessionOnSignals once, right after its QApplication exists. The signal
// handler itself only writes to a pipe; the program's end runs on the UI thread as a queued call,
// after every modal dialog then open has been closed as if cancelled (nobody is there to answer
// it). Further signals while the program ends are ignored: a logout sends SIGTERM and SIGHUP
// together, and the second must not cut the first's clean end short.
#include <functional>

namespace plat::ui {

// Installs the handlers; end runs once, on the UI thread, at the first of those signals.
// Calling it again replaces end.
void EndSessionOnSignals(std::function<void()> end);

// True once one of those signals has arrived (also before end has run), so that a start-up
// that has not reached its event loop yet can end at once instead of showing its window.
bool SessionEnding();

}  // namespace plat::ui
