/*
 * Tests the long-run wrap rule. A QTextEdit whose text has a run of more than 1000 characters
 * without a blank or line break switches to wrapping anywhere. Only replacing the whole text with
 * one that has no such run brings word-boundary wrapping back. A CReaderRichEdit and a plain
 * QTextEdit prepared with WrapLongRunsAnywhere go through the same script of edits.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>
#include <QTextEdit>

#include "longruns.h"
#include "readerrichedit.h"

namespace {

constexpr auto kWords = QTextOption::WrapAtWordBoundaryOrAnywhere;
constexpr auto kAnywhere = QTextOption::WrapAnywhere;

// However a run without blanks comes into a box, the box wraps anywhere before laying it out;
// only a whole new text without one brings word boundaries back.
TEST(LongRuns, EveryRoadIntoTheBoxWrapsALongRunAnywhere) {
  const QString words = QStringLiteral("word ").repeated(400);
  const QString run(5000, u'7');
  const struct {
    const char* what;
    std::function<void(QTextEdit&)> act;
    QTextOption::WrapMode wrap;
  } steps[] = {
      {"a whole text of words", [&](QTextEdit& e) { e.setPlainText(words); }, kWords},
      {"a run of a thousand typed in the middle", [](QTextEdit& e) {
         QTextCursor c(e.document());
         // Position 50 lies inside the repeated words, and the blanks around the inserted x's make
         // them a run of exactly 1000, one short of long.
         c.setPosition(50);
         c.insertText(u' ' + QString(1000, u'x') + u' ');
       }, kWords},
      {"one more letter makes that run long", [](QTextEdit& e) {
         QTextCursor c(e.document());
         // Position 51 is just past the leading blank, inside the run, so it grows to 1001
         // characters.
         c.setPosition(51);
         c.insertText(QStringLiteral("x"));
       }, kAnywhere},
      {"a whole text of words again", [&](QTextEdit& e) { e.setPlainText(words); }, kWords},
      {"a pasted run", [&](QTextEdit& e) {
         QApplication::clipboard()->setText(run);
         e.moveCursor(QTextCursor::End);
         e.paste();
       }, kAnywhere},
      {"the paste undone stays as it is until a whole new text", [](QTextEdit& e) { e.undo(); }, kAnywhere},
      {"a whole text of a run", [&](QTextEdit& e) { e.setPlainText(run); }, kAnywhere},
      {"a whole text of words after it", [&](QTextEdit& e) { e.setPlainText(words); }, kWords},
      {"cleared", [](QTextEdit& e) { e.clear(); }, kWords},
  };
  CReaderRichEdit reading;
  QTextEdit plain;
  WrapLongRunsAnywhere(&plain);
  for (QTextEdit* box : {static_cast<QTextEdit*>(&reading), &plain}) {
    // Made editable so that typing, paste and undo reach the document.
    box->setReadOnly(false);
    box->resize(400, 300);
    for (const auto& s : steps) {
      SCOPED_TRACE(s.what);
      s.act(*box);
      EXPECT_EQ(box->wordWrapMode(), s.wrap);
    }
  }
}

TEST(LongRuns, ARunIsLongPastAThousandCharacters) {
  EXPECT_FALSE(HasLongRun(QString()));
  EXPECT_FALSE(HasLongRun(QString(1000, u'x')));
  EXPECT_TRUE(HasLongRun(QString(1001, u'x')));
  // A line break splits the 1200 characters into two runs of 600, neither of them long.
  EXPECT_FALSE(HasLongRun(QString(600, u'x') + u'\n' + QString(600, u'x')));
  // Length is counted in QString characters, so 1001 copies of one CJK character count as a long
  // run even after blanks earlier in the text.
  EXPECT_TRUE(HasLongRun(QStringLiteral("a b ") + QString(1001, u'\u4e00')));
}

}  // namespace
