// Edits made, undone and redone a piece at a time, checked against the text box's own edit on
// the same text.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "sessionend.h"
#include "steppededit.h"

namespace {

// The document after the text box's own edit of the same stretch.
QString EditedTheBoxsWay(const QString& text, int from, int to, const QString& replacement) {
  QTextDocument doc;
  doc.setPlainText(text);
  QTextCursor cursor(&doc);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  cursor.insertText(replacement);
  return doc.toRawText();
}

SteppedEditOptions InPiecesOf(qsizetype size) {
  SteppedEditOptions options;
  options.pieceSize = size;
  return options;
}

}  // namespace

TEST(SteppedEdit, ReplacedUndoneAndRedoneAsTheBoxWouldInOneStep) {
  struct Case {
    const char* what;
    QString text;
    int from, to;
    QString replacement;
    qsizetype pieceSize;
  };
  const QString face = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");  // a surrogate pair at 1..2
  const Case cases[] = {
      // Edges of pieces fall inside a surrogate pair and between CR and LF, going in and out.
      {"surrogate pairs on the edges", face.repeated(6), 1, 17, face.repeated(3), 2},
      {"crlf on the edges", QStringLiteral("one\ntwo\nthree\nfour"), 2, 12, QStringLiteral("a\r\nb\r\nc"), 2},
      // What a plain-text copy would change (no-break space, line separator) comes back as it was.
      {"no-break space and line separator", QString::fromUtf8("a\xC2\xA0" "b\xE2\x80\xA8" "c\nd e"), 0, 7,
       QStringLiteral("x"), 3},
      {"pieces of one character", QStringLiteral("x\ny\nz"), 0, 5, QStringLiteral("p\nq"), 1},
      {"a deletion", QStringLiteral("first\nsecond\nthird"), 3, 15, QString(), 4},
      {"an insertion", QStringLiteral("first\nsecond"), 12, 12, QStringLiteral("\nthird\nfourth"), 5},
      {"one piece", QStringLiteral("the cat sat"), 4, 7, QStringLiteral("dog"), 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTextDocument doc;
    doc.setPlainText(c.text);
    // An edit before this one, which an undo further back still reaches.
    QTextCursor(&doc).insertText(QStringLiteral("*"));
    doc.setModified(false);
    const QString before = doc.toRawText();
    const QString after = EditedTheBoxsWay(before, c.from + 1, c.to + 1, c.replacement);

    ASSERT_EQ(ReplaceInPieces(&doc, c.from + 1, c.to + 1, c.replacement, InPiecesOf(c.pieceSize)),
              c.from + 1 + after.size() - before.size() + (c.to - c.from));
    EXPECT_EQ(doc.toRawText(), after);
    EXPECT_TRUE(doc.isModified());
    EXPECT_FALSE(doc.isRedoAvailable());

    EXPECT_GE(UndoWithoutLongLayout(&doc, false).caret, 0);
    EXPECT_EQ(doc.toRawText(), before);
    EXPECT_FALSE(doc.isModified());
    EXPECT_GE(UndoWithoutLongLayout(&doc, true).caret, 0);
    EXPECT_EQ(doc.toRawText(), after);
    EXPECT_EQ(doc.blockCount(), after.count(QChar::ParagraphSeparator) + 1);

    // Two undos: this edit, then the one before it.
    UndoWithoutLongLayout(&doc, false);
    UndoWithoutLongLayout(&doc, false);
    EXPECT_EQ(doc.toRawText(), QString(c.text).replace(u'\n', QChar::ParagraphSeparator));
  }
}

// A document without undo takes the edit all the same.
TEST(SteppedEdit, ADocumentWithoutUndoTakesTheEdit) {
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("one\ntwo\nthree"));
  doc.setUndoRedoEnabled(false);
  ASSERT_EQ(ReplaceInPieces(&doc, 4, 7, QStringLiteral("2\n2"), InPiecesOf(1)), 7);
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("one\n2\n2\nthree"));
  EXPECT_EQ(UndoWithoutLongLayout(&doc, false).caret, -1);
}

// An edit told where the user was (the caret, the top of the view) puts them back there when
// it is undone; its redo, like any other step's undo or redo, leaves the caret behind what changed.
TEST(SteppedEdit, AnUndoPutsTheUserBackWhereTheEditFoundThem) {
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("one cat\ntwo cats\nthree"));
  const QString before = doc.toRawText();
  SteppedEditOptions options;
  options.before = {4, 2};
  options.pieceSize = 3;
  ASSERT_EQ(ReplaceInPieces(&doc, 4, 15, QStringLiteral("dog\ntwo dog"), std::move(options)), 15);
  ASSERT_EQ(doc.toPlainText(), QStringLiteral("one dog\ntwo dogs\nthree"));

  const EditPlace undone = UndoWithoutLongLayout(&doc, false);
  EXPECT_EQ(doc.toRawText(), before);
  EXPECT_EQ(undone.caret, 4);
  EXPECT_EQ(undone.topInView, 2);

  const EditPlace redone = UndoWithoutLongLayout(&doc, true);
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("one dog\ntwo dogs\nthree"));
  EXPECT_EQ(redone.caret, 15);
  EXPECT_EQ(redone.topInView, -1);

  // A step of the box's own: behind what it changed.
  QTextCursor(&doc).insertText(QStringLiteral("xy"));
  const EditPlace own = UndoWithoutLongLayout(&doc, false);
  EXPECT_EQ(own.caret, 0);
  EXPECT_EQ(own.topInView, -1);
}

namespace {
// Raises SIGTERM when the paragraph that holds it goes.
struct Tripwire : QTextBlockUserData {
  ~Tripwire() override { std::raise(SIGTERM); }
};
}  // namespace

// A logout or kill while a large step is undone stops it between pieces: the rest of the old text
// is not put back (the program ends without saving it). Run apart, since the signal ends the
// whole test program's session.
TEST(SteppedEditDeathTest, ASessionEndStopsTheUndoBetweenPieces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        QTextDocument doc;
        const QString original = QStringLiteral("an old line\n").repeated(1000);
        doc.setPlainText(original);
        const QString replacement = QStringLiteral("a new line\n").repeated(1000);
        if (ReplaceInPieces(&doc, 0, doc.characterCount() - 1, replacement, InPiecesOf(100)) < 0) std::exit(2);
        // The undo takes the new text out a piece at a time, this paragraph (of the last piece
        // put in) among the first.
        doc.findBlock(doc.characterCount() - 50).setUserData(new Tripwire);
        UndoWithoutLongLayout(&doc, false);
        const QString left = doc.toPlainText();
        std::exit(plat::ui::SessionEnding() && left != original && left.contains(QStringLiteral("a new line"))
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
