#include "longruns.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

namespace {
// Longer than any line of a box.
constexpr int kLongRun = 1000;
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
      if (!HasLongRun(doc->toPlainText())) wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    } else {
      if (edit->wordWrapMode() == QTextOption::WrapAnywhere) return;
      // The run the new text is part of reaches at most this far on either side before it is long.
      QTextCursor around(doc);
      around.setPosition(qMax(0, from - kLongRun));
      around.setPosition(qMin(end, from + added + kLongRun), QTextCursor::KeepAnchor);
      if (!HasLongRun(around.selectedText())) return;
    }
    if (edit->wordWrapMode() != wrap) edit->setWordWrapMode(wrap);
  });
}
