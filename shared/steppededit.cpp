#include "steppededit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sessionend.h"
#include "steppedlayout.h"

namespace {

// An edit made in pieces: where it is and what it did.
struct Piecewise {
  int from = 0;
  int removed = 0;  // characters taken out
  int added = 0;    // characters put in, as the document made them
  EditPlace before;
  qsizetype pieceSize = kLongChange;
};

class Edge;
// The edge the last undo or redo ran, if it ran one.
const Edge* g_edge = nullptr;

// The first or the last step of an edit made in pieces; the pieces between are the document's
// own steps. Undone or redone, it only tells which edit it belongs to.
class Edge final : public QAbstractUndoItem {
 public:
  Edge(std::shared_ptr<const Piecewise> edit, bool last) : m_edit(std::move(edit)), m_last(last) {}
  void undo() override { g_edge = this; }
  void redo() override { g_edge = this; }
  const std::shared_ptr<const Piecewise>& Edit() const { return m_edit; }
  bool Last() const { return m_last; }

 private:
  std::shared_ptr<const Piecewise> m_edit;
  bool m_last;
};

// While alive, changes are not laid out (a document without a page size is not). Afterwards the
// document is laid out afresh from the top, between events, as after it was opened: setting the
// page size clears every paragraph's lines.
class LayoutHeld {
 public:
  explicit LayoutHeld(QTextDocument* doc) : m_doc(doc), m_pageSize(doc->pageSize()) {
    m_doc->setPageSize(QSizeF(0, 0));
  }
  ~LayoutHeld() { m_doc->setPageSize(m_pageSize); }
  LayoutHeld(const LayoutHeld&) = delete;
  LayoutHeld& operator=(const LayoutHeld&) = delete;

 private:
  QTextDocument* m_doc;
  QSizeF m_pageSize;
};

// Runs `edit`; a change it makes over a long stretch is not laid out then but afresh afterwards, as
// LayoutHeld does.
template <typename Edit>
void WithoutLongLayout(QTextDocument* doc, Edit edit) {
  std::optional<LayoutHeld> held;
  // The document tells of a change before it lays it out.
  const QMetaObject::Connection watch =
      QObject::connect(doc, &QTextDocument::contentsChange, doc, [&](int, int removed, int added) {
        if (!held && std::max(removed, added) > kLongChange) held.emplace(doc);
      });
  edit();
  QObject::disconnect(watch);
}

// Whether a change that takes out `change.removed` characters at `change.from` and puts `added`
// in, a piece at a time, after which the caret goes to `caret`, costs less with the text laid out
// afresh from the top down to the caret (LayoutHeld) than with each piece laid out as it goes in,
// which moves all the text behind the change down each time. Measured on 20 MB of text, moving a
// paragraph down costs about a twentieth of laying it out, and clearing its lines a
// three-hundredth.
bool LayOutAfresh(const QTextDocument* doc, const Piecewise& change, int added, int caret) {
  const qint64 length = std::max(0, doc->characterCount() - 1);
  const qint64 behind = std::max<qint64>(0, length - change.from - change.removed);
  const qint64 size = change.pieceSize;
  const qint64 pieces = (change.removed + size - 1) / size + (added + size - 1) / size;
  return qint64(caret) + length / 300 < qint64(added) + pieces * behind / 20;
}

// Runs `work`, a change as LayOutAfresh describes it, with the text laid out the cheaper way.
// Nothing when a session end came first.
template <typename Work>
auto WithLayoutFor(QTextDocument* doc, const Piecewise& change, int added, int caret, Work work) -> decltype(work()) {
  if (LayOutAfresh(doc, change, added, caret)) {
    LayoutHeld held(doc);
    return work();
  }
  // Laid out as they go in, the pieces find the text before them laid out (a lazy layout would
  // lay it out with the first in one go).
  if (!LayOutInStretches(doc, change.from)) return {};
  return work();
}

// Takes out the `length` characters at `from`, the last piece first, and puts `text` there, the
// first piece first: the text behind the change is the same at every piece, and so for the
// undo's. Each piece is an edit block of its own, a step of the document's undo when it records
// them. The characters put in, or nothing when a session end came first.
std::optional<int> SwapInPieces(QTextDocument* doc, int from, int length, const QString& text, qsizetype pieceSize) {
  QTextCursor cursor(doc);
  cursor.setPosition(from);
  // The document is plain text: what goes in takes the format of what was there.
  const QTextCharFormat format = cursor.charFormat();
  for (int left = length; left > 0;) {
    if (plat::ui::SessionEnding()) return std::nullopt;
    const int piece = static_cast<int>(std::min<qsizetype>(left, pieceSize));
    left -= piece;
    cursor.setPosition(from + left);
    cursor.beginEditBlock();
    cursor.setPosition(from + left + piece, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
  }
  cursor.setPosition(from);
  for (qsizetype at = 0; at < text.size();) {
    if (plat::ui::SessionEnding()) return std::nullopt;
    const qsizetype next = PieceEnd(text, at, pieceSize);
    cursor.beginEditBlock();
    cursor.insertText(text.mid(at, next - at), format);
    cursor.endEditBlock();
    at = next;
  }
  // A CR LF goes in as one paragraph end: what counts is what the document made of the text.
  return cursor.position() - from;
}

// Makes `edit`, putting `text` in, as one edit for UndoWithoutLongLayout: its pieces between two
// edges. The characters put in, or nothing when a session end came first.
std::optional<int> SwapAsOneEdit(QTextDocument* doc, const std::shared_ptr<Piecewise>& edit, const QString& text) {
  if (!doc->isUndoRedoEnabled()) {
    // In one block: without undo, each step of its own would compact the whole text.
    QTextCursor block(doc);
    block.beginEditBlock();
    const std::optional<int> made = SwapInPieces(doc, edit->from, edit->removed, text, edit->pieceSize);
    block.endEditBlock();
    return made;
  }
  doc->appendUndoItem(new Edge(edit, false));
  const std::optional<int> made = SwapInPieces(doc, edit->from, edit->removed, text, edit->pieceSize);
  if (!made) return std::nullopt;
  edit->added = *made;
  doc->appendUndoItem(new Edge(edit, true));
  return made;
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

int ReplaceInPieces(QTextDocument* doc, int from, int to, const QString& text, SteppedEditOptions options) {
  if (plat::ui::SessionEnding()) return -1;
  const int end = std::max(0, doc->characterCount() - 1);
  auto edit = std::make_shared<Piecewise>();
  edit->from = std::clamp(from, 0, end);
  edit->removed = std::clamp(to, edit->from, end) - edit->from;
  edit->before = options.before;
  edit->pieceSize = std::clamp<qsizetype>(options.pieceSize, 1, 1 << 30);
  // As many characters as the text holds, near enough (a CR LF becomes one).
  const int added = static_cast<int>(text.size());
  const std::optional<int> made = WithLayoutFor(doc, *edit, added, edit->from + added, [&] {
    return SwapAsOneEdit(doc, edit, text);
  });
  return made ? edit->from + *made : -1;
}

EditPlace UndoWithoutLongLayout(QTextDocument* doc, bool redo) {
  QTextCursor caret(doc);
  auto available = [&] { return redo ? doc->isRedoAvailable() : doc->isUndoAvailable(); };
  auto step = [&] {
    g_edge = nullptr;
    if (redo) doc->redo(&caret);
    else doc->undo(&caret);
  };
  if (!available()) return {};
  WithoutLongLayout(doc, step);
  // An undo enters an edit made in pieces at its last edge, a redo at its first.
  const Edge* entered = std::exchange(g_edge, nullptr);
  if (!entered || entered->Last() == redo) return {caret.position(), -1};
  if (plat::ui::SessionEnding()) return {};
  const std::shared_ptr<const Piecewise> edit = entered->Edit();
  // Undone, the edit takes out what it put in and puts back what it took out.
  Piecewise change = *edit;
  if (!redo) std::swap(change.removed, change.added);
  const EditPlace place = !redo && edit->before.caret >= 0 ? edit->before : EditPlace{edit->from + change.added, -1};
  const std::optional<bool> whole = WithLayoutFor(doc, change, change.added, place.caret, [&]() -> std::optional<bool> {
    // Step by step to the other edge.
    for (;;) {
      if (plat::ui::SessionEnding()) return std::nullopt;
      if (!available()) return true;
      step();
      if (g_edge && g_edge->Edit() == edit) return true;
    }
  });
  g_edge = nullptr;
  return whole ? place : EditPlace{};
}
