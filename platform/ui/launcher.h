#pragma once
// Opening a document, a folder or a web address with the desktop's program for it. Where the
// desktop has the freedesktop launcher (xdg-open), its exit status tells whether a program was
// found: a launcher that finds none exits at once with a failure, while one that found a program
// returns at once (desktops that hand the file over) or runs as long as the program does (a bare
// window manager). So the launcher gets a short wait for its verdict; still running after it
// counts as opened.
#include <QUrl>

namespace plat::ui {

// False when there is no launcher, or when it said within the wait that it could not open `url`.
bool OpenWithLauncher(const QUrl& url);

// The wait for the launcher's verdict, in milliseconds (tests shorten it); gives the old value.
int SetLauncherVerdictWait(int milliseconds);

}  // namespace plat::ui
