#pragma once
// Edits over megabytes of a document (Replace All, pasting or deleting a large text) and their
// undo and redo, made a piece at a time so that a logout or kill is noticed between pieces. The
// text box's own undo of such an edit is one long call, and so is laying out what it changed:
// here the edit is one undo step of our own that swaps the text a piece at a time, and the
// document is laid out afresh between events, as after it was opened.
#include <QString>
#include <optional>

class QTextDocument;

// A change over more characters than this is made and laid out a piece at a time.
constexpr int kLongChange = 1 << 16;

// Where the piece of about `size` characters that starts at `from` ends: never between a CR and
// its LF (they would become two paragraphs) nor inside a surrogate pair.
qsizetype PieceEnd(const QString& text, qsizetype from, qsizetype size);

// The characters from `from` to `to` as the document stores them (a paragraph's end is U+2029),
// read a piece at a time; nothing when a session end came first.
std::optional<QString> TextInPieces(QTextDocument* doc, int from, int to, qsizetype pieceSize = 1 << 20);

// Replaces the characters from `from` to `to` by `text` as one undo step, whose undo and redo go
// in pieces of the same size; the position behind the new text. -1 when a session end cut it
// short: the document is then part way, which nobody sees, since the program ends.
int ReplaceInPieces(QTextDocument* doc, int from, int to, const QString& text, qsizetype pieceSize = 1 << 20);

// Undoes (or redoes) the last step. A change over a large stretch is not laid out at once; the
// caret's new place (the end of what changed), or -1 when there was nothing to undo.
int UndoWithoutLongLayout(QTextDocument* doc, bool redo);
