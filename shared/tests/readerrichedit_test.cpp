/*
 * Tests for CReaderRichEdit, driven through its own calls and through Qt events sent to the box or
 * its viewport. FakeOwner records every notification the box sends its owner, so a test can count
 * them or read the last state given for each command. The ReadingState guard sets the global
 * IsReading and AutoScroll flags for one scope and clears them when it ends. SizeFor400 fixes the
 * viewport at 400 pixels high, which makes the scroll arithmetic below exact: a line height of 20
 * gives 20 lines a page.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <map>
#include <vector>

#include "editorowner.h"
#include "readerrichedit.h"
#include "readingstate.h"

namespace {

// Stands in for the box's owner. It counts double and right clicks, keeps every command id in
// order, and keeps only the last enable state and places mask for each command id.
class FakeOwner : public CEditorOwner {
 public:
  void OnEditorDblClk() override { ++dblClicks; }
  void OnEditorRClick() override { ++rClicks; }
  void OnCommand(int id) override { commands.push_back(id); }
  // enableCalls counts every call, not only changes, so a test can assert that a quiet setter sent
  // no state at all.
  void EnableCommand(int id, bool enable, int places) override {
    enabled[id] = enable;
    placesOf[id] = places;
    ++enableCalls;
  }
  QString WindowTitle() const override { return title; }
  void SetWindowTitle(const QString& t) override { title = t; }
  int dblClicks = 0, rClicks = 0, enableCalls = 0;
  std::vector<int> commands;
  std::map<int, bool> enabled;
  std::map<int, int> placesOf;
  QString title;
};

// Reading state is global: every test starts and ends idle.
struct ReadingState {
  // The destructor resets both flags, so even a test that stops early leaves the next one idle.
  ReadingState(bool reading, bool autoScroll) {
    IsReading = reading;
    AutoScroll = autoScroll;
  }
  ~ReadingState() { IsReading = AutoScroll = false; }
};

// Each line ends in a newline, so the document gets one more block than count: an empty last line.
// For example, Lines(100) gives 101 lines.
QString Lines(int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QStringLiteral("line %1\n").arg(i);
  return text;
}

// A box whose text area is exactly 400 pixels high.
void SizeFor400(CReaderRichEdit& box) {
  // The box is shown first so the viewport has real geometry. The second resize adds whatever the
  // frame and margins take from the height. If the first resize leaves a 396 pixel viewport, the
  // box becomes 404 high and the viewport 400.
  box.show();
  box.resize(400, 400);
  box.resize(400, 400 + (400 - box.viewport()->height()));
  ASSERT_EQ(box.viewport()->height(), 400);
}

}  // namespace

// SetTextQuiet and SetSelQuiet change the box without a single EnableCommand. A selection made
// through setTextCursor does send command states. In the quiet text, positions 4 to 7 select
// "not".
TEST(ReaderRichEdit, QuietSettersDoNotNotifyButThePlatformsCallDoes) {
  FakeOwner owner;
  CReaderRichEdit box;
  box.SetOwner(&owner);
  box.SetTextQuiet("Ask not what your country can do for you");
  box.SetSelQuiet(4, 7);
  EXPECT_EQ(owner.enableCalls, 0);
  EXPECT_EQ(box.textCursor().selectedText(), "not");

  // This selects "Ask" (0 to 3) through the platform's call, which should enable cut, copy and
  // delete.
  QTextCursor c = box.textCursor();
  c.setPosition(0);
  c.setPosition(3, QTextCursor::KeepAnchor);
  box.setTextCursor(c);
  EXPECT_GT(owner.enableCalls, 0);
  EXPECT_TRUE(owner.enabled[ID_CMD_CUT]);
  EXPECT_TRUE(owner.enabled[ID_CMD_COPY]);
  EXPECT_TRUE(owner.enabled[ID_CMD_DELETE]);
  // Each command comes with its own places mask: cut goes to the main menu, popup and toolbar,
  // while undo goes only to the main menu and toolbar.
  EXPECT_EQ(owner.placesOf[ID_CMD_CUT],
            CEditorOwner::MainMenu | CEditorOwner::PopupMenu | CEditorOwner::Toolbar);
  EXPECT_EQ(owner.placesOf[ID_CMD_UNDO], CEditorOwner::MainMenu | CEditorOwner::Toolbar);
  // Collapsing the selection to a caret at 5 turns cut off again.
  c.setPosition(5);
  box.setTextCursor(c);
  EXPECT_FALSE(owner.enabled[ID_CMD_CUT]);

  // Without an owner nothing is sent anywhere.
  CReaderRichEdit lonely;
  lonely.SetTextQuiet("text");
  lonely.setTextCursor(lonely.textCursor());
  SUCCEED();
}

// While reading, a quiet selection that starts at the caret end (4) keeps the caret there:
// position 4, anchor 7. A selection elsewhere (8 to 13) ends with the position at its far end.
TEST(ReaderRichEdit, WhileReadingASelectionFromTheCaretKeepsTheCaretAtItsStart) {
  CReaderRichEdit box;
  box.SetTextQuiet("one two three");
  QTextCursor c = box.textCursor();
  c.setPosition(4);
  box.setTextCursor(c);  // caret end 4
  ASSERT_EQ(box.CaretEnd(), 4);
  ReadingState reading(true, false);
  box.SetSelQuiet(4, 7);
  EXPECT_EQ(box.textCursor().position(), 4);
  EXPECT_EQ(box.textCursor().anchor(), 7);
  box.SetSelQuiet(8, 13);
  EXPECT_EQ(box.textCursor().position(), 13);
}

// Runs once with the document unmodified and once modified. Character formats, the default format
// and the background colour must leave the modified flag, the undo step count and the text exactly
// as they were.
TEST(ReaderRichEdit, ColouringKeepsTheModifiedFlagAndTheUndoHistory) {
  for (const bool modified : {false, true}) {
    SCOPED_TRACE(modified);
    CReaderRichEdit box;
    // Preview mode is on only so that insertPlainText builds real undo history; it is switched off
    // again before colouring.
    box.SetPreviewMode(true);  // preview boxes are edited by hand
    box.insertPlainText("typed by the user");
    box.document()->setModified(modified);
    const int undoSteps = box.document()->availableUndoSteps();
    ASSERT_GT(undoSteps, 0);

    box.SetPreviewMode(false);
    box.SetSelQuiet(0, 5);
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    EXPECT_TRUE(box.SetSelectionCharFormat(red));
    QTextCharFormat font;
    font.setFontPointSize(20);
    font.setForeground(QColor(Qt::blue));
    EXPECT_TRUE(box.SetDefaultCharFormat(font));
    box.SetBackgroundColor(false, plat::ui::Rgb(255, 255, 0));

    EXPECT_EQ(box.document()->isModified(), modified);
    EXPECT_EQ(box.document()->availableUndoSteps(), undoSteps);
    EXPECT_EQ(box.toPlainText(), "typed by the user");
    // Position 2 lies inside the coloured range 0 to 5. Position 6 lies outside it and carries no
    // foreground property at all, not even a default one.
    EXPECT_EQ(box.CharFormatAt(2).foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(box.CharFormatAt(6).hasProperty(QTextFormat::ForegroundBrush));
    // The default format's foreground becomes the palette's Text colour. SetBackgroundColor called
    // with true returns the yellow set above.
    EXPECT_EQ(box.palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(box.SetBackgroundColor(true, 0), plat::ui::Rgb(255, 255, 0));
  }
}

// A second format merges into the first: position 6 (inside 5 to 12) keeps grey and gains bold,
// while 13 stays not bold.
TEST(ReaderRichEdit, FormatsMergeAndFollowEdits) {
  CReaderRichEdit box;
  box.SetTextQuiet("read reading unread");
  QTextCharFormat grey, bold;
  grey.setForeground(QColor(Qt::gray));
  bold.setFontWeight(QFont::Bold);
  box.SetSelQuiet(0, 19);
  box.SetSelectionCharFormat(grey);
  box.SetSelQuiet(5, 12);
  box.SetSelectionCharFormat(bold);
  EXPECT_EQ(box.CharFormatAt(6).foreground().color(), QColor(Qt::gray));  // merged, not replaced
  EXPECT_EQ(box.CharFormatAt(6).fontWeight(), QFont::Bold);
  EXPECT_NE(box.CharFormatAt(13).fontWeight(), QFont::Bold);

  QTextCursor c(box.document());
  // Three characters go in at 0, so the old bold position 6 is now 9 and position 0 holds
  // unformatted text. SetTextQuiet then drops every span.
  c.insertText(">> ");  // an edit before the spans moves them along
  EXPECT_FALSE(box.CharFormatAt(0).hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_EQ(box.CharFormatAt(9).fontWeight(), QFont::Bold);
  box.SetTextQuiet("new text");
  EXPECT_FALSE(box.CharFormatAt(1).hasProperty(QTextFormat::ForegroundBrush));
}

// Words end their lines at word boundaries; a run without a blank longer than a line wraps
// anywhere (a boundary is nowhere to be found in it, and looking for one costs time by the square
// of its length), and the next text of words is wrapped at boundaries again.
TEST(ReaderRichEdit, ALongRunWithoutBlanksWrapsAnywhere) {
  // The 400 pixel width makes every case wrap. The wrap mode is chosen again for each text: the
  // third case goes back to word boundaries even though it ends in a 900 letter run. Each case
  // must keep its text unchanged and lay its first block out on more than one line.
  CReaderRichEdit box;
  SizeFor400(box);
  const struct {
    const char* what;
    QString text;
    QTextOption::WrapMode wrap;
  } cases[] = {
      {"words", QStringLiteral("word ").repeated(400), QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"a run of 20,000 letters", QString(20000, u'x'), QTextOption::WrapAnywhere},
      {"words after the run", QStringLiteral("a few words ") + QString(900, u'y'), QTextOption::WrapAtWordBoundaryOrAnywhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box.SetTextQuiet(c.text);
    EXPECT_EQ(box.wordWrapMode(), c.wrap);
    EXPECT_EQ(box.toPlainText(), c.text);
    EXPECT_GT(box.document()->begin().layout()->lineCount(), 1);
  }
}

// Painted colours show on screen, also those of a stretch far down that a scroll brings into view.
TEST(ReaderRichEdit, PaintedColoursShowWhereverTheViewGoes) {
  // 300 lines at 20 pixels, with 20 lines visible: red goes on block 1 and blue on block 250. Only
  // red shows before the scroll, and only blue after ScrollToLine(245).
  CReaderRichEdit box;
  SizeFor400(box);
  box.SetLineHeight(20);
  box.SetTextQuiet(Lines(300));
  // Pixels clearly of one primary colour (anti-aliased edges blend it with the background).
  auto count = [&](QRgb colour) {
    const QImage shot = box.viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        const int channels[] = {qRed(p), qGreen(p), qBlue(p)};
        const int wanted[] = {qRed(colour), qGreen(colour), qBlue(colour)};
        bool match = true;
        for (int c = 0; c < 3; ++c) match = match && (wanted[c] ? channels[c] > 150 : channels[c] < 100);
        if (match) ++n;
      }
    }
    return n;
  };
  QTextCharFormat red, blue;
  red.setForeground(QColor(255, 0, 0));
  blue.setForeground(QColor(0, 0, 255));
  const QTextDocument* doc = box.document();
  box.SetRangeCharFormat(doc->findBlockByNumber(1).position(), doc->findBlockByNumber(2).position(), red);
  const int far = doc->findBlockByNumber(250).position();
  box.SetRangeCharFormat(far, far + 8, blue);
  EXPECT_GT(count(qRgb(255, 0, 0)), 20);
  EXPECT_EQ(count(qRgb(0, 0, 255)), 0);
  box.ScrollToLine(245);
  EXPECT_EQ(count(qRgb(255, 0, 0)), 0);
  EXPECT_GT(count(qRgb(0, 0, 255)), 20);

  // Spans side by side on one line, as the read text and the word being read are: each shows.
  const QStringList words = {"alpha ", "beta ", "gamma ", "delta ", "epsilon"};
  box.SetTextQuiet(words.join(QString()));
  int at = 0;
  for (int i = 0; i < words.size(); ++i) {
    box.SetRangeCharFormat(at, at + int(words[i].size()), i % 2 ? blue : red);
    at += int(words[i].size());
  }
  for (int i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(words[i].toStdString());
    QTextCursor c(box.document());
    const int start = int(words.join(QString()).indexOf(words[i]));
    c.setPosition(start);
    const QRect first = box.cursorRect(c);
    c.setPosition(start + int(words[i].trimmed().size()));
    const QRect word = QRect(first.topLeft(), box.cursorRect(c).bottomLeft());
    const QImage shot = box.viewport()->grab(word).toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        if (i % 2 ? (qBlue(p) > 150 && qRed(p) < 100) : (qRed(p) > 150 && qBlue(p) < 100)) ++coloured;
      }
    EXPECT_GT(coloured, 10);
  }
  EXPECT_FALSE(box.document()->isModified());
}

TEST(ReaderRichEdit, TextLengthCountsALineBreakOnce) {
  CReaderRichEdit box;
  box.SetTextQuiet("ab\ncd");
  // "ab\ncd" has five characters, with the line break as one.
  EXPECT_EQ(box.GetTextLength(), 5);
  box.SetTextQuiet("");
  EXPECT_EQ(box.GetTextLength(), 0);
}

// Expected first lines fit first = line − (lines − 1) / 2 for the middle and line − lines + 1 for
// the bottom. With 20 lines that gives 100 − 9 = 91 and 100 − 19 = 81; with 21 lines (400 / 19) it
// gives 100 − 10 = 90.
TEST(ReaderRichEdit, ScrollArithmetic) {
  struct Case {
    const char* name;
    int lineHeight;
    bool middle;
    int expectedFirst;
  };
  const Case cases[] = {
      {"middle, 20 lines a page", 20, true, 91},
      {"middle, 21 lines a page", 19, true, 90},
      {"bottom, 20 lines a page", 20, false, 81},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CReaderRichEdit box;
    SizeFor400(box);
    box.SetTextQuiet(Lines(300));
    box.SetLineHeight(k.lineHeight);
    const int line100 = box.document()->findBlockByNumber(100).position() + 2;
    ASSERT_EQ(box.LineFromChar(line100), 100);
    EXPECT_EQ(k.middle ? box.ScrollToMiddle(line100) : box.ScrollToBottom(line100), 1);
    EXPECT_EQ(box.LineScrollBar()->value(), k.expectedFirst);
    EXPECT_EQ(box.FirstVisibleLine(), k.expectedFirst);
    EXPECT_TRUE(box.LineScrollBarShown());
  }
}

// With 20 lines a page, a page step goes from 0 to 20 and a single step back to 19. The maximum,
// and any line past it such as 5000, is 101 − 20 = 81; a negative line clamps to 0.
TEST(ReaderRichEdit, ScrollBarStepsClampAndHidesWhenTheTextFits) {
  CReaderRichEdit box;
  SizeFor400(box);
  box.SetLineHeight(20);  // 20 lines a page
  box.SetTextQuiet(Lines(100));  // 101 lines with the empty last one
  box.ScrollToLine(0);
  box.OnVScroll(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(box.FirstVisibleLine(), 20);
  box.OnVScroll(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(box.FirstVisibleLine(), 19);
  box.OnVScroll(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(box.LineScrollBar()->value(), 101 - 20);
  box.ScrollToLine(5000);
  EXPECT_EQ(box.LineScrollBar()->value(), 101 - 20);
  box.ScrollToLine(-3);
  EXPECT_EQ(box.FirstVisibleLine(), 0);

  {
    // While auto scrolling, ScrollToMiddle hides the line scroll bar and OnVScroll steps are
    // ignored. Afterwards, 5 lines that fit and an empty text both keep the bar hidden.
    ReadingState reading(true, true);  // auto scrolling hides the bar and ignores it
    box.ScrollToMiddle(0);
    EXPECT_FALSE(box.LineScrollBarShown());
    box.OnVScroll(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(box.FirstVisibleLine(), 0);
  }
  box.SetTextQuiet(Lines(5));
  box.ScrollToMiddle(0);
  EXPECT_FALSE(box.LineScrollBarShown());
  box.SetTextQuiet("");
  box.ScrollToMiddle(0);
  EXPECT_FALSE(box.LineScrollBarShown());
}

TEST(ReaderRichEdit, WheelScrollsByTheUsersLineSetting) {
  CReaderRichEdit box;
  SizeFor400(box);
  box.SetLineHeight(20);
  box.SetTextQuiet(Lines(100));
  QApplication::setWheelScrollLines(3);
  box.ScrollToLine(10);
  // Sends a wheel event to the viewport with angle delta delta; 120 is one notch, positive upward.
  auto notch = [&](int delta) {
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &wheel);
  };
  notch(120);
  EXPECT_EQ(box.FirstVisibleLine(), 7);
  notch(-120);
  notch(-120);
  EXPECT_EQ(box.FirstVisibleLine(), 13);
  QApplication::setWheelScrollLines(1);
  notch(120);  // one line each way, not a page one way and a line the other
  EXPECT_EQ(box.FirstVisibleLine(), 12);
  QApplication::setWheelScrollLines(3);
}

// While auto scrolling, Down, Space and A are swallowed, both as a shortcut and as a key press,
// and the caret stays put; F5, F12, Escape and Return pass. While reading without auto scroll,
// only Space is swallowed, and it becomes ID_CMD_JUMP_TO_CURRENT. While idle, nothing is
// swallowed.
TEST(ReaderRichEdit, KeyFilterWhileReading) {
  struct Case {
    bool reading, autoScroll;
    int key;
    bool swallowed;
  };
  const Case cases[] = {
      {true, true, Qt::Key_Down, true},    {true, true, Qt::Key_Space, true},
      {true, true, Qt::Key_A, true},       {true, true, Qt::Key_F5, false},
      {true, true, Qt::Key_F12, false},    {true, true, Qt::Key_Escape, false},
      {true, true, Qt::Key_Return, false}, {true, false, Qt::Key_Space, true},
      {true, false, Qt::Key_Down, false},  {false, false, Qt::Key_Space, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.reading << k.autoScroll << " key " << k.key);
    FakeOwner owner;
    CReaderRichEdit box;
    box.SetOwner(&owner);
    box.setReadOnly(true);
    box.SetTextQuiet("first line\nsecond line");
    ReadingState state(k.reading, k.autoScroll);
    // The event is ignored first so that isAccepted afterwards reflects only the box's decision.
    QKeyEvent override(QEvent::ShortcutOverride, k.key, Qt::NoModifier);
    override.ignore();
    QApplication::sendEvent(&box, &override);
    EXPECT_EQ(override.isAccepted(), k.swallowed) << "as a shortcut";
    const int before = box.textCursor().position();
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
    if (k.swallowed) {
      EXPECT_EQ(box.textCursor().position(), before);
    }
    const bool jump = k.reading && !k.autoScroll && k.key == Qt::Key_Space;
    EXPECT_EQ(owner.commands, jump ? std::vector<int>{ID_CMD_JUMP_TO_CURRENT} : std::vector<int>{});
  }
  // A preview box filters nothing.
  ReadingState state(true, true);
  CReaderRichEdit preview;
  preview.SetPreviewMode(true);
  preview.SetTextQuiet("first line\nsecond line");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&preview, &down);
  EXPECT_GT(preview.textCursor().position(), 0);
}

// The injected clock drives the idle timer. NoteActivity returns 0 while hiding is off and 1 once
// it is on. At exactly 5 seconds, HideIdleCursor returns 1 and the cursor still shows; at 6
// seconds it hides and returns 0. After that it returns 0 until NoteActivity(true) restarts
// tracking. Turning hiding off shows the cursor again.
TEST(ReaderRichEdit, IdleCursorHidesAfterMoreThanFiveSeconds) {
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  CReaderRichEdit box;
  box.SetClock([&] { return now; });
  EXPECT_EQ(box.NoteActivity(true), 0);  // cursor hiding is off
  box.SetCursorHiding(true);
  EXPECT_EQ(box.NoteActivity(true), 1);
  now += std::chrono::seconds(5);
  EXPECT_EQ(box.HideIdleCursor(), 1);
  EXPECT_FALSE(box.CursorHidden());
  now += std::chrono::seconds(1);
  EXPECT_EQ(box.HideIdleCursor(), 0);
  EXPECT_TRUE(box.CursorHidden());
  now += std::chrono::seconds(60);
  EXPECT_EQ(box.HideIdleCursor(), 0);  // until activity turns tracking on again
  box.NoteActivity(false);              // a modal dialog suspends the hiding
  now += std::chrono::seconds(60);
  EXPECT_EQ(box.HideIdleCursor(), 0);
  box.NoteActivity(true);
  EXPECT_EQ(box.HideIdleCursor(), 1);
  box.SetCursorHiding(false);
  EXPECT_FALSE(box.CursorHidden());
}

// At 12 points, the measured height in a 300 by 200 preview box falls between 10 and 40 pixels. A
// 150 point font is refused with a negative result.
TEST(ReaderRichEdit, FontTestMeasuresTwoLinesAndRefusesFontsTooLargeForTheBox) {
  CReaderRichEdit box;
  box.SetPreviewMode(true);
  box.resize(300, 200);
  QTextCharFormat normal;
  normal.setFontPointSize(12);
  box.SetDefaultCharFormat(normal);
  const int height = box.TestFontSize();
  EXPECT_GT(height, 10);
  EXPECT_LT(height, 40);
  QTextCharFormat huge;
  huge.setFontPointSize(150);
  box.SetDefaultCharFormat(huge);
  EXPECT_LT(box.TestFontSize(), 0);
}

// The small variant reports mouse moves to the owner but not right clicks, filters no keys while
// reading (so a typed "a" lengthens the text by one), never hides the cursor, and sends no command
// states. It scrolls with the platform's own bar rather than the line scroll bar.
TEST(ReaderRichEdit, SmallProgramsVariant) {
  struct MoveOwner : FakeOwner {
    void OnEditorMouseMove() override { ++moves; }
    int moves = 0;
  };
  MoveOwner owner;
  CReaderRichEdit box;
  box.SetSmallVariant(true);
  box.SetOwner(&owner);
  box.resize(300, 100);
  box.show();
  box.SetTextQuiet(Lines(50));

  QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), box.viewport()->mapToGlobal(QPointF(20, 20)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(box.viewport(), &move);
  EXPECT_EQ(owner.moves, 1);
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(20, 20), box.viewport()->mapToGlobal(QPointF(20, 20)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(box.viewport(), &right);
  EXPECT_EQ(owner.rClicks, 0);

  ReadingState reading(true, true);
  const int length = box.GetTextLength();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(&box, &key);
  EXPECT_EQ(box.GetTextLength(), length + 1);  // no key filter
  box.SetCursorHiding(true);
  EXPECT_EQ(box.HideIdleCursor(), 0);
  EXPECT_FALSE(box.CursorHidden());

  QTextCursor c = box.textCursor();
  c.setPosition(3);
  box.setTextCursor(c);
  EXPECT_EQ(owner.enableCalls, 0);  // no command states
  box.SetLineHeight(10);
  // With 10 pixel lines, centring block 30 puts the first visible line past 15.
  EXPECT_EQ(box.ScrollToMiddle(box.document()->findBlockByNumber(30).position()), 1);
  EXPECT_FALSE(box.LineScrollBarShown());  // the platform's own bar instead
  EXPECT_GT(box.FirstVisibleLine(), 15);
}
