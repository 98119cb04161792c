#include "editorcontrol.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "dialogservice.h"
#include "editorowner.h"
#include "errortext.h"
#include "files.h"
#include "longruns.h"
#include "qtfonts.h"
#include "readingstate.h"
#include "sessionend.h"
#include "steppededit.h"
#include "steppedlayout.h"

CEditorControl::CEditorControl(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::WidgetWidth);
  WrapLongRunsAnywhere(this);
  connect(this, &QTextEdit::cursorPositionChanged, this, &CEditorControl::OnSelChange);
  connect(this, &QTextEdit::selectionChanged, this, &CEditorControl::OnSelChange);
  // An edit that leaves the selection as it was (Delete) changes what can be undone all the same.
  // The box's own signal follows it to every document it takes.
  connect(this, &QTextEdit::undoAvailable, this, &CEditorControl::OnUndoAvailable);
  WatchModification();
}

void CEditorControl::OnUndoAvailable(bool available) {
  if (IsReading || !m_owner) return;
  m_owner->EnableCommand(ID_CMD_UNDO, available, CEditorOwner::MainMenu | CEditorOwner::Toolbar);
}

void CEditorControl::WatchModification() {
  // The "*" follows the flag wherever it changes: typing, undo, a save, a new document.
  connect(document(), &QTextDocument::modificationChanged, this, [this](bool modified) {
    m_modified = modified;
    UpdateTitleStar();
  });
}

namespace {

// The keys whose edits the box would merge with the edit before.
enum KeyEdit { kNotAnEdit, kTyping, kBackspace, kDelete };

KeyEdit KeyEditKind(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Delete)) return kDelete;
  if (event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier)) return kBackspace;
  const QString typed = event.text();
  const bool typing = !typed.isEmpty() && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                      (typed.at(0).isPrint() || typed == QStringLiteral("\t"));
  return typing ? kTyping : kNotAnEdit;
}

// Longer than this, a paragraph goes in with the whole text at once (see below).
constexpr qsizetype kLongParagraph = 1 << 16;

bool HasLongParagraph(const QString& text) {
  qsizetype run = 0;
  for (const QChar ch : text) {
    if (ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator) run = 0;
    else if (++run > kLongParagraph) return true;
  }
  return false;
}

// A copy of the document for the printer, its text and formats taken over a piece at a time,
// without undo steps (nobody edits it); nullptr when a session end came first.
std::unique_ptr<QTextDocument> CopyInPieces(const QTextDocument& source, int pieceSize = 1 << 18) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setUndoRedoEnabled(false);
  doc->setDefaultFont(source.defaultFont());
  doc->setDefaultTextOption(source.defaultTextOption());
  doc->setIndentWidth(source.indentWidth());
  doc->setDefaultStyleSheet(source.defaultStyleSheet());
  doc->setUseDesignMetrics(source.useDesignMetrics());
  QTextCursor from(const_cast<QTextDocument*>(&source));
  QTextCursor to(doc.get());
  const int end = source.characterCount() - 1;
  for (int at = 0; at < end;) {
    if (plat::ui::SessionEnding()) return nullptr;
    const int next = std::min(at + pieceSize, end);
    from.setPosition(at);
    from.setPosition(next, QTextCursor::KeepAnchor);
    to.insertFragment(from.selection());
    at = next;
  }
  if (plat::ui::SessionEnding()) return nullptr;
  return doc;
}

}  // namespace

bool CEditorControl::TakeTextInPieces(const QString& text, qsizetype pieceSize) {
  if (plat::ui::SessionEnding()) {
    clear();
    return false;
  }
  // A paragraph is laid out in one go however it comes in, and a document handed to the box
  // lays a paragraph of megabytes out many times slower than the box's own setPlainText does
  // (minutes against seconds at 50 MB): such a text goes in whole.
  if (HasLongParagraph(text)) {
    setPlainText(text);
    m_modified = false;
    UpdateTitleStar();
    return true;
  }
  QTextDocument* old = document();
  // The format setPlainText would give the new text.
  const QTextCharFormat format = textCursor().charFormat();
  // A document with no layout yet takes text without laying it out; the editor lays it out
  // lazily, as after setPlainText, once it is the editor's.
  auto doc = std::make_unique<QTextDocument>();
  doc->setDefaultFont(old->defaultFont());
  QTextOption option = old->defaultTextOption();
  option.setWrapMode(HasLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc->setDefaultTextOption(option);
  doc->setDocumentMargin(old->documentMargin());
  doc->setIndentWidth(old->indentWidth());
  doc->setDefaultStyleSheet(old->defaultStyleSheet());
  doc->setUseDesignMetrics(old->useDesignMetrics());
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc.get());
  for (qsizetype from = 0; from < text.size();) {
    if (plat::ui::SessionEnding()) {
      // A cut text must not pass for the document.
      clear();
      return false;
    }
    const qsizetype to = PieceEnd(text, from, pieceSize);
    cursor.insertText(text.mid(from, to - from), format);
    from = to;
  }
  doc->setUndoRedoEnabled(old->isUndoRedoEnabled());
  doc->setModified(false);
  doc->setParent(this);
  const QPointer<QTextDocument> previous(old);
  setDocument(doc.release());
  // The text box puts its own wrap mode on every document it takes.
  setWordWrapMode(option.wrapMode());
  WatchModification();
  WrapLongRunsAnywhere(this);
  // The editor's own first document goes with the text control's switch; one taken here
  // belongs to the editor and goes when the next one comes.
  if (previous && previous->parent() == this) previous->deleteLater();
  m_run = {};
  m_modified = false;
  UpdateTitleStar();
  return true;
}

void CEditorControl::UpdateTitleStar() {
  if (!m_owner) return;
  const QString title = m_owner->WindowTitle();
  const bool starred = title.endsWith(QLatin1Char('*'));
  if (m_modified && !starred)
    m_owner->SetWindowTitle(title + QLatin1Char('*'));
  else if (!m_modified && starred)
    m_owner->SetWindowTitle(title.left(title.size() - 1));
}

// ---- edits and moves over the whole text -----------------------------------------------------

void CEditorControl::ShowCaretAt(int position) { ShowPlace({position, -1}); }

void CEditorControl::ShowPlace(const EditPlace& place) {
  if (place.caret < 0 || !LayOutInStretches(document(), std::max(place.caret, place.topInView))) {
    if (plat::ui::SessionEnding()) DropTextNotLaidOutToTheCaret(this);
    return;
  }
  QTextCursor caret(document());
  caret.setPosition(place.caret);
  setTextCursor(caret);
  if (place.topInView < 0) {
    ensureCursorVisible();
    return;
  }
  // The line that was at the top of the view goes there again, with a view's height laid out
  // below it.
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const QTextBlock top = document()->findBlock(place.topInView);
  if (!top.isValid()) return;
  const qreal blockTop = layout->blockBoundingRect(top).top();
  const QTextLine line = top.layout()->lineForTextPosition(place.topInView - top.position());
  const qreal y = blockTop + (line.isValid() ? line.y() : 0);
  for (QTextBlock below = top;
       below.isValid() && layout->blockBoundingRect(below).bottom() < y + viewport()->height();
       below = below.next()) {
  }
  // The box learns of text laid out since only from a timer of the layout.
  QScrollBar* bar = verticalScrollBar();
  const int value = static_cast<int>(y);
  if (bar->maximum() < value) bar->setMaximum(value);
  bar->setValue(value);
}

void CEditorControl::Undo() { UndoOrRedo(false); }

void CEditorControl::Redo() { UndoOrRedo(true); }

void CEditorControl::UndoOrRedo(bool redo) {
  m_run = {};
  if (redo ? document()->isRedoAvailable() : document()->isUndoAvailable()) {
    TakeCaretAway(this);
    const EditPlace place = UndoWithoutLongLayout(document(), redo);
    if (place.caret >= 0 || plat::ui::SessionEnding()) ShowPlace(place);
  }
  OnSelChange();
}

void CEditorControl::ReplaceSelection(const QString& text) {
  QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  if (std::max<qsizetype>(end - start, text.size()) <= kLongChange) {
    if (text.isEmpty()) cursor.removeSelectedText();
    else cursor.insertText(text);
    return;
  }
  TakeCaretAway(this);
  ShowCaretAt(ReplaceInPieces(document(), start, end, text));
}

void CEditorControl::Cut() {
  const QTextCursor cursor = textCursor();
  if (cursor.selectionEnd() - cursor.selectionStart() <= kLongChange) {
    cut();
    return;
  }
  copy();
  ReplaceSelection(QString());
}

void CEditorControl::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
    event->accept();
    if (event == QKeySequence::Undo) Undo();
    else Redo();
    return;
  }
  const QTextCursor cursor = textCursor();
  const int kind = KeyEditKind(*event);
  if (cursor.selectionEnd() - cursor.selectionStart() > kLongChange) {
    // The box would take a large selection out in one call, and record it so that its undo is
    // one call too.
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event == QKeySequence::Cut || kind != kNotAnEdit || event->key() == Qt::Key_Backspace || newLine) {
      event->accept();
      m_run = {};
      if (event == QKeySequence::Cut) Cut();
      else ReplaceSelection(kind == kTyping ? event->text() : newLine ? QStringLiteral("\n") : QString());
      return;
    }
  }
  if (kind != kNotAnEdit) {
    EditByKey(event, kind);
    return;
  }
  m_run = {};
  // The box lays the whole text out at once to show its end or a selection of all of it: here it
  // finds it laid out, in stretches.
  if (event == QKeySequence::MoveToEndOfDocument || event == QKeySequence::SelectEndOfDocument ||
      event == QKeySequence::SelectAll) {
    if (!LayOutInStretches(document(), document()->characterCount() - 1)) {
      event->accept();
      return;
    }
  }
  QTextEdit::keyPressEvent(event);
}

void CEditorControl::EditByKey(QKeyEvent* event, int kind) {
  QTextDocument* doc = document();
  QTextCursor block = textCursor();
  const int characters = doc->characterCount();
  const int steps = doc->availableUndoSteps();
  const bool joins = m_run.kind == kind && !block.hasSelection() && block.position() == m_run.caret &&
                     characters == m_run.characters && steps == m_run.undoSteps;
  // The box merges a key's edit into the last one wherever they touch, even across a caret moved
  // away and back: each run goes in an edit block of its own instead, which the next key of the
  // run joins.
  if (joins) block.joinPreviousEditBlock();
  else block.beginEditBlock();
  QTextEdit::keyPressEvent(event);
  block.endEditBlock();
  // Within the block the box placed the view before the edit was laid out.
  ensureCursorVisible();
  const bool edited = doc->characterCount() != characters || doc->availableUndoSteps() != steps;
  m_run = edited ? KeyRun{kind, textCursor().position(), doc->characterCount(), doc->availableUndoSteps()} : KeyRun{};
}

void CEditorControl::insertFromMimeData(const QMimeData* source) {
  // A paste, a drop or the middle button: the text only (the box takes no rich text anyway). The
  // box's own way makes a document of the whole text in one call.
  const QString text = source ? source->text() : QString();
  if (text.size() <= kLongChange) {
    QTextEdit::insertFromMimeData(source);
    return;
  }
  ReplaceSelection(text);
}

QMimeData* CEditorControl::createMimeDataFromSelection() const {
  // The box's own copy carries the selection's rich-text form as well, made in one call: a large
  // selection (a Copy, Cut, or selecting all) goes as its text alone, as the box's text form gives
  // it, read a piece at a time so that a logout or kill meanwhile is served.
  const QTextCursor cursor = textCursor();
  if (cursor.selectionEnd() - cursor.selectionStart() <= kLongChange) return QTextEdit::createMimeDataFromSelection();
  auto* data = new QMimeData;
  std::optional<QString> selected = TextInPieces(document(), cursor.selectionStart(), cursor.selectionEnd());
  // The program ends: nothing is pasted any more.
  if (!selected) return data;
  QString& text = *selected;
  for (QChar& ch : text) {
    if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QChar(0xfdd0) || ch == QChar(0xfdd1))
      ch = u'\n';
    else if (ch == QChar::Nbsp)
      ch = u' ';
  }
  data->setText(text);
  return data;
}

void CEditorControl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextEdit::mouseDoubleClickEvent(event);
  if (m_owner) m_owner->OnEditorDblClk();
}

void CEditorControl::mousePressEvent(QMouseEvent* event) {
  m_run = {};
  QTextEdit::mousePressEvent(event);
  if (event->button() == Qt::RightButton && m_owner) m_owner->OnEditorRClick();
}

void CEditorControl::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();  // the owner shows the editor's menu on the right click
}

void CEditorControl::OnSelChange() {
  if (IsReading || !m_owner) return;
  const QTextCursor c = textCursor();
  const bool selected = c.hasSelection();
  const int all = CEditorOwner::MainMenu | CEditorOwner::PopupMenu | CEditorOwner::Toolbar;
  m_owner->EnableCommand(ID_CMD_CUT, selected, all);
  m_owner->EnableCommand(ID_CMD_COPY, selected, all);
  m_owner->EnableCommand(ID_CMD_DELETE, selected, all);
  m_owner->EnableCommand(ID_CMD_UNDO, document()->isUndoAvailable(),
                         CEditorOwner::MainMenu | CEditorOwner::Toolbar);
  m_modified = document()->isModified();
  UpdateTitleStar();
}

void CEditorControl::SetModified(bool modified) {
  m_modified = modified;
  document()->setModified(modified);
  UpdateTitleStar();
}

long CEditorControl::GetCharCount() const { return qMax(0, document()->characterCount() - 1); }

bool CEditorControl::SetDefaultCharFormat(const QTextCharFormat& format) {
  m_modified = document()->isModified();
  ApplyDefaultFormat(*this, format);
  document()->setModified(m_modified);
  return true;
}

// A plain-text document has one format: the selection's format is the whole text's.
bool CEditorControl::SetSelectionCharFormat(const QTextCharFormat& format) {
  return SetDefaultCharFormat(format);
}

// The stored editor settings keep no colour (the format's colour is always black there): the
// text takes the desktop's colour, which goes with the desktop's background on any theme.
static QTextCharFormat EditorFormat(const CHARFORMAT& format) {
  QTextCharFormat f = CharFormatToTextFormat(format);
  f.clearForeground();
  return f;
}

bool CEditorControl::SetDefaultCharFormat(const CHARFORMAT& format) {
  return SetDefaultCharFormat(EditorFormat(format));
}

bool CEditorControl::SetSelectionCharFormat(const CHARFORMAT& format) {
  return SetDefaultCharFormat(EditorFormat(format));
}

// ---- printing --------------------------------------------------------------------------------

namespace {

// The file a print to file writes. The PDF writer, like the print code, carries on past a write
// the disk refused and leaves a cut file that looks complete, so every write is checked here and
// the first failure kept.
class CheckedPdfFile : public QIODevice {
 public:
  explicit CheckedPdfFile(const std::string& path) {
    m_fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
      m_error = errno;
    else
      QIODevice::open(QIODevice::WriteOnly);
  }
  ~CheckedPdfFile() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool isSequential() const override { return true; }
  // 0 while every write has reached the file, else the errno of the first that did not.
  int Error() const { return m_error; }
  // Writes out what is held back and closes the file; what Error() then says.
  int Finish() {
    WriteHeld();
    if (m_fd >= 0 && ::close(m_fd) != 0 && m_error == 0) m_error = errno;
    m_fd = -1;
    QIODevice::close();
    return m_error;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (m_error != 0) return -1;
    m_held.append(data, size);
    if (m_held.size() >= kHeldBytes) WriteHeld();
    return m_error != 0 ? -1 : size;
  }

 private:
  // The writer sends many small pieces; they reach the system in large ones.
  static constexpr qsizetype kHeldBytes = 1 << 16;
  void WriteHeld() {
    for (qsizetype done = 0; m_error == 0 && done < m_held.size();) {
      const ssize_t n = ::write(m_fd, m_held.constData() + done, static_cast<std::size_t>(m_held.size() - done));
      if (n > 0)
        done += n;
      else if (n == 0)
        m_error = ENOSPC;
      else if (errno != EINTR)
        m_error = errno;
    }
    m_held.clear();
  }

  int m_fd = -1;
  int m_error = 0;
  QByteArray m_held;
};

}  // namespace

QRectF CEditorControl::PrintRect(const QPagedPaintDevice& device) {
  const int dpiX = device.logicalDpiX() > 0 ? device.logicalDpiX() : 72;
  const int dpiY = dpiX;
  const QRect printable = device.pageLayout().paintRectPixels(dpiX);
  const int inchesWide = printable.width() / dpiX;
  const int inchesHigh = printable.height() / dpiY;
  return QRectF(QPointF(dpiX, dpiY), QPointF(inchesWide * dpiX, inchesHigh * dpiY));
}

bool CEditorControl::Print(const QString& documentName) {
  QPrinter printer(QPrinter::HighResolution);
  // The print dialog names its PDF file after the document: the file name alone, since it puts
  // that name below the home or current folder.
  printer.setDocName(QFileInfo(documentName).fileName());
  if (!plat::ui::Dialogs().ChoosePrinter(this, printer)) return false;
  // The print code opens its output file only when the painting starts, and waits there until a
  // pipe of that name is read: the name is checked first, and a refusal names what it is.
  const QString file = printer.outputFileName();
  if (!file.isEmpty() && !plat::files::NameTakesAFile(QFile::encodeName(file).toStdString())) {
    ShowError(nullptr, file.toUtf8().constData());
    return false;
  }
  if (file.isEmpty()) return PrintTo(printer, printer.docName()) >= 0;
  // A file is printed under a hidden name beside it and takes the chosen name only when every
  // byte is there: a stopped or failed print leaves an old file of that name as it was.
  const std::string target = QFile::encodeName(file).toStdString();
  const std::string working = plat::files::CreateWorkingFile(target);
  if (working.empty()) {
    SetLastError(ERROR_OPEN_FAILED);
    ShowError(nullptr, file.toUtf8().constData());
    return false;
  }
  int writeError = 0;
  const int pages = PrintToFile(printer, working, &writeError);
  if (pages > 0 && writeError == 0 && plat::files::PlaceWorkingFile(working, target)) return true;
  std::uint32_t error = GetLastError();
  if (writeError != 0)
    error = ErrnoToWin32(writeError);
  else if (pages == 0)
    error = ERROR_OPEN_FAILED;
  plat::files::RemoveOwnFile(working);
  plat::files::ForgetWorkingFile(working);
  // A print stopped by a logout or kill ends quietly with the reader.
  if (pages < 0) return false;
  // No page could go out, a write failed (a full disk), or the finished file could not take the
  // name.
  SetLastError(error);
  ShowError(nullptr, file.toUtf8().constData());
  return false;
}

int CEditorControl::PrintToFile(QPrinter& printer, const std::string& path, int* writeError) {
  printer.setFullPage(false);
  CheckedPdfFile out(path);
  if (out.Error() != 0) {
    *writeError = out.Error();
    return 0;
  }
  QPdfWriter pdf(&out);
  pdf.setPdfVersion(printer.pdfVersion());
  pdf.setResolution(printer.resolution());
  pdf.setPageLayout(printer.pageLayout());
  pdf.setCreator(printer.creator());
  pdf.setTitle(printer.docName());
  // A full disk ends the print at the next page rather than after the whole text is laid out.
  const int pages = PrintTo(pdf, printer.docName(), [&out] { return out.Error() != 0; });
  *writeError = out.Finish();
  return pages;
}

int CEditorControl::PrintTo(QPagedPaintDevice& device, const QString& documentName,
                            const std::function<bool()>& failed) {
  auto* printer = dynamic_cast<QPrinter*>(&device);
  if (printer) {
    printer->setDocName(documentName);
    printer->setFullPage(false);
  }
  if (plat::ui::SessionEnding()) return -1;
  const QRectF area = PrintRect(device);

  // The text is laid out again for the printer, in the editor's font and colour, in a copy made a
  // piece at a time: a copy in one go takes seconds on a large document, which a logout or kill
  // would wait for.
  std::unique_ptr<QTextDocument> doc = CopyInPieces(*document());
  if (!doc) return -1;
  doc->documentLayout()->setPaintDevice(&device);
  doc->setDefaultFont(font());
  doc->setDocumentMargin(0);
  doc->setTextWidth(qMax<qreal>(1.0, area.width()));
  QAbstractTextDocumentLayout* layout = doc->documentLayout();

  QPainter painter;
  if (!painter.begin(&device)) return 0;
  painter.setPen(palette().color(QPalette::Text));
  int pages = 1;
  const int total = static_cast<int>(GetCharCount());

  // Whole lines go on a page while they fit; a page that cannot take even one line ends the
  // printing rather than starting pages forever.
  QTextBlock block = doc->begin();
  int lineIndex = 0;
  bool stopped = false;
  while (total > 0 && block.isValid()) {
    // A logout or kill does not wait for the rest of the pages.
    if (plat::ui::SessionEnding()) {
      stopped = true;
      break;
    }
    if (failed && failed()) break;
    qreal pageTop = -1;
    bool placed = false;
    for (; block.isValid(); block = block.next(), lineIndex = 0) {
      const QRectF br = layout->blockBoundingRect(block);
      QTextLayout* tl = block.layout();
      bool full = false;
      for (; lineIndex < tl->lineCount(); ++lineIndex) {
        const QTextLine line = tl->lineAt(lineIndex);
        const qreal top = br.top() + line.y();
        if (pageTop < 0) pageTop = top;
        if (top + line.height() - pageTop > area.height() + 0.01) {
          full = true;
          break;
        }
        placed = true;
        painter.save();
        painter.translate(area.left(), area.top() - pageTop);
        line.draw(&painter, br.topLeft());
        painter.restore();
      }
      if (full) break;
    }
    if (!placed) break;
    if (!block.isValid()) break;
    if (!device.newPage()) break;
    ++pages;
  }
  if (stopped && printer) printer->abort();
  painter.end();
  return stopped ? -1 : pages;
}
