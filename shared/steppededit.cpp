#include "steppededit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <optional>
#include <utility>

#include "sessionend.h"

namespace {

// Puts `text` in place of the `length` characters at `from`, a piece at a time; `text` and
// `length` then tell what was there. False when a session end came first.
bool SwapSpan(QTextDocument* doc, int from, int& length, QString& text, qsizetype pieceSize) {
  const int end = std::max(0, doc->characterCount() - 1);
  from = std::clamp(from, 0, end);
  length = std::clamp(length, 0, end - from);
  QTextCursor cursor(doc);
  cursor.setPosition(from);
  // The document is plain text: what goes in takes the format of what was there.
  const QTextCharFormat format = cursor.charFormat();
  std::optional<QString> taken = TextInPieces(doc, from, from + length, pieceSize);
  if (!taken) return false;
  for (int left = length; left > 0;) {
    if (plat::ui::SessionEnding()) return false;
    const int piece = static_cast<int>(std::min<qsizetype>(left, std::max<qsizetype>(pieceSize, 1)));
    cursor.setPosition(from);
    cursor.setPosition(from + piece, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    left -= piece;
  }
  cursor.setPosition(from);
  for (qsizetype at = 0; at < text.size();) {
    if (plat::ui::SessionEnding()) return false;
    const qsizetype next = PieceEnd(text, at, pieceSize);
    cursor.insertText(text.mid(at, next - at), format);
    at = next;
  }
  // A CR LF goes in as one paragraph end: the length is what the document made of the text.
  length = cursor.position() - from;
  text = std::move(*taken);
  return true;
}

// One edit of ours on the document's undo stack: undo and redo each put back the text that is not
// shown. It is made by its own first redo, since the document records its own edits but none made
// while it undoes or redoes; the undo that comes first does nothing.
class SwapStep final : public QAbstractUndoItem {
 public:
  SwapStep(QTextDocument* doc, int from, int length, QString text, qsizetype pieceSize)
      : m_doc(doc), m_from(from), m_length(length), m_text(std::move(text)), m_pieceSize(pieceSize) {}
  void undo() override {
    if (std::exchange(m_made, true)) m_done = SwapSpan(m_doc, m_from, m_length, m_text, m_pieceSize);
  }
  void redo() override { m_done = SwapSpan(m_doc, m_from, m_length, m_text, m_pieceSize); }
  // Behind the text shown, once done.
  int End() const { return m_done ? m_from + m_length : -1; }

 private:
  QTextDocument* m_doc;
  int m_from;
  int m_length;
  QString m_text;
  qsizetype m_pieceSize;
  bool m_made = false;
  bool m_done = false;
};

// Runs `edit`; a change it makes over a long stretch is not laid out then: the document is laid
// out afresh from the top, between events, as after it was opened.
template <typename Edit>
void WithoutLongLayout(QTextDocument* doc, Edit edit) {
  const QSizeF pageSize = doc->pageSize();
  bool deferred = false;
  // The document tells of a change before it lays it out; a document without a page size is not
  // laid out.
  const QMetaObject::Connection watch =
      QObject::connect(doc, &QTextDocument::contentsChange, doc, [&](int, int removed, int added) {
        if (!deferred && std::max(removed, added) > kLongChange) {
          deferred = true;
          doc->setPageSize(QSizeF(0, 0));
        }
      });
  edit();
  QObject::disconnect(watch);
  if (deferred) doc->setPageSize(pageSize);
}

}  // namespace

qsizetype PieceEnd(const QString& text, qsizetype from, qsizetype size) {
  qsizetype end = std::min(text.size(), from + std::max<qsizetype>(size, 1));
  while (end < text.size() &&
         ((text.at(end - 1) == u'\r' && text.at(end) == u'\n') || text.at(end - 1).isHighSurrogate()))
    ++end;
  return end;
}

std::optional<QString> TextInPieces(QTextDocument* doc, int from, int to, qsizetype pieceSize) {
  const int end = std::max(0, doc->characterCount() - 1);
  from = std::clamp(from, 0, end);
  to = std::clamp(to, from, end);
  QString text;
  text.reserve(to - from);
  QTextCursor piece(doc);
  // In an edit block, placing a cursor lays nothing out.
  piece.beginEditBlock();
  const int size = static_cast<int>(std::clamp<qsizetype>(pieceSize, 1, 1 << 30));
  for (int at = from; at < to; at += size) {
    if (plat::ui::SessionEnding()) {
      piece.endEditBlock();
      return std::nullopt;
    }
    piece.setPosition(at);
    piece.setPosition(std::min(to, at + size), QTextCursor::KeepAnchor);
    text += piece.selectedText();
  }
  piece.endEditBlock();
  return text;
}

int ReplaceInPieces(QTextDocument* doc, int from, int to, const QString& text, qsizetype pieceSize) {
  if (plat::ui::SessionEnding()) return -1;
  from = std::clamp(from, 0, std::max(0, doc->characterCount() - 1));
  int end = -1;
  WithoutLongLayout(doc, [&] {
    if (!doc->isUndoRedoEnabled()) {
      int length = to - from;
      QString swapped = text;
      QTextCursor block(doc);
      block.beginEditBlock();
      if (SwapSpan(doc, from, length, swapped, pieceSize)) end = from + length;
      block.endEditBlock();
      return;
    }
    auto* step = new SwapStep(doc, from, to - from, text, pieceSize);
    doc->appendUndoItem(step);
    doc->undo();
    doc->redo();
    end = step->End();
  });
  return end;
}

int UndoWithoutLongLayout(QTextDocument* doc, bool redo) {
  QTextCursor caret(doc);
  int position = -1;
  WithoutLongLayout(doc, [&] {
    const int before = doc->availableUndoSteps();
    if (redo) doc->redo(&caret);
    else doc->undo(&caret);
    if (doc->availableUndoSteps() != before) position = caret.position();
  });
  return position;
}
