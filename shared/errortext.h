#pragma once
// The texts of failures (lasterrortext.h) and the message boxes that show them: message boxes of
// the suite go through ShowMessage and ShowError, which translate their texts.
#include <cstdint>
#include <string>

#include "lasterrortext.h"
#include "messageflags.h"  // the MB_ flags and ID answers of ShowMessage

class QWidget;

// The window that owns ShowMessage's boxes when the caller names none.
// These two and the boxes below are defined with the widgets, in shared (not in shared_core).
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// Translates context and detail, builds the error text and shows it (translated once more as a
// whole) with the exclamation icon, an OK button and no owner. Returns the box's answer.
int ShowError(const char* context, const char* detail);
// Shows the translation of text in a box of the given MB_ flag word, owned by owner, else by the
// main window. Returns the button pressed.
int ShowMessage(const char* text, std::uint32_t type, QWidget* owner = nullptr);
