// editing_bench: large edits in the reader's editor and the same edits in a plain QTextEdit made
// the way the box makes them itself (one call each), on the text of a file, in turn. Each edit is
// timed from its key (or the Replace All button) until the window takes input again, and printed
// as "<operation> reader <seconds> qt <seconds>"; run.sh runs it a few times and prints the
// medians and the ratios.
//
// usage: editing_bench FILE PASTE_FILE [qt-first]
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QAbstractTextDocumentLayout>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "editorcontrol.h"
#include "findreplace.h"
#include "findreplacedialog.h"
#include "messagebox.h"

namespace {

QString ReadText(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// A key as the desktop binds a standard key.
void Press(QWidget& widget, QKeySequence::StandardKey key) {
  const QKeyCombination combination = QKeySequence::keyBindings(key).value(0)[0];
  QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
  QApplication::sendEvent(&widget, &press);
}

// Returns once the event loop has served what the edit left waiting (painting, the text box's
// size and scroll bar updates) and would take the next key.
void UntilInputIsTaken() {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Boxes {
  QTextEdit* reader;
  QTextEdit* qt;
  bool qtFirst;
};

// Times `edit` in each box, the two in turn, each from the same state: the whole text laid out and
// shown, events served.
void Timed(const char* name, const Boxes& boxes, const std::function<void(QTextEdit&, bool reader)>& edit) {
  double seconds[2] = {0, 0};
  for (int turn = 0; turn < 2; ++turn) {
    const bool reader = (turn == 0) != boxes.qtFirst;
    QTextEdit& box = reader ? *boxes.reader : *boxes.qt;
    box.document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    edit(box, reader);
    UntilInputIsTaken();
    seconds[reader ? 0 : 1] = clock.nsecsElapsed() / 1e9;
  }
  std::printf("%s reader %.3f qt %.3f\n", name, seconds[0], seconds[1]);
  std::fflush(stdout);
}

void MoveToStart(QTextEdit& editor) {
  QTextCursor caret = editor.textCursor();
  caret.setPosition(0);
  editor.setTextCursor(caret);
}

// Replace All of "the" by "THE" (any case, as the dialog's defaults search) from the caret to
// the end: what the user does in the Replace dialog, or the box's own edit of the stretch from
// the first match to the last in one call, its matches found in the box's plain text.
void ReplaceAllInThePlainBox(QTextEdit& editor) {
  const QString find = QStringLiteral("the"), replacement = QStringLiteral("THE");
  const QString text = editor.toPlainText();
  const qsizetype first = text.indexOf(find, 0, Qt::CaseInsensitive);
  if (first < 0) return;
  QString after;
  after.reserve(text.size() - first);
  qsizetype at = first, last = first;
  for (qsizetype found = first; found >= 0; found = text.indexOf(find, at, Qt::CaseInsensitive)) {
    after += QStringView(text).mid(at, found - at);
    after += replacement;
    at = found + find.size();
    last = at;
  }
  QTextCursor cursor = editor.textCursor();
  cursor.setPosition(int(first));
  cursor.setPosition(int(last), QTextCursor::KeepAnchor);
  cursor.insertText(after);
  editor.setTextCursor(cursor);
  editor.ensureCursorVisible();
}

// The box a user opens the text in: the reader's editor, or a plain QTextEdit.
std::unique_ptr<QTextEdit> Open(bool reader, QWidget& window, const QString& text) {
  std::unique_ptr<QTextEdit> box;
  if (reader) {
    auto editor = std::make_unique<CEditorControl>(&window);
    editor->TakeTextInPieces(text);
    box = std::move(editor);
  } else {
    box = std::make_unique<QTextEdit>(&window);
    box->setAcceptRichText(false);
    box->setPlainText(text);
  }
  box->setGeometry(0, 0, window.width(), window.height());
  box->show();
  MoveToStart(*box);
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: editing_bench FILE PASTE_FILE [qt-first]\n");
    return 2;
  }
  const QString text = ReadText(argv[1]);
  const QString pasted = ReadText(argv[2]);
  const bool qtFirst = argc > 3 && std::strcmp(argv[3], "qt-first") == 0;
  if (text.isEmpty() || pasted.isEmpty()) {
    std::fprintf(stderr, "cannot read the text\n");
    return 1;
  }
  QWidget window;
  window.resize(900, 700);
  window.show();
  plat::ui::ScriptedMessageBoxes messages;  // Replace All's finishing message
  bool right = true;
  // Each group of edits starts from the text as opened in both boxes.
  auto open = [&] {
    std::pair<std::unique_ptr<QTextEdit>, std::unique_ptr<QTextEdit>> pair{Open(true, window, text),
                                                                           Open(false, window, text)};
    return pair;
  };
  {
    auto [reader, qt] = open();
    const Boxes boxes{reader.get(), qt.get(), qtFirst};
    CFindReplace find(reader.get(), &window);
    Timed("replace-all", boxes, [&](QTextEdit& box, bool inReader) {
      if (inReader) find.OnFindReplace(FR_REPLACEALL | FR_DOWN, QStringLiteral("the"), QStringLiteral("THE"));
      else ReplaceAllInThePlainBox(box);
    });
    const QString replaced = qt->toPlainText();
    right = right && reader->toPlainText() == replaced && replaced != text;
    Timed("undo-replace-all", boxes, [](QTextEdit& box, bool) { Press(box, QKeySequence::Undo); });
    right = right && reader->toPlainText() == text && qt->toPlainText() == text;
    Timed("redo-replace-all", boxes, [](QTextEdit& box, bool) { Press(box, QKeySequence::Redo); });
    right = right && reader->toPlainText() == replaced && qt->toPlainText() == replaced;
  }
  {
    auto [reader, qt] = open();
    Timed("select-all-delete", {reader.get(), qt.get(), qtFirst}, [](QTextEdit& box, bool) {
      Press(box, QKeySequence::SelectAll);
      Press(box, QKeySequence::Delete);
    });
    right = right && reader->document()->isEmpty() && qt->document()->isEmpty();
  }
  QApplication::clipboard()->setText(pasted);
  const int pastedLength = text.size() + pasted.size();
  {
    auto [reader, qt] = open();
    Timed("paste-10mb-at-start", {reader.get(), qt.get(), qtFirst},
          [](QTextEdit& box, bool) { Press(box, QKeySequence::Paste); });
    right = right && reader->document()->characterCount() - 1 == pastedLength &&
            qt->document()->characterCount() - 1 == pastedLength;
  }
  {
    auto [reader, qt] = open();
    Press(*reader, QKeySequence::MoveToEndOfDocument);
    Press(*qt, QKeySequence::MoveToEndOfDocument);
    Timed("paste-10mb-at-end", {reader.get(), qt.get(), qtFirst},
          [](QTextEdit& box, bool) { Press(box, QKeySequence::Paste); });
    right = right && reader->document()->characterCount() - 1 == pastedLength &&
            qt->document()->characterCount() - 1 == pastedLength;
  }
  if (!right) {
    std::fprintf(stderr, "the two boxes' texts differ after an edit\n");
    return 1;
  }
  return 0;
}
