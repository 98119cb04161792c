#pragma once
// Laying out a large document takes seconds, and Qt does it in one go wherever a position far down
// is first asked for (a caret moved to the end, the end of an edit over the whole text). Done
// here a stretch at a time, a logout or kill is noticed between stretches and the program ends at
// once.
#include <functional>

class QTextDocument;

// Lays the document out from its start up to `position`, looking for a session end between
// stretches of about `stretch` characters. False when a session end cut it short.
bool LayOutInStretches(QTextDocument* doc, int position, int stretch = 1 << 16);

// Runs `edit` on the document without laying anything out; the document is then laid out anew
// from the top lazily, between events, as after it was opened.
void EditWithoutLayout(QTextDocument* doc, const std::function<void()>& edit);
