// Find, Find Next and Replace over a small editor, with the finishing messages answered by the
// scripted message boxes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>

#include "findreplace.h"
#include "findreplacedialog.h"
#include "messagebox.h"
#include "sessionend.h"
#include "steppededit.h"
#include "testenv.h"

namespace {

using plat::ui::ScriptedMessageBoxes;

const char kSearched[] = "Parlanto has finished searching the document.";
const char kReplaced[] = "Parlanto has finished replacing the document.";

enum Action { FindNext, Replace, ReplaceAll };

struct Case {
  const char* text;
  int selStart, selEnd;
  Action action;
  const char* find;
  const char* replace;
  unsigned options;
  const char* expectText;
  int expectStart, expectEnd;
  const char* expectMessage;  // null: none
};

void Select(QTextEdit& editor, int start, int end) {
  QTextCursor c = editor.textCursor();
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  editor.setTextCursor(c);
}

std::string Describe(const Case& c) {
  return std::string("text \"") + c.text + "\" selection " + std::to_string(c.selStart) + ".." +
         std::to_string(c.selEnd) + " find \"" + c.find + "\" options " + std::to_string(c.options) + " action " +
         std::to_string(c.action);
}

TEST(FindReplace, Table) {
  constexpr unsigned D = FR_DOWN, C = FR_MATCHCASE, W = FR_WHOLEWORD;
  const Case cases[] = {
      // Down: the search starts one character after the selection's start, so a selected match
      // moves on, and so does a match right at an empty caret.
      {"one two one two", 0, 0, FindNext, "two", "", D, "one two one two", 4, 7, nullptr},
      {"one two one two", 4, 7, FindNext, "two", "", D, "one two one two", 12, 15, nullptr},
      {"two one two", 0, 0, FindNext, "two", "", D, "two one two", 8, 11, nullptr},
      {"one two one two", 12, 15, FindNext, "two", "", D, "one two one two", 12, 15, kSearched},
      {"", 0, 0, FindNext, "two", "", D, "", 0, 0, kSearched},
      // Up: the nearest match that begins before the selection.
      {"one two one two", 15, 15, FindNext, "one", "", 0, "one two one two", 8, 11, nullptr},
      {"one two one two", 8, 11, FindNext, "one", "", 0, "one two one two", 0, 3, nullptr},
      {"one two one two", 0, 3, FindNext, "one", "", 0, "one two one two", 0, 3, kSearched},
      // Across lines.
      {"first\nsecond two\nthird", 0, 0, FindNext, "two", "", D, "first\nsecond two\nthird", 13, 16, nullptr},
      // Match case and whole word.
      {"xx Two two", 0, 0, FindNext, "two", "", D, "xx Two two", 3, 6, nullptr},
      {"xx Two two", 0, 0, FindNext, "two", "", D | C, "xx Two two", 7, 10, nullptr},
      {"another other", 0, 0, FindNext, "other", "", D, "another other", 2, 7, nullptr},
      {"another other", 0, 0, FindNext, "other", "", D | W, "another other", 8, 13, nullptr},
      {"others", 0, 0, FindNext, "other", "", D | W, "others", 0, 0, kSearched},

      // Replace: a selected match is replaced and the next one selected.
      {"cat cat", 0, 3, Replace, "cat", "dog", D, "dog cat", 4, 7, nullptr},
      // A selection that is no match: nothing replaced, the next match selected.
      {"cat cat", 1, 2, Replace, "cat", "dog", D, "cat cat", 4, 7, nullptr},
      // The selection is compared without regard to case unless match case is on.
      {"Cat cat", 0, 3, Replace, "cat", "dog", D, "dog cat", 4, 7, nullptr},
      {"Cat cat", 0, 3, Replace, "cat", "dog", D | C, "Cat cat", 4, 7, nullptr},
      // The last match replaced: the message, the caret behind the replacement.
      {"cat", 0, 3, Replace, "cat", "dog", D, "dog", 3, 3, kReplaced},
      // After a replacement the search goes on where it ends, so a match right behind it is
      // not passed over; searching up, before it, so the replacement is not found again.
      {"aaaa", 0, 1, Replace, "a", "b", D, "baaa", 1, 2, nullptr},
      {"aaaa aaa", 0, 2, Replace, "aa", "b", D, "baa aaa", 1, 3, nullptr},
      {"a a", 2, 3, Replace, "a", "aa", 0, "a aa", 0, 1, nullptr},
      // Find Next from a match starts one character after its start: overlapping matches.
      {"aaaa", 0, 2, FindNext, "aa", "", D, "aaaa", 1, 3, nullptr},
      {"aaaa", 1, 3, FindNext, "aa", "", D, "aaaa", 2, 4, nullptr},

      // Replace All: every match from the selection's start to the end, then the message.
      {"aaaa", 0, 0, ReplaceAll, "a", "b", D, "bbbb", 4, 4, kReplaced},
      {"a a", 0, 0, ReplaceAll, "a", "aa", D, "aa aa", 5, 5, kReplaced},
      {"abab", 0, 0, ReplaceAll, "ab", "abab", D, "abababab", 8, 8, kReplaced},
      {"cat cat cat", 4, 7, ReplaceAll, "cat", "dog", D, "cat dog dog", 11, 11, kReplaced},
      {"cat cat cat", 5, 5, ReplaceAll, "cat", "dog", D, "cat cat dog", 11, 11, kReplaced},
      {"cat concat cat", 0, 0, ReplaceAll, "cat", "dog", D | W, "dog concat dog", 14, 14, kReplaced},
      {"Cat cat CAT", 0, 0, ReplaceAll, "cat", "dog", D | C, "Cat dog CAT", 7, 7, kReplaced},
      {"Cat cat CAT", 0, 0, ReplaceAll, "cat", "dog", D, "dog dog dog", 11, 11, kReplaced},
      {"a-b-c", 0, 0, ReplaceAll, "-", "", D, "abc", 2, 2, kReplaced},
      {"one\ntwo one", 0, 0, ReplaceAll, "one", "1", D, "1\ntwo 1", 7, 7, kReplaced},
      {"abc", 1, 2, ReplaceAll, "x", "y", D, "abc", 1, 2, kReplaced},
  };
  for (const Case& c : cases) {
    QWidget window;
    QTextEdit editor(&window);
    editor.setPlainText(QString::fromUtf8(c.text));
    Select(editor, c.selStart, c.selEnd);
    CFindReplace find(&editor, &window);
    ScriptedMessageBoxes boxes;
    const unsigned action = c.action == FindNext ? FR_FINDNEXT : c.action == Replace ? FR_REPLACE : FR_REPLACEALL;
    find.OnFindReplace(action | c.options, QString::fromUtf8(c.find), QString::fromUtf8(c.replace));

    EXPECT_EQ(editor.toPlainText(), QString::fromUtf8(c.expectText)) << Describe(c);
    EXPECT_EQ(editor.textCursor().selectionStart(), c.expectStart) << Describe(c);
    EXPECT_EQ(editor.textCursor().selectionEnd(), c.expectEnd) << Describe(c);
    if (c.expectMessage) {
      ASSERT_EQ(boxes.calls.size(), 1u) << Describe(c);
      EXPECT_EQ(boxes.calls[0].text, QString::fromUtf8(c.expectMessage));
      EXPECT_EQ(boxes.calls[0].caption, "Parlanto");
      EXPECT_EQ(boxes.calls[0].type, unsigned(MB_ICONINFORMATION));
      EXPECT_EQ(boxes.calls[0].owner, &window);
    } else {
      EXPECT_TRUE(boxes.calls.empty()) << Describe(c);
    }
  }
}

// Replace All is one step of the editor's undo, and so is a single Replace whatever the case
// option.
TEST(FindReplace, ReplacementsAreUndone) {
  QWidget window;
  QTextEdit editor(&window);
  editor.setPlainText("cat cat cat");
  editor.document()->clearUndoRedoStacks();
  CFindReplace find(&editor, &window);
  ScriptedMessageBoxes boxes;

  find.OnFindReplace(FR_REPLACEALL | FR_DOWN, "cat", "dog");
  ASSERT_EQ(editor.toPlainText(), "dog dog dog");
  UndoWithoutLongLayout(editor.document(), false);
  EXPECT_EQ(editor.toPlainText(), "cat cat cat");
  EXPECT_FALSE(editor.document()->isUndoAvailable());

  Select(editor, 0, 3);
  find.OnFindReplace(FR_REPLACE | FR_DOWN, "cat", "dog");
  ASSERT_EQ(editor.toPlainText(), "dog cat cat");
  editor.undo();
  EXPECT_EQ(editor.toPlainText(), "cat cat cat");
}

// The dialog: what it starts with, one at a time, and the texts and options kept for Find Next
// after it has closed.
TEST(FindReplace, DialogStartsFromTheSelectionAndLeavesItsTextsForFindNext) {
  QWidget window;
  QTextEdit editor(&window);
  editor.setPlainText("Alpha beta alpha BETA");
  Select(editor, 6, 10);
  CFindReplace find(&editor, &window);

  find.OnFind();
  CFindReplaceDialog* dialog = find.Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsFindOnly());
  EXPECT_EQ(dialog->FindText(), "beta");
  EXPECT_EQ(dialog->Options(), unsigned(FR_DOWN));

  // Find or Replace while it is open changes nothing.
  find.OnReplace();
  find.OnFind();
  EXPECT_EQ(find.Dialog(), dialog);
  EXPECT_TRUE(dialog->IsFindOnly());

  // Searching up with match case through the dialog's own controls.
  dialog->FindEdit()->setText("alpha");
  dialog->MatchCaseBox()->setChecked(true);
  dialog->UpButton()->setChecked(true);
  Select(editor, 21, 21);
  dialog->FindNextButton()->click();
  EXPECT_EQ(editor.textCursor().selectionStart(), 11);

  dialog->reject();
  EXPECT_EQ(find.Dialog(), nullptr);
  ASSERT_TRUE(testenv::SpinUntil([&] { return window.findChildren<CFindReplaceDialog*>().isEmpty(); }));

  // F3 after the dialog closed: the same text, case and direction.
  {
    ScriptedMessageBoxes boxes;
    find.OnFindNext();
    EXPECT_EQ(editor.textCursor().selectionStart(), 11);
    ASSERT_EQ(boxes.calls.size(), 1u);  // "Alpha" does not match with the case on
    EXPECT_EQ(boxes.calls[0].text, kSearched);
  }

  // The next dialog: the last text when nothing is selected, or a selection over more than one
  // line, the direction down again.
  editor.setPlainText("Alpha beta\nalpha BETA");
  Select(editor, 6, 16);
  find.OnFind();
  ASSERT_NE(find.Dialog(), nullptr);
  EXPECT_EQ(find.Dialog()->FindText(), "alpha");
  find.Dialog()->close();
  ASSERT_EQ(find.Dialog(), nullptr);
  editor.setPlainText("Alpha beta alpha BETA");
  Select(editor, 0, 0);
  find.OnReplace();
  ASSERT_NE(find.Dialog(), nullptr);
  EXPECT_FALSE(find.Dialog()->IsFindOnly());
  EXPECT_EQ(find.Dialog()->FindText(), "alpha");
  EXPECT_EQ(find.Dialog()->Options(), unsigned(FR_DOWN));
  // Tab from the text to find goes to the replacement.
  EXPECT_EQ(find.Dialog()->FindEdit()->nextInFocusChain(), find.Dialog()->ReplaceEdit());
  find.Dialog()->ReplaceEdit()->setText("gamma");
  {
    ScriptedMessageBoxes boxes;
    find.Dialog()->ReplaceAllButton()->click();
    EXPECT_EQ(editor.toPlainText(), "gamma beta gamma BETA");
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, kReplaced);
  }
  EXPECT_EQ(find.ReplaceText(), "gamma");
  find.Dialog()->close();
  EXPECT_EQ(find.Dialog(), nullptr);
}

// Replace pressed until the finishing message leaves what Replace All makes of the same text:
// every match, left to right, none skipped and no replacement replaced again.
TEST(FindReplace, ReplacePressedToTheEndDoesWhatReplaceAllDoes) {
  const struct {
    const char* text;
    const char* find;
    const char* replace;
    const char* expect;
  } rows[] = {
      {"aaaa aaa", "aa", "b", "bb ba"},
      {"aaaa", "a", "b", "bbbb"},
      {"a a", "a", "aa", "aa aa"},
      {"abab abab", "ab", "ba", "baba baba"},
      {"cat cat", "cat", "", " "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    QString all;
    {
      QWidget window;
      QTextEdit editor(&window);
      editor.setPlainText(QString::fromUtf8(r.text));
      Select(editor, 0, 0);
      CFindReplace find(&editor, &window);
      ScriptedMessageBoxes boxes;
      find.OnFindReplace(FR_REPLACEALL | FR_DOWN, QString::fromUtf8(r.find), QString::fromUtf8(r.replace));
      all = editor.toPlainText();
    }
    EXPECT_EQ(all.toStdString(), r.expect);
    QWidget window;
    QTextEdit editor(&window);
    editor.setPlainText(QString::fromUtf8(r.text));
    Select(editor, 0, 0);
    CFindReplace find(&editor, &window);
    find.OnReplace();
    ASSERT_NE(find.Dialog(), nullptr);
    find.Dialog()->FindEdit()->setText(QString::fromUtf8(r.find));
    find.Dialog()->ReplaceEdit()->setText(QString::fromUtf8(r.replace));
    ScriptedMessageBoxes boxes;
    // One press selects the first match, then one per match; a few more than enough.
    const int bound = 2 * int(QString::fromUtf8(r.text).size()) + 2;
    int presses = 0;
    while (boxes.calls.empty() && presses < bound) {
      find.Dialog()->ReplaceButton()->click();
      ++presses;
    }
    ASSERT_EQ(boxes.calls.size(), 1u) << "no finishing message after " << presses << " presses";
    EXPECT_EQ(boxes.calls[0].text, kReplaced);
    EXPECT_EQ(editor.toPlainText().toStdString(), all.toStdString());
    find.Dialog()->close();
  }
}

// A new dialog's first search takes the match at the caret; the next ones move past what they
// found, and after the last the finishing message.
TEST(FindReplace, FirstSearchOfANewDialogStartsAtTheCaret) {
  struct Row {
    const char* text;
    bool replace;
    std::vector<std::pair<int, int>> found;  // one per click, then the message
  };
  const Row rows[] = {
      {"word", false, {{0, 4}}},
      {"word and word", false, {{0, 4}, {9, 13}}},
      {"a word", false, {{2, 6}}},
      {"word", true, {{0, 4}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    QWidget window;
    QTextEdit editor(&window);
    editor.setPlainText(QString::fromUtf8(r.text));
    Select(editor, 0, 0);
    CFindReplace find(&editor, &window);
    r.replace ? find.OnReplace() : find.OnFind();
    ASSERT_NE(find.Dialog(), nullptr);
    find.Dialog()->FindEdit()->setText("word");
    ScriptedMessageBoxes boxes;
    for (const auto& [start, end] : r.found) {
      find.Dialog()->FindNextButton()->click();
      EXPECT_EQ(editor.textCursor().selectionStart(), start);
      EXPECT_EQ(editor.textCursor().selectionEnd(), end);
      EXPECT_TRUE(boxes.calls.empty());
    }
    find.Dialog()->FindNextButton()->click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, kSearched);
    find.Dialog()->close();
  }
}

// Find Next before anything was ever looked for opens the Find dialog instead of searching for
// nothing; a dialog with no text to find offers no search.
TEST(FindReplace, FindNextWithNothingToFindOpensTheDialog) {
  QWidget window;
  QTextEdit editor(&window);
  editor.setPlainText("text");
  CFindReplace find(&editor, &window);
  ScriptedMessageBoxes boxes;
  find.OnFindNext();
  ASSERT_NE(find.Dialog(), nullptr);
  EXPECT_TRUE(find.Dialog()->IsFindOnly());
  EXPECT_FALSE(find.Dialog()->FindNextButton()->isEnabled());
  find.Dialog()->FindEdit()->setText("x");
  EXPECT_TRUE(find.Dialog()->FindNextButton()->isEnabled());
  EXPECT_TRUE(boxes.calls.empty());
}

// While the document is being read, the open dialog's buttons are greyed and a request that
// still arrives changes nothing.
TEST(FindReplace, NothingIsSearchedWhileReading) {
  QWidget window;
  QTextEdit editor(&window);
  editor.setPlainText("cat cat");
  CFindReplace find(&editor, &window);
  find.OnReplace();
  find.Dialog()->FindEdit()->setText("cat");
  find.SetSearchEnabled(false);
  EXPECT_FALSE(find.Dialog()->ReplaceAllButton()->isEnabled());
  find.OnFindReplace(FR_REPLACEALL | FR_DOWN, "cat", "dog");
  find.OnFindNext();
  EXPECT_EQ(editor.toPlainText(), "cat cat");
  find.SetSearchEnabled(true);
  EXPECT_TRUE(find.Dialog()->ReplaceAllButton()->isEnabled());
}

}  // namespace

// The finishing message hands the keyboard back to the window the search came from: the Find
// dialog, whose next Enter searches again, not the main window its closing box activates.
TEST(FindReplace, FinishingMessageGivesTheKeyboardBackToTheDialog) {
  QWidget window;
  QTextEdit editor(&window);
  editor.setPlainText("one two");
  window.show();
  CFindReplace find(&editor, &window);
  find.OnFind();
  CFindReplaceDialog* dialog = find.Dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testenv::SpinUntil([&] { return QApplication::activeWindow() == dialog; }));
  dialog->FindEdit()->setText("three");
  int shown = 0;
  plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall&) {
    ++shown;
    // What the closing box does: its owner becomes the active window.
    window.activateWindow();
    testenv::SpinUntil([&] { return QApplication::activeWindow() == &window; });
    return IDOK;
  });
  dialog->FindNextButton()->click();
  plat::ui::SetMessageBoxHook({});
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(testenv::SpinUntil([&] { return QApplication::activeWindow() == dialog; }));
  dialog->close();
}

// A logout or kill during Replace All: the program ends without saving the text, so the search
// stops at once and no "finished" box waits for an answer nobody can give. Run apart, since the
// signal ends the whole test program's session.
TEST(FindReplaceDeathTest, ASessionEndStopsReplaceAllWithoutItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        QWidget window;
        QTextEdit editor(&window);
        const QString text = QStringLiteral("cat ").repeated(1000);
        editor.setPlainText(text);
        CFindReplace find(&editor, &window);
        ScriptedMessageBoxes boxes;
        std::raise(SIGTERM);
        find.OnFindReplace(FR_REPLACEALL | FR_DOWN, "cat", "dog");
        std::exit(editor.toPlainText() == text && boxes.calls.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A logout or kill that comes as Replace All's replacements go in ends it without laying the text
// out: on a large document that takes seconds in one go, during which the signal would wait.
// Neither the rest of the edit nor placing the caret lays out the lines below the window.
TEST(FindReplaceDeathTest, ASessionEndAsReplaceAllEndsLaysNothingOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        QWidget window;
        window.resize(400, 300);
        QTextEdit editor(&window);
        editor.resize(400, 300);
        window.show();
        editor.setPlainText(QStringLiteral("a cat and a line\n").repeated(20000));
        QTextDocument* doc = editor.document();
        if (doc->pageSize().width() <= 0) std::exit(3);  // a box that lays nothing out shows nothing
        CFindReplace find(&editor, &window);
        ScriptedMessageBoxes boxes;
        // The document tells of each piece of the replacements before it lays it out: the
        // signal comes with the first.
        QObject::connect(doc, &QTextDocument::contentsChange, [](int, int, int added) {
          if (added > 0) std::raise(SIGTERM);
        });
        find.OnFindReplace(FR_REPLACEALL | FR_DOWN, "cat", "dog");
        const QTextBlock last = doc->findBlock(doc->characterCount() - 10);
        const bool laidOut = last.layout() && last.layout()->lineCount() > 0;
        std::exit(plat::ui::SessionEnding() && !laidOut && editor.textCursor().position() == 0 && boxes.calls.empty()
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {
// Raises SIGTERM when the paragraph that holds it goes.
struct Tripwire : QTextBlockUserData {
  ~Tripwire() override { std::raise(SIGTERM); }
};
}  // namespace

// A logout or kill while a large Replace All is undone stops the undo between pieces: the old
// text is not put back whole in one call that the signal would wait for (the program ends without
// saving the text). Run apart, since the signal ends the whole test program's session.
TEST(FindReplaceDeathTest, ASessionEndStopsTheUndoOfReplaceAllBetweenPieces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        QWidget window;
        QTextEdit editor(&window);
        // More than one piece of text.
        const QString text = QStringLiteral("a cat and a line\n").repeated(80000);
        editor.setPlainText(text);
        CFindReplace find(&editor, &window);
        ScriptedMessageBoxes boxes;
        find.OnFindReplace(FR_REPLACEALL | FR_DOWN, "cat", "dog");
        if (!editor.toPlainText().startsWith(QStringLiteral("a dog and a line\n"))) std::exit(2);
        // A paragraph of the first piece the undo takes out, the last that went in.
        editor.document()->findBlock(editor.document()->characterCount() - 1000).setUserData(new Tripwire);
        UndoWithoutLongLayout(editor.document(), false);
        const QString left = editor.toPlainText();
        std::exit(plat::ui::SessionEnding() && left != text && left.contains(QStringLiteral("dog")) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
