// The reading window over the deterministic engine: colours, scrolling, the order of the files,
// files that cannot be read, input, and the preview.
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>
#include <set>

#include "messagebox.h"
#include "readablecolours.h"
#include "readerrichedit.h"
#include "saver.h"
#include "saverwnd.h"
#include "testenv.h"
#include "textfile.h"

namespace {

using plat::audio::fake::PlayUntil;
using plat::audio::fake::Pump;
using Kind = CSaverWnd::Kind;

class SaverWndTest : public SaverTest {
 protected:
  void TearDown() override {
    window_.reset();
    SaverTest::TearDown();
  }
  CSaverWnd& Open(Kind kind = Kind::FullScreen, QWidget* parent = nullptr, unsigned seed = 1) {
    auto* window = new CSaverWnd(*settings_);
    window->SeedRandom(seed);
    if (parent) {
      window->Create(kind, parent);  // the parent owns it
    } else {
      window_.reset(window);
      window->Create(kind);
    }
    QObject::connect(window, &CSaverWnd::closed, [this] { ++closed_; });
    return *window;
  }
  // Plays the sound a little at a time, so that words arrive one by one, until done() holds.
  bool StepUntil(const std::function<bool()>& done, int steps = 3000) {
    for (int i = 0; i < steps && !done(); ++i) {
      if (auto sink = device_->Last()) sink->AdvanceMs(10);
      Pump(1);
    }
    return done();
  }
  // The colour painted over a position, else the text's own (the unread colour).
  static QColor ColourAt(const CSaverWnd& w, int position) {
    const QTextCharFormat painted = w.ReadingCtrl()->CharFormatAt(position);
    return painted.hasProperty(QTextFormat::ForegroundBrush) ? painted.foreground().color()
                                                              : w.ReadingCtrl()->palette().color(QPalette::Text);
  }
  static void StoreColours(std::uint32_t background, std::uint32_t reading, std::uint32_t read, std::uint32_t unread) {
    const std::string key = "Murmora\\Language\\1033";
    store::PutNumber(key, "Background Color", static_cast<int>(background));
    store::PutNumber(key, "Reading Font Color", static_cast<int>(reading));
    store::PutNumber(key, "Read Font Color", static_cast<int>(read));
    store::PutNumber(key, "Unread Font Color", static_cast<int>(unread));
  }
  static void Send(QWidget* to, QEvent&& event) { QApplication::sendEvent(to, &event); }
  static void MoveMouseTo(QWidget* over, QPoint global) {
    QCursor::setPos(global);
    Send(over, QMouseEvent(QEvent::MouseMove, over->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier));
  }

  std::unique_ptr<CSaverWnd> window_;
  int closed_ = 0;
};

TEST_F(SaverWndTest, TheWordBeingSpokenTheTextReadAndTheRestHaveTheirColours) {
  StoreEnglish();
  StoreColours(0x000000, 0x0000FF, 0xFF0000, 0x00FF00);
  store::PutNumber("Murmora\\Action", "Typing Effect", 0);
  StoreList({File("words.txt", "alpha beta gamma delta")}, true);
  Start();
  CSaverWnd& w = Open();
  ASSERT_TRUE(IsReading);
  ASSERT_TRUE(WaitSpoken(1));
  ASSERT_EQ(SpokenTexts(), std::vector<std::string>{"alpha beta gamma delta"});
  EXPECT_EQ(engine5_->Calls()[0].params.voice, "fake/en-us");
  EXPECT_EQ(w.ReadingCtrl()->toPlainText(), "alpha beta gamma delta");
  // Before the second word: the rest unread.
  for (int p : {6, 21}) EXPECT_EQ(ColourAt(w, p), Colour(0x00FF00)) << p;

  ASSERT_TRUE(StepUntil([&] { return ColourAt(w, 6) == Colour(0x0000FF); }));  // "beta"
  struct Expect {
    int position;
    std::uint32_t colour;
  };
  for (const Expect& e : {Expect{0, 0xFF0000}, {4, 0xFF0000}, {5, 0xFF0000}, {6, 0x0000FF}, {9, 0x0000FF},
                          {10, 0x00FF00}, {11, 0x00FF00}, {21, 0x00FF00}})
    EXPECT_EQ(ColourAt(w, e.position), Colour(e.colour)) << "at " << e.position;

  ASSERT_TRUE(StepUntil([&] { return ColourAt(w, 17) == Colour(0x0000FF); }));  // "delta"
  for (int p : {6, 9, 11, 16}) EXPECT_EQ(ColourAt(w, p), Colour(0xFF0000)) << p;
  // Nothing is left selected, and colouring never made the text an edit.
  EXPECT_FALSE(w.ReadingCtrl()->textCursor().hasSelection());
  EXPECT_FALSE(w.ReadingCtrl()->document()->isModified());
}

// A colour the same as the background is drawn readable on it, whatever the background; only
// the typing effect keeps the text not yet read hidden that way. The stored colours stay.
TEST_F(SaverWndTest, AColourTheSameAsTheBackgroundIsDrawnReadable) {
  struct Case {
    std::uint32_t background, reading, read, unread;
    bool typing;
    bool unreadHidden;  // else readable
  };
  const Case cases[] = {
      // The defaults: black on black.
      {0x000000, 0x0000FF, 0xFF0000, 0x000000, false, false},
      {0x000000, 0x0000FF, 0xFF0000, 0x000000, true, true},
      // Every colour as the background, on light, dark, coloured and middle backgrounds.
      {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false, false},
      {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, false, false},
      {0x808080, 0x808080, 0x808080, 0x808080, false, false},
      {0x202020, 0x202020, 0x202020, 0x202020, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "background " << c.background << " typing " << c.typing);
    StoreEnglish();
    StoreColours(c.background, c.reading, c.read, c.unread);
    store::PutNumber("Murmora\\Action", "Typing Effect", c.typing ? 1 : 0);
    Start();
    CSaverWnd& w = Open();
    const QColor background = Colour(c.background);
    const struct {
      const char* what;
      QColor drawn;
      std::uint32_t stored;
      bool hidden;
    } drawn[] = {
        {"word", w.WordFormat().foreground().color(), c.reading, false},
        {"read", w.ReadFormat().foreground().color(), c.read, false},
        {"unread", w.UnreadFormat().foreground().color(), c.unread, c.unreadHidden},
    };
    for (const auto& d : drawn) {
      if (d.hidden)
        EXPECT_EQ(d.drawn, background) << d.what;
      else if (d.stored == c.background)
        EXPECT_GE(ContrastRatio(d.drawn, background), kReadableContrast) << d.what;
      else
        EXPECT_EQ(d.drawn, Colour(d.stored)) << d.what;
    }
    EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Unread Font Color"),
              "REG_DWORD:" + std::to_string(static_cast<std::int32_t>(c.unread)));
    // A fresh start for the next row.
    TearDown();
    SetUp();
  }
}

TEST_F(SaverWndTest, TheLineBeingReadStaysAtTheBottomWithTheTypingEffectElseInTheMiddle) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line" + std::to_string(100 + i) + "\n";
  const std::string path = File("lines.txt", text);
  for (const int typing : {1, 0}) {
    SCOPED_TRACE(typing ? "typing effect" : "no typing effect");
    store::Wipe();
    StoreEnglish();
    store::PutNumber("Murmora\\Action", "Typing Effect", typing);
    StoreList({path}, true);
    Start();
    CSaverWnd& w = Open();
    CReaderRichEdit* c = w.ReadingCtrl();
    const int target = 30 * 8;  // the word on line 30
    ASSERT_TRUE(StepUntil([&] { return ColourAt(w, target) == Colour(0x0000FF); }));
    const int page = c->GetLinesPerPage();
    ASSERT_GT(page, 2);
    EXPECT_EQ(c->FirstVisibleLine(), typing ? 30 - page + 1 : 30 - static_cast<int>(page * 0.5 - 1 + 0.5));
    window_.reset();
    ShutdownSpeech();
  }
}

TEST_F(SaverWndTest, FilesAreReadInListOrderAndFromTheTopAgain) {
  StoreEnglish();
  StoreList({File("a.txt", "First."), File("b.txt", "Second."), File("c.txt", "Third.")}, true);
  Start();
  Open();
  ASSERT_TRUE(PlayUntil([&] { return engine5_->Calls().size() >= 4; }));
  const std::vector<std::string> texts = SpokenTexts();
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"First.", "Second.", "Third.", "First."}));
}

TEST_F(SaverWndTest, RandomOrderDrawsFromTheWholeListAndASeedRepeatsIt) {
  StoreEnglish();
  Start();
  // Each run reads files of its own, so that a late word of one run cannot count for the next.
  int runs = 0;
  auto run = [&](unsigned seed) {
    const std::string tag = std::to_string(++runs);
    StoreList({File("a" + tag, "A" + tag), File("b" + tag, "B" + tag), File("c" + tag, "C" + tag)}, false);
    auto mine = [&] {
      std::string order;
      for (const std::string& t : SpokenTexts())
        if (t.substr(1) == tag) order += t[0];
      return order;
    };
    Open(Kind::FullScreen, nullptr, seed);
    EXPECT_TRUE(PlayUntil([&] { return mine().size() >= 12; }));
    window_.reset();
    return mine().substr(0, 12);
  };
  const std::string first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_EQ(std::set<char>(first.begin(), first.end()), (std::set<char>{'A', 'B', 'C'}));
  EXPECT_NE(run(8), first);
}

TEST_F(SaverWndTest, AListEmptiedWhileReadingEndsTheReadingAndTheWindowStays) {
  for (const bool sequential : {true, false}) {
    SCOPED_TRACE(sequential ? "in order" : "at random");
    store::Wipe();
    StoreEnglish();
    StoreList({File("a.txt", "One two three."), File("b.txt", "Four five.")}, sequential);
    Start();
    CSaverWnd& w = Open();
    ASSERT_TRUE(WaitSpoken(1));
    // The settings dialog rewrites the list: for a moment there is none.
    store::PutNumber("Murmora\\FileList", "Count", 0);
    ASSERT_TRUE(PlayUntil([] { return !IsReading; }));
    Pump(50);
    EXPECT_EQ(engine5_->Calls().size(), 1u);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.ReadingCtrl()->toPlainText().isEmpty());  // the last text stays shown
    window_.reset();
    ShutdownSpeech();
  }
}

TEST_F(SaverWndTest, WithNoListTheWindowIsEmptyAndSilentAndInputStillEndsIt) {
  StoreEnglish();
  Start();
  CSaverWnd& w = Open();
  Pump(50);
  EXPECT_TRUE(engine5_->Calls().empty());
  EXPECT_TRUE(w.ReadingCtrl()->toPlainText().isEmpty());
  EXPECT_TRUE(w.isVisible());
  Send(&w, QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  ASSERT_TRUE(testenv::SpinUntil([&] { return closed_ == 1; }));
}

TEST_F(SaverWndTest, FilesThatCannotBeReadAreSkippedForTheNext) {
  StoreEnglish();
  const std::string huge = File("huge.txt", std::string(kMaxTextFileBytes + 1, 'a'));
  // The last one is UTF-16, as some editors save text: all of it is said.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("Finally something to say.")) utf16 += std::string{c, '\0'};
  StoreList({dir_ + "/gone.txt", dir_, File("empty.txt", ""), File("blank.txt", " \n\t\n"), huge, "",
             File("marks.txt", "... -- !?\n"), File("good.txt", utf16)},
            true);
  Start();
  CSaverWnd& w = Open();
  // Nothing is played yet, so the reading cannot end and move on before its file is looked at.
  ASSERT_TRUE(plat::audio::fake::PumpUntil([&] { return !engine5_->Calls().empty(); }));
  EXPECT_EQ(SpokenTexts(), std::vector<std::string>{"Finally something to say."});
  EXPECT_EQ(w.FileIndex(), 8);
  // After it, the unreadable ones are passed over again on the way round. The index may already
  // have moved on when the second reading is seen, so what was said shows which file was read.
  ASSERT_TRUE(PlayUntil([&] { return engine5_->Calls().size() == 2; }));
  const std::string said = "Finally something to say.";
  EXPECT_EQ(SpokenTexts(), (std::vector<std::string>{said, said}));
}

TEST_F(SaverWndTest, AListOfOnlyUnreadableFilesLeavesTheWindowSilentWithoutEndlessRetries) {
  StoreEnglish();
  StoreList({dir_ + "/a.txt", dir_ + "/b.txt", dir_}, true);
  Start();
  CSaverWnd& w = Open();
  ASSERT_TRUE(testenv::SpinUntil([&] { return w.FileIndex() == 3; }));
  Pump(100);
  EXPECT_TRUE(engine5_->Calls().empty());
  EXPECT_TRUE(w.isVisible());
  // Every file was tried once: the window has stopped looking.
  File("a.txt", "Too late.");
  Pump(200);
  EXPECT_TRUE(engine5_->Calls().empty());
  EXPECT_EQ(w.FileIndex(), 3);
}

TEST_F(SaverWndTest, ASpeakFailureIsShownAndEndsTheReading) {
  StoreEnglish();
  StoreList({File("a.txt", "First."), File("b.txt", "Second.")}, true);
  Start();
  engine5_->FailInit(static_cast<HRESULT>(0x80045001u));  // the engine fails after the listing
  plat::ui::ScriptedMessageBoxes boxes;
  CSaverWnd& w = Open();
  Pump(50);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, static_cast<std::uint32_t>(MB_ICONEXCLAMATION));
  EXPECT_FALSE(boxes.calls[0].text.isEmpty());
  EXPECT_EQ(boxes.calls[0].owner, &w);
  EXPECT_FALSE(IsReading);
  EXPECT_EQ(w.FileIndex(), 1);  // not on to the next file
  EXPECT_EQ(w.ReadingCtrl()->toPlainText(), "First.");
}

TEST_F(SaverWndTest, MouseMovesEndTheSaverOnlyBeyondFivePixels) {
  StoreEnglish();
  Start();
  struct Case {
    int dx, dy;
    bool ends;
  };
  const Case cases[] = {{3, 2, false}, {4, 2, true}, {3, 3, true}, {-3, -2, false}, {0, 5, false},
                        {0, -6, true}, {5, 0, false}, {-5, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    closed_ = 0;
    CSaverWnd& w = Open();
    QWidget* surface = w.ReadingCtrl()->viewport();
    MoveMouseTo(surface, {400, 300});  // the first move only remembers where the cursor is
    MoveMouseTo(surface, {400 + c.dx, 300 + c.dy});
    Pump(20);
    EXPECT_EQ(closed_, c.ends ? 1 : 0);
    window_.reset();
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the cursor is back
}

TEST_F(SaverWndTest, KeysAndButtonsEndTheSaverAndLosingTheFocusDoesNot) {
  StoreEnglish();
  StoreList({File("a.txt", "Something to read for a while, word after word after word.")}, true);
  Start();
  using Poke = std::function<void(CSaverWnd&)>;
  const std::pair<const char*, Poke> ends[] = {
      {"key", [](CSaverWnd& w) { Send(&w, QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ")); }},
      {"button on the text",
       [](CSaverWnd& w) {
         QWidget* v = w.ReadingCtrl()->viewport();
         Send(v, QMouseEvent(QEvent::MouseButtonPress, QPointF(10, 10), v->mapToGlobal(QPointF(10, 10)),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
       }},
      {"wheel",
       [](CSaverWnd& w) {
         QWidget* v = w.ReadingCtrl()->viewport();
         Send(v, QWheelEvent(QPointF(10, 10), v->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
       }},
  };
  for (const auto& [what, poke] : ends) {
    SCOPED_TRACE(what);
    closed_ = 0;
    CSaverWnd& w = Open();
    ASSERT_TRUE(IsReading);
    poke(w);
    ASSERT_TRUE(testenv::SpinUntil([&] { return closed_ == 1; }));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(IsReading);
    EXPECT_EQ(SpeakState.load(), kSpeakNone);
    window_.reset();
  }

  // Losing the focus counts as a mouse move: where the cursor is, not that it happened.
  closed_ = 0;
  QCursor::setPos(200, 200);
  CSaverWnd& w = Open();
  Send(&w, QEvent(QEvent::WindowDeactivate));
  Send(&w, QEvent(QEvent::WindowDeactivate));
  Pump(20);
  EXPECT_EQ(closed_, 0);
  MoveMouseTo(w.ReadingCtrl()->viewport(), {206, 200});
  ASSERT_TRUE(testenv::SpinUntil([&] { return closed_ == 1; }));
}

TEST_F(SaverWndTest, ClosingStopsTheSpeechAndNoFurtherFileIsRead) {
  StoreEnglish();
  StoreList({File("a.txt", "One two three four five six."), File("b.txt", "Never.")}, true);
  plat::speech5::fake::FakeEngineOptions slow;
  slow.delayPerWordMs = 20;
  Start(slow);
  CSaverWnd& w = Open();
  ASSERT_TRUE(IsReading);
  ASSERT_TRUE(WaitSpoken(1));
  w.close();
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(SpeakState.load(), kSpeakNone);
  EXPECT_FALSE(IsReading);
  // The stop has queued the stream's end: once it is handled, a next file would have been asked
  // for already.
  device_->PlayAll();
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(SpeakState.load(), kSpeakNone);
  EXPECT_FALSE(IsReading);
  EXPECT_EQ(SpokenTexts(), std::vector<std::string>{"One two three four five six."});
}

TEST_F(SaverWndTest, ThePreviewAndTheHostsWindowIgnoreInputAndOnlyThePreviewScalesItsFont) {
  StoreEnglish();
  StoreList({File("a.txt", "Small words in a small window, one after the other.")}, true);
  Start();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  struct Case {
    Kind kind;
    QSize area;
    int scale;
    bool cursorHidden;
  };
  // The preview is a quarter of the screen; the screen saver host's window is all of it, and the
  // host shows or hides the cursor as it likes.
  const Case cases[] = {{Kind::Preview, screen / 4, 4, false}, {Kind::Hosted, screen, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind == Kind::Preview ? "preview" : "host's window");
    closed_ = 0;
    QWidget host;
    host.resize(c.area);
    host.show();
    QPointer<CSaverWnd> w = &Open(c.kind, &host);
    ASSERT_TRUE(IsReading);
    EXPECT_EQ(w->geometry(), host.rect());
    // The stored reading font is 555 twips with a line of 76 pixels.
    EXPECT_DOUBLE_EQ(w->WordFormat().fontPointSize(), (555 / c.scale) / 20.0);
    EXPECT_DOUBLE_EQ(w->UnreadFormat().fontPointSize(), (555 / c.scale) / 20.0);
    EXPECT_EQ(w->ReadingCtrl()->LineHeight(), 76 / c.scale);
    EXPECT_EQ(QGuiApplication::overrideCursor() != nullptr, c.cursorHidden);

    QWidget* v = w->ReadingCtrl()->viewport();
    const int scrolled = w->ReadingCtrl()->verticalScrollBar()->value();
    MoveMouseTo(v, {0, 0});
    MoveMouseTo(v, {300, 300});
    Send(w, QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    Send(v, QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), v->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier));
    Send(v, QMouseEvent(QEvent::MouseButtonDblClick, QPointF(5, 5), v->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier));
    Send(v, QWheelEvent(QPointF(5, 5), v->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -360), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false));
    Pump(20);
    ASSERT_TRUE(w);
    EXPECT_EQ(closed_, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(IsReading);
    EXPECT_EQ(w->ReadingCtrl()->verticalScrollBar()->value(), scrolled);
    EXPECT_FALSE(w->ReadingCtrl()->textCursor().hasSelection());
    delete w;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the cursor is back once it is gone
  }
}

TEST_F(SaverWndTest, AZeroSizedPreviewStillReads) {
  StoreEnglish();
  StoreList({File("a.txt", "Nobody sees this.")}, true);
  Start();
  QWidget host;
  host.resize(0, 0);
  CSaverWnd& w = Open(Kind::Preview, &host);
  EXPECT_TRUE(IsReading);
  EXPECT_DOUBLE_EQ(w.WordFormat().fontPointSize(), 555 / 20.0);
  ASSERT_TRUE(PlayUntil([&] { return engine5_->Calls().size() >= 2; }));
}

TEST(SaverPreviewScale, TheLargerRatioOfScreenToPreviewAtLeastOne) {
  struct Case {
    QSize screen, client;
    int scale;
  };
  const Case cases[] = {
      {{1280, 1024}, {320, 256}, 4}, {{1280, 1024}, {640, 100}, 10}, {{1280, 1024}, {100, 1024}, 12},
      {{1280, 1024}, {1280, 1024}, 1}, {{1280, 1024}, {2560, 2048}, 1},  // larger than the screen
      {{1280, 1024}, {0, 0}, 1}, {{1280, 1024}, {0, 256}, 4}, {{1280, 1024}, {320, 0}, 4},
      {{1280, 1024}, {-5, -5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.client.width() << "x" << c.client.height());
    EXPECT_EQ(PreviewScale(c.screen, c.client), c.scale);
  }
}

}  // namespace
