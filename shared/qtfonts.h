#pragma once
// Font descriptions and character formats as the widgets take them.
#include <QFont>
#include <QTextCharFormat>

#include "editorformat.h"

class QTextEdit;

// The font a description stands for (a negative height is the character height in pixels, a
// positive one the cell height).
QFont LogFontToQFont(const LOGFONT& lf);
// The description of a font (the height as a negative character height in pixels).
LOGFONT QFontToLogFont(const QFont& font);
// The members the mask names, as a text format (height in twips to points; the colour unless
// the automatic colour is asked for).
QTextCharFormat CharFormatToTextFormat(const CHARFORMAT& cf);

// Gives a plain text box the format's font, resolved against its document's, and, when the format
// has one, its text colour. The same font again leaves the layout alone, so that a long text is
// not laid out anew.
void ApplyDefaultFormat(QTextEdit& box, const QTextCharFormat& format);
