#include "steppedlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>

#include "sessionend.h"

bool LayOutInStretches(QTextDocument* doc, int position, int stretch) {
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  position = std::clamp(position, 0, std::max(0, doc->characterCount() - 1));
  for (int at = 0;; at += std::max(stretch, 1)) {
    if (plat::ui::SessionEnding()) return false;
    const int to = std::min(at + stretch, position);
    // Asking for a block's place lays the document out up to that block, and no further.
    const QTextBlock block = doc->findBlock(to);
    if (block.isValid()) layout->blockBoundingRect(block);
    if (to >= position) return true;
  }
}

void TakeCaretAway(QTextEdit* edit) {
  // A session end keeps the text as it is: no long edit starts then.
  if (plat::ui::SessionEnding()) return;
  QScrollBar* bar = edit->verticalScrollBar();
  const int view = bar->value();
  edit->setTextCursor(QTextCursor());
  bar->setValue(view);
}

void DropTextNotLaidOutToTheCaret(QTextEdit* edit) {
  // A caret taken away for an edit cut short stands nowhere laid out either.
  const QTextBlock block = edit->textCursor().block();
  if (block.isValid() && block.layout() && block.layout()->lineCount() > 0) return;
  edit->document()->clear();
  edit->setTextCursor(QTextCursor(edit->document()));
}
