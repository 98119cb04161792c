#pragma once
// Opening what lies outside the suite with the desktop's program for it.
#include <QString>

// A document, folder, web page or mail link; false with a last error set when nothing could be
// started (ERROR_FILE_NOT_FOUND for a local file that is not there).
bool OpenWithDesktop(const QString& target);
