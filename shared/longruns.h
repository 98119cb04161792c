#pragma once
// Text boxes and runs without a blank. For every line it lays out, Qt looks for a word boundary
// over the whole rest of a run: a run of many thousand characters without a blank costs time by
// the square of its length (a 160,000-character run holds the window for seconds, and a logout
// waits for it). Such a run cannot end its lines at a word boundary anyway, so a box holding one
// wraps anywhere; other texts keep wrapping at word boundaries.
#include <QString>

class QTextEdit;

// True when the text holds a run of more than a thousand characters without a blank.
bool HasLongRun(const QString& text);

// From now on the box picks its wrap mode itself whenever text comes in, by whatever road
// (setting the whole text, typing, paste, drop, undo, replace): wrapping anywhere once a long
// run comes in, and again from the whole text each time the whole text is replaced. It watches the
// box's document of the moment: a box that takes another document calls it again.
void WrapLongRunsAnywhere(QTextEdit* edit);
