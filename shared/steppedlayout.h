#pragma once
// Laying out a large document takes seconds, and Qt does it in one go wherever a position far down
// is first asked for (a caret moved to the end, a selection of the whole text). Done
// here a stretch at a time, a logout or kill is noticed between stretches and the program ends at
// once.
class QTextDocument;
class QTextEdit;

// Lays the document out from its start up to `position`, looking for a session end between
// stretches of about `stretch` characters. False when a session end cut it short.
bool LayOutInStretches(QTextDocument* doc, int position, int stretch = 1 << 16);


// Takes the caret out of the box while a long edit or its undo changes the text. A caret the text
// moves would be asked where it stands (to redraw it, for an input method), and so would the
// caret the next one replaces, which lays the text out down to it, or all of it for a selection
// over paragraphs, in one go. The view stays where it is; the edit's end sets a caret afresh.
void TakeCaretAway(QTextEdit* edit);

// After a logout or kill has cut a long edit or layout short: where the caret stands in text not
// laid out, its blinking, the window's painting or its loss of focus as it closes would lay the
// text out down to it in one go. The text then goes, as after an open cut short: the program
// ends without saving it. So it does where the caret was taken away (TakeCaretAway).
void DropTextNotLaidOutToTheCaret(QTextEdit* edit);
