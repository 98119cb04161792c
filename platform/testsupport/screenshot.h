#pragma once
// Pictures of windows for people to look at: when the environment variable SCREENSHOTS is set,
// Screenshot() shows the widget, lets it lay itself out and saves it as <name>.png under the
// build's screenshots/ folder (or under the folder SCREENSHOTS names, when it names one).
#include <QString>

class QWidget;

namespace testenv {

bool ScreenshotsWanted();
// The folder the pictures go to.
QString ScreenshotFolder();
// Saves the widget's picture; false when pictures are not wanted or it could not be saved.
bool Screenshot(QWidget* widget, const QString& name);

}  // namespace testenv
