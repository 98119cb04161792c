#pragma once
// Edits over megabytes of a document (Replace All, pasting or deleting a large text) and their
// undo and redo, made a piece at a time so that a logout or kill is noticed between pieces. The
// text box's own edit of such a stretch is one long call, and so are its undo and laying out what
// changed. Here each piece is a step of the document's own undo, between two steps of ours that
// mark the pieces as one edit, which UndoWithoutLongLayout takes back (or makes again) a piece at
// a time; the text is not laid out while it changes, but afresh between events afterwards, as
// after it was opened.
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

// Where the user was in a document: the caret and the first character in view (-1: the view
// follows the caret).
struct EditPlace {
  int caret = -1;
  int topInView = -1;
};

// What ReplaceInPieces may be told besides the edit.
struct SteppedEditOptions {
  // Where an undo of the edit puts the user back; by default behind the text it puts back.
  EditPlace before;
  qsizetype pieceSize = kLongChange;
};

// Replaces the characters from `from` to `to` by `text` as one edit for UndoWithoutLongLayout,
// made a piece at a time; the position behind the new text. -1 when a session end cut it short:
// the document is then part way, which nobody sees, since the program ends.
int ReplaceInPieces(QTextDocument* doc, int from, int to, const QString& text, SteppedEditOptions options = {});

// Undoes (or redoes) the last edit, an edit made in pieces a piece at a time; a long change is not
// laid out at once. Where the user goes: behind what changed, or for the undo of an edit told where
// the user was, back there; a caret of -1 when there was nothing to undo or a session end cut it
// short.
EditPlace UndoWithoutLongLayout(QTextDocument* doc, bool redo);
