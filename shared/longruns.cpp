#include "longruns.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

#include "sessionend.h"

namespace {
// Longer than any line of a box.
constexpr int kLongRun = 1000;

// Whether the document holds a long run between from and to, read a piece at a time: after an
// edit over a large document, a logout or kill is served between pieces (the answer no longer
// matters then).
bool HasLongRunIn(QTextDocument* doc, int from, int to) {
  constexpr int kPiece = 1 << 18;
  QTextCursor piece(doc);
  int run = 0;
  for (int at = from; at < to; at += kPiece) {
    if (plat::ui::SessionEnding()) return false;
    piece.setPosition(at);
    piece.setPosition(qMin(to, at + kPiece), QTextCursor::KeepAnchor);
    for (const QChar ch : piece.selectedText()) {
      if (ch.isSpace()) run = 0;
      else if (++run > kLongRun) return true;
    }
  }
  return false;
}
}  // namespace

bool HasLongRun(const QString& text) {
  int run = 0;
  for (const QChar ch : text) {
    if (ch.isSpace()) run = 0;
    else if (++run > kLongRun) return true;
  }
  return false;
}

void WrapLongRunsAnywhere(QTextEdit* edit) {
  // The signal comes before the new text is laid out, so the mode set here is the one it is
  // laid out in.
  QTextDocument* doc = edit->document();
  QObject::connect(doc, &QTextDocument::contentsChange, edit, [edit, doc](int from, int, int added) {
    if (added <= 0 || edit->document() != doc) return;
    const int end = doc->characterCount() - 1;
    QTextOption::WrapMode wrap = QTextOption::WrapAnywhere;
    if (from == 0 && added >= end) {
      if (!HasLongRunIn(doc, 0, end)) wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    } else {
      if (edit->wordWrapMode() == QTextOption::WrapAnywhere) return;
      // The run the new text is part of reaches at most this far on either side before it is long.
      if (!HasLongRunIn(doc, qMax(0, from - kLongRun), qMin(end, from + added + kLongRun))) return;
    }
    if (plat::ui::SessionEnding()) return;
    if (edit->wordWrapMode() != wrap) edit->setWordWrapMode(wrap);
  });
}
