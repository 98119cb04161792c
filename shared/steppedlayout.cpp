#include "steppedlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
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

void DropTextNotLaidOutToTheCaret(QTextEdit* edit) {
  const QTextBlock block = edit->textCursor().block();
  if (block.isValid() && block.layout() && block.layout()->lineCount() > 0) return;
  edit->document()->clear();
}
