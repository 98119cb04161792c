#pragma once
// Laying out a large document takes seconds, and Qt does it in one go wherever a position far down
// is first asked for (a caret moved to the end, a selection of the whole text). Done
// here a stretch at a time, a logout or kill is noticed between stretches and the program ends at
// once.
class QTextDocument;

// Lays the document out from its start up to `position`, looking for a session end between
// stretches of about `stretch` characters. False when a session end cut it short.
bool LayOutInStretches(QTextDocument* doc, int position, int stretch = 1 << 16);

