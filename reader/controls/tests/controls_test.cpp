#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <QAbstractItemView>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "dialogservice.h"
#include "editorcontrol.h"
#include "editorowner.h"
#include "lasterror.h"
#include "messagebox.h"
#include "readingstate.h"
#include "sessionend.h"
#include "statusbar.h"
#include "statuspanes.h"
#include "steppededit.h"
#include "testenv.h"

namespace {

class FakeOwner : public CEditorOwner {
 public:
  void OnEditorDblClk() override { ++dblClicks; }
  void OnEditorRClick() override { ++rClicks; }
  void OnCommand(int) override {}
  void EnableCommand(int id, bool enable, int places) override {
    enabled[id] = enable;
    placesOf[id] = places;
  }
  QString WindowTitle() const override { return title; }
  void SetWindowTitle(const QString& t) override {
    title = t;
    ++titleChanges;
  }
  int dblClicks = 0, rClicks = 0, titleChanges = 0;
  std::map<int, bool> enabled;
  std::map<int, int> placesOf;
  QString title = "Untitled - Parlanto";
};

// Prints to a PDF file instead of asking for a printer.
class PdfPrinter : public plat::ui::DialogService {
 public:
  explicit PdfPrinter(QString path, bool confirm = true) : m_path(std::move(path)), m_confirm(confirm) {}
  bool ChoosePrinter(QWidget*, QPrinter& printer) override {
    ++asked;
    docName = printer.docName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_path);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    return m_confirm;
  }
  int asked = 0;
  QString docName;

 private:
  QString m_path;
  bool m_confirm;
};

struct Install {
  explicit Install(plat::ui::DialogService* s) { plat::ui::SetDialogs(s); }
  ~Install() { plat::ui::SetDialogs(nullptr); }
};

// Hidden files in a folder: a print's working file left behind would be one.
QStringList HiddenFiles(const std::string& dir) {
  return QDir(QString::fromStdString(dir)).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QString PdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPages(const QString& pdf) {
  QProcess p;
  p.start("pdfinfo", {pdf});
  p.waitForFinished(30000);
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

}  // namespace

TEST(EditorControl, SelectionAndModifiedStateReachTheOwner) {
  FakeOwner owner;
  CEditorControl editor;
  editor.SetOwner(&owner);
  editor.setPlainText("Ask not what your country can do for you");
  editor.SetModified(false);

  QTextCursor c = editor.textCursor();
  c.setPosition(0);
  c.setPosition(3, QTextCursor::KeepAnchor);
  editor.setTextCursor(c);
  EXPECT_TRUE(owner.enabled[ID_CMD_CUT]);
  EXPECT_TRUE(owner.enabled[ID_CMD_COPY]);
  EXPECT_TRUE(owner.enabled[ID_CMD_DELETE]);
  EXPECT_EQ(owner.placesOf[ID_CMD_DELETE],
            CEditorOwner::MainMenu | CEditorOwner::PopupMenu | CEditorOwner::Toolbar);
  EXPECT_EQ(owner.title, "Untitled - Parlanto");

  editor.textCursor().insertText("x");  // typing: one "*", at once
  EXPECT_EQ(owner.title, "Untitled - Parlanto*");
  c = editor.textCursor();
  c.setPosition(1);
  editor.setTextCursor(c);
  EXPECT_EQ(owner.title, "Untitled - Parlanto*");
  EXPECT_FALSE(owner.enabled[ID_CMD_CUT]);
  EXPECT_TRUE(owner.enabled[ID_CMD_UNDO]);
  c.setPosition(2);
  editor.setTextCursor(c);
  EXPECT_EQ(owner.title, "Untitled - Parlanto*");

  editor.SetModified(false);  // saving removes it
  EXPECT_EQ(owner.title, "Untitled - Parlanto");

  IsReading = true;  // while reading, the commands are left alone; the "*" still tells the truth
  editor.textCursor().insertText("y");
  c.setPosition(0);
  c.setPosition(4, QTextCursor::KeepAnchor);
  editor.setTextCursor(c);
  IsReading = false;
  EXPECT_EQ(owner.title, "Untitled - Parlanto*");
  EXPECT_FALSE(owner.enabled[ID_CMD_CUT]);
}

TEST(EditorControl, FontChangesLeaveTheDocumentUnmodifiedAndCountLikeTheText) {
  for (const bool modified : {false, true}) {
    CEditorControl editor;
    editor.setPlainText("one\ntwo");
    editor.SetModified(modified);
    QTextCharFormat f;
    f.setFontFamilies({"DejaVu Serif"});
    f.setFontPointSize(18);
    f.setForeground(QColor(Qt::darkBlue));
    EXPECT_TRUE(editor.SetDefaultCharFormat(f));
    EXPECT_TRUE(editor.SetSelectionCharFormat(f));
    EXPECT_EQ(editor.document()->isModified(), modified);
    EXPECT_EQ(editor.Modified(), modified);
    EXPECT_EQ(editor.font().pointSize(), 18);
    EXPECT_EQ(editor.GetCharCount(), 7);  // a line break counts once
  }
}

// A pasted or opened run without blanks wraps anywhere, so that laying it out does not hold the
// window; a document of words wraps at word boundaries.
TEST(EditorControl, ARunWithoutBlanksWrapsAnywhereHoweverItComesIn) {
  CEditorControl edit;
  edit.resize(400, 300);
  edit.setPlainText(QStringLiteral("a few words"));
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  QApplication::clipboard()->setText(QString(160000, u'7'));
  edit.moveCursor(QTextCursor::End);
  edit.paste();
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAnywhere);
  edit.setPlainText(QStringLiteral("another document of words"));
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.setPlainText(QString(160000, u'7'));
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAnywhere);
  // A document taken in pieces, as large files are opened, and what is pasted into it after.
  ASSERT_TRUE(edit.TakeTextInPieces(QStringLiteral("words ").repeated(1000), 100));
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.moveCursor(QTextCursor::End);
  edit.paste();
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAnywhere);
  ASSERT_TRUE(edit.TakeTextInPieces(QString(160000, u'7'), 1000));
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAnywhere);
}

TEST(EditorControl, PrintRectKeepsOneInchLeftAndTopToTheLastWholeInch) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(600);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  const QRectF r = CEditorControl::PrintRect(printer);
  EXPECT_DOUBLE_EQ(r.left(), 600);
  EXPECT_DOUBLE_EQ(r.top(), 600);
  EXPECT_DOUBLE_EQ(r.width(), 7 * 600);   // 8.5 inches wide: 8 whole inches less the margin
  EXPECT_DOUBLE_EQ(r.height(), 10 * 600);  // 11 inches high
}

TEST(EditorControl, PrintingToPdfCoversEveryLineOnce) {
  const std::string dir = testenv::MakeTempDir("print");
  const QString pdf = QString::fromStdString(dir + "/out.pdf");
  PdfPrinter service(pdf);
  Install installed(&service);

  CEditorControl editor;
  editor.resize(500, 400);
  QString text;
  for (int i = 0; i < 150; ++i) {
    text += QStringLiteral("Line%1 ").arg(i, 3, 10, QLatin1Char('0'));
    if (i % 10 == 0)  // a long paragraph that wraps across pages
      for (int w = 0; w < 40; ++w) text += QStringLiteral("w%1x%2 ").arg(i).arg(w);
    text += '\n';
  }
  editor.setPlainText(text);
  ASSERT_TRUE(editor.Print("/home/user/Book.txt"));
  EXPECT_EQ(service.asked, 1);
  EXPECT_EQ(service.docName.toStdString(), "Book.txt");  // the dialog names its PDF after it
  const QString printed = PdfText(pdf);
  ASSERT_FALSE(printed.isEmpty()) << "pdftotext produced nothing";
  for (int i = 0; i < 150; ++i) {
    const QString mark = QStringLiteral("Line%1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(printed.count(mark), 1) << mark.toStdString();
    if (i % 10 == 0)
      for (int w = 0; w < 40; ++w) {
        const QRegularExpression word(QStringLiteral("\\bw%1x%2\\b").arg(i).arg(w));
        EXPECT_EQ(printed.count(word), 1) << word.pattern().toStdString();
      }
  }
  EXPECT_GT(PdfPages(pdf), 2);
  EXPECT_EQ(HiddenFiles(dir), QStringList{"out.pdf"});
}

// A PDF named through a link is printed into the file the link names, which keeps its mode and
// its group (where the test may give it one, as root); the link stays a link.
TEST(EditorControl, PrintingOverALinkReplacesTheFileItNamesAsItWas) {
  const std::string dir = testenv::MakeTempDir("print"), files = testenv::MakeTempDir("named");
  const std::string named = testenv::WriteFile(files + "/Named.pdf", "old");
  ASSERT_EQ(::chmod(named.c_str(), 0664), 0);
  const gid_t group = ::getuid() == 0 ? 65534 : ::getgid();
  ASSERT_EQ(::chown(named.c_str(), static_cast<uid_t>(-1), group), 0);
  const std::string link = dir + "/out.pdf";
  ASSERT_EQ(::symlink(named.c_str(), link.c_str()), 0);
  PdfPrinter service(QString::fromStdString(link));
  Install installed(&service);
  CEditorControl editor;
  editor.setPlainText("text");
  ASSERT_TRUE(editor.Print("doc"));
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(PdfPages(QString::fromStdString(named)), 1);
  ASSERT_EQ(::stat(named.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(HiddenFiles(dir), QStringList{"out.pdf"});
  EXPECT_EQ(HiddenFiles(files), QStringList{"Named.pdf"});
}

TEST(EditorControl, CancelledDialogPrintsNothingAndAnEmptyDocumentOnePage) {
  const std::string dir = testenv::MakeTempDir("print");
  const QString pdf = QString::fromStdString(dir + "/none.pdf");
  {
    PdfPrinter cancel(pdf, false);
    Install installed(&cancel);
    CEditorControl editor;
    editor.setPlainText("text");
    EXPECT_FALSE(editor.Print("doc"));
    EXPECT_FALSE(QFile::exists(pdf));
  }
  PdfPrinter service(pdf);
  Install installed(&service);
  CEditorControl empty;
  EXPECT_TRUE(empty.Print("empty"));
  EXPECT_EQ(PdfPages(pdf), 1);
}

// A file named in the print dialog that is not a regular file is refused before the print code
// opens it (a pipe would hold the window there for good), with a message saying what it is.
TEST(EditorControl, PrintingToAPipeADeviceOrAFolderIsRefusedByWhatItIs) {
  const std::string dir = testenv::MakeTempDir("print");
  const std::string fifo = dir + "/p.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir((dir + "/folder.pdf").c_str(), 0700);
  struct Case {
    std::string path;
    std::uint32_t error;
  } cases[] = {{fifo, ERROR_NAME_IS_PIPE},
               {"/dev/null", ERROR_NAME_IS_DEVICE},
               {dir + "/folder.pdf", ERROR_NAME_IS_FOLDER},
               {dir + "/missing/out.pdf", ERROR_OPEN_FAILED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PdfPrinter service(QString::fromStdString(c.path));
    Install installed(&service);
    plat::ui::ScriptedMessageBoxes boxes;
    CEditorControl editor;
    editor.setPlainText("text");
    EXPECT_FALSE(editor.Print("doc"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    const std::string text = boxes.calls[0].text.toStdString();
    EXPECT_NE(text.find(c.path), std::string::npos) << text;
    std::string reason = SystemErrorText(c.error);
    reason.resize(reason.size() - 2);
    EXPECT_EQ(text.rfind(reason, 0), 0u) << text;
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A PDF the disk takes only part of (here a lowered file size limit, as a full disk) never takes
// the name: the print says so, naming the file and the reason, an old file of that name stays as
// it was and nothing cut or hidden is left.
TEST(EditorControl, APrintTheDiskCannotHoldWholeLeavesNoCutFile) {
  const std::string dir = testenv::MakeTempDir("print");
  const QByteArray old("%PDF-1.4 an old file, kept whole");
  const std::string existing = testenv::WriteFile(dir + "/old.pdf", old.toStdString());
  QString text;
  for (int i = 0; i < 4000; ++i) text += QStringLiteral("line %1 of a text too long for the disk\n").arg(i * 7919);
  for (const std::string& path : {existing, dir + "/new.pdf"}) {
    SCOPED_TRACE(path);
    PdfPrinter service(QString::fromStdString(path));
    Install installed(&service);
    plat::ui::ScriptedMessageBoxes boxes;
    CEditorControl editor;
    editor.setPlainText(text);
    {
      testenv::FileSizeLimit full(20480);
      EXPECT_FALSE(editor.Print("doc"));
    }
    ASSERT_EQ(boxes.calls.size(), 1u);
    const std::string said = boxes.calls[0].text.toStdString();
    std::string reason = SystemErrorText(ERROR_FILE_TOO_LARGE);
    reason.resize(reason.size() - 2);
    EXPECT_EQ(said.rfind(reason, 0), 0u) << said;
    EXPECT_NE(said.find(path), std::string::npos) << said;
    if (path == existing)
      EXPECT_EQ(QByteArray::fromStdString(testenv::ReadFile(existing)), old);
    else
      EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_EQ(HiddenFiles(dir), QStringList{"old.pdf"});
  }
  // With room for it the same text prints whole.
  PdfPrinter service(QString::fromStdString(existing));
  Install installed(&service);
  CEditorControl editor;
  editor.setPlainText(text);
  ASSERT_TRUE(editor.Print("doc"));
  EXPECT_GT(PdfPages(QString::fromStdString(existing)), 40);
}

TEST(EditorControl, ALineTallerThanThePageEndsThePrinting) {
  const std::string dir = testenv::MakeTempDir("print");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir + "/tall.pdf"));
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A6), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  CEditorControl editor;
  QTextCharFormat huge;
  huge.setFontPointSize(400);
  editor.SetDefaultCharFormat(huge);
  editor.setPlainText("A\nB\nC");
  EXPECT_EQ(editor.PrintTo(printer, "tall"), 1);
}

// A logout or kill while a long text prints stops it between pages: an old file under the chosen
// name stays as it was, nothing hidden is left beside it, and no message box comes up. Run apart,
// since the signal ends the whole test program's session.
TEST(EditorControlDeathTest, ASessionEndStopsPrintingAndKeepsTheOldFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        const std::string dir = testenv::MakeTempDir("print");
        const QString pdf = QString::fromStdString(dir + "/out.pdf");
        const QByteArray old("old file, kept whole");
        {
          QFile f(pdf);
          if (!f.open(QIODevice::WriteOnly) || f.write(old) != old.size()) std::exit(2);
        }
        PdfPrinter service(pdf);
        Install installed(&service);
        plat::ui::ScriptedMessageBoxes boxes;
        CEditorControl editor;
        editor.setPlainText(QStringLiteral("a line of the long text to print\n").repeated(40000));
        // The signal comes once pages are going into the hidden file.
        std::thread killer([&] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (std::chrono::steady_clock::now() < end) {
            const QStringList names = HiddenFiles(dir);
            for (const QString& n : names)
              if (n.startsWith('.') && QFileInfo(QDir(QString::fromStdString(dir)), n).size() > 0) {
                std::raise(SIGTERM);
                return;
              }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        });
        const bool printed = editor.Print("Book.txt");
        killer.join();
        QFile f(pdf);
        const bool kept = f.open(QIODevice::ReadOnly) && f.readAll() == old;
        const bool clean = HiddenFiles(dir) == QStringList{"out.pdf"};
        std::exit(plat::ui::SessionEnding() && !printed && kept && clean && boxes.calls.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StatusPanes, ControlsSitOverTheirPanesOrOutOfSight) {
  QWidget window;
  plat::ui::PaneStatusBar bar(&window);
  bar.setGeometry(0, 0, 600, 22);
  bar.SetIndicators({102, 103, 104, 105});
  bar.SetParts({600 - 330, 600 - 230, 600 - 150, -1});
  bar.SetPaneText(1, "old");

  CStatusPaneProgress progress;
  CStatusPaneCombo language;
  ASSERT_TRUE(progress.Create(&bar, 103));
  ASSERT_TRUE(language.Create(&bar, 104));
  EXPECT_EQ(progress.geometry(), bar.ItemRect(1));
  EXPECT_EQ(language.geometry(), bar.ItemRect(2));
  EXPECT_EQ(bar.PaneText(1), "");  // the pane's own text is cleared
  EXPECT_EQ(PaneControlId(&language), 104);
  EXPECT_EQ(progress.minimum(), 0);
  EXPECT_EQ(progress.maximum(), 100);

  bar.resize(900, 22);
  bar.SetParts({900 - 330, 900 - 230, 900 - 150, -1});
  RepositionPaneControl(&language);
  EXPECT_EQ(language.geometry(), bar.ItemRect(2));
  RepositionPaneControl(nullptr);

  bar.SetParts({0, 0, 0, -1});  // a pane with no room
  QRect rect;
  EXPECT_EQ(GetStatusPaneRect(&bar, 103, rect), 0);
  EXPECT_EQ(rect.left(), bar.width() + 1);
  EXPECT_EQ(rect.width(), 1);
  EXPECT_EQ(GetStatusPaneRect(&bar, 105, rect), 1);
}

// A name longer than the pane is shown whole in the dropped list.
TEST(StatusPanes, DroppedListShowsWholeNames) {
  QWidget window;
  plat::ui::PaneStatusBar bar(&window);
  bar.setGeometry(0, 0, 600, 22);
  bar.SetIndicators({102, 103, 104, 105});
  bar.SetParts({600 - 330, 600 - 230, 600 - 150, -1});
  window.show();
  CStatusPaneCombo voice;
  ASSERT_TRUE(voice.Create(&bar, 105));
  const QString longName = "Chinese (Cantonese, latin as Jyutping)";
  voice.addItems({"slt", longName});
  EXPECT_GT(voice.WholeNamesWidth(), voice.fontMetrics().horizontalAdvance(longName));
  voice.showPopup();
  EXPECT_GT(voice.view()->width(), voice.fontMetrics().horizontalAdvance(longName));
  voice.hidePopup();
}

TEST(StatusPanes, DroppedListSize) {
  struct Case {
    int limit, count, top, bottom, screen, items;
  };
  const Case cases[] = {
      {0, 1, 500, 520, 1000, 2},      // at least two items
      {0, 10, 500, 520, 1000, 10},    // room enough
      {1, 10, 500, 520, 1000, 2},     // a limit of one still shows two
      {5, 100, 500, 520, 600, 5},     // a limit is not capped by the screen
      {0, 100, 300, 320, 1000, 66},   // capped at what fits below (68 heights, less two)
      {0, 100, 900, 920, 1000, 88},   // or above (90 heights, less two)
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.limit << "/" << k.count << " at " << k.top);
    EXPECT_EQ(CStatusPaneCombo::DropDownItems(k.limit, k.count, 10, k.top, k.bottom, k.screen), k.items);
  }
  CStatusPaneCombo one;
  one.addItem("English");
  EXPECT_EQ(one.DropDownItems(), 2);
  EXPECT_EQ(one.DropDownHeight() % 4, 0);  // four item heights
}

// A document taken in pieces is the text setPlainText gives, whatever falls on a piece's edge,
// and the editor goes on telling changes to its owner afterwards.
TEST(EditorControl, TextTakenInPiecesIsTheWholeTextAndStillMarksChanges) {
  struct Case {
    const char* what;
    QString text;
    qsizetype pieceSize;
  };
  const QString face = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");  // a surrogate pair at 1..2
  const Case cases[] = {
      // CR LF across an edge stays one line end, not two paragraphs.
      {"crlf on the edge", QStringLiteral("one\r\ntwo\r\nthree"), 4},
      {"a surrogate pair on the edge", face.repeated(5), 2},
      {"pieces of one character", QStringLiteral("x\ny\r\nz\rw"), 1},
      {"one piece", QStringLiteral("short text"), 1 << 20},
      {"empty", QString(), 3},
      {"a paragraph too long to cut, taken whole", QStringLiteral("word ").repeated(20000) + u'\n', 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOwner owner;
    CEditorControl editor;
    editor.SetOwner(&owner);
    editor.setPlainText(QStringLiteral("old text"));
    editor.textCursor().insertText("*");
    ASSERT_EQ(owner.title, "Untitled - Parlanto*");

    QTextEdit plain;
    plain.setPlainText(c.text);
    ASSERT_TRUE(editor.TakeTextInPieces(c.text, c.pieceSize));
    EXPECT_EQ(editor.toPlainText(), plain.toPlainText());
    EXPECT_EQ(editor.document()->blockCount(), plain.document()->blockCount());
    EXPECT_FALSE(editor.Modified());
    EXPECT_FALSE(editor.document()->isUndoAvailable());
    EXPECT_EQ(owner.title, "Untitled - Parlanto");
    editor.textCursor().insertText("x");
    EXPECT_EQ(owner.title, "Untitled - Parlanto*");
    EXPECT_TRUE(editor.document()->isUndoAvailable());
  }
}

// A logout or kill while a document goes in stops it between pieces: the editor is left empty
// (a part of a file is no document). Run apart, since the signal ends the whole test program's
// session.
TEST(EditorControlDeathTest, ASessionEndStopsTheTextBetweenPieces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        CEditorControl editor;
        editor.setPlainText(QStringLiteral("old text"));
        std::raise(SIGTERM);
        const bool whole = editor.TakeTextInPieces(QStringLiteral("line\n").repeated(1000), 64);
        std::exit(!whole && editor.toPlainText().isEmpty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {

// A key as the editor gets it, from the desktop's binding of a standard key.
void Press(QWidget& widget, QKeySequence::StandardKey key) {
  const QKeyCombination combination = QKeySequence::keyBindings(key).value(0)[0];
  QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
  QApplication::sendEvent(&widget, &press);
}

void Press(QWidget& widget, Qt::Key key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&widget, &press);
}

bool LastLineLaidOut(const QTextEdit& editor) {
  const QTextBlock last = editor.document()->lastBlock();
  return last.layout() && last.layout()->lineCount() > 0;
}

// A text of more than one piece, in short paragraphs.
QString LargeText() { return QStringLiteral("a line of the large text\n").repeated(6000); }

// Shows `editor` holding the large text, for a test run apart that a session end may end: exit
// code 2 when the text did not go in.
void ShowLargeTextOrExit(CEditorControl& editor) {
  editor.resize(400, 300);
  editor.show();
  if (!editor.TakeTextInPieces(LargeText())) std::exit(2);
}

}  // namespace

// Each edit is one step of Undo: a run of typing, of Backspace or of Delete with nothing else
// between, however the caret was moved before it (a key that does not move it still ends the run).
// The Undo command follows from the first edit, also one that leaves the caret where it was.
TEST(EditorControl, EachEditIsOneUndoStep) {
  using Keys = std::vector<std::pair<int, QString>>;  // key, text
  const QString home = QStringLiteral("home");
  struct Case {
    const char* what;
    int caret;
    Keys keys;
    std::vector<QString> undone;  // the text after each Undo, the last the text as it was
  };
  const Keys typed = {{Qt::Key_A, "a"}, {Qt::Key_B, "b"}, {Qt::Key_Space, " "}, {Qt::Key_C, "c"}};
  const Case cases[] = {
      {"a run of typing", 3, typed, {"one two"}},
      {"a run of Backspace", 7, {{Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""}}, {"one two"}},
      {"a run of Delete", 0, {{Qt::Key_Delete, ""}, {Qt::Key_Delete, ""}}, {"one two"}},
      {"Delete after Ctrl+Home each time", 0,
       {{Qt::Key_Delete, ""}, {Qt::Key_Home, home}, {Qt::Key_Delete, ""}, {Qt::Key_Home, home}, {Qt::Key_Delete, ""}},
       {"e two", "ne two", "one two"}},
      {"typing, then Backspace", 7, {{Qt::Key_X, "x"}, {Qt::Key_Y, "y"}, {Qt::Key_Backspace, ""}},
       {"one twoxy", "one two"}},
      {"typing on either side of a new line", 7, {{Qt::Key_X, "x"}, {Qt::Key_Return, "\r"}, {Qt::Key_Y, "y"}},
       {"one twox\n", "one twox", "one two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOwner owner;
    CEditorControl editor;
    editor.SetOwner(&owner);
    ASSERT_TRUE(editor.TakeTextInPieces(QStringLiteral("one two")));
    QTextCursor caret = editor.textCursor();
    caret.setPosition(c.caret);
    editor.setTextCursor(caret);
    owner.enabled.clear();
    bool first = true;
    for (const auto& [key, text] : c.keys) {
      if (text == home) {
        Press(editor, QKeySequence::MoveToStartOfDocument);
        continue;
      }
      Press(editor, Qt::Key(key), text);
      if (std::exchange(first, false)) {
        EXPECT_TRUE(owner.enabled[ID_CMD_UNDO]);
      }
    }
    for (const QString& expected : c.undone) {
      Press(editor, QKeySequence::Undo);
      EXPECT_EQ(editor.toPlainText(), expected);
    }
    EXPECT_FALSE(editor.document()->isUndoAvailable());
    EXPECT_FALSE(owner.enabled[ID_CMD_UNDO]);
  }
}

// Edits over a large stretch (a paste, Delete, Cut or typing over a large selection) go a piece
// at a time as one undo step of the editor's own: the text is what the text box would make of
// the same edit, and Undo and Redo, from the keys or the Edit menu, put each text back exactly.
TEST(EditorControl, LargeEditsAreUndoneAndRedoneWhole) {
  struct Case {
    const char* what;
    int selStart, selEnd;  // -1: to the end
    std::function<void(CEditorControl&)> edit;
    QString replacement;  // what the edit puts in place of the selection
  };
  const QString large = LargeText();
  const QString pasted = QStringLiteral("pasted\n").repeated(20000);
  const Case cases[] = {
      {"select all, Delete", 0, -1, [](CEditorControl& e) { Press(e, QKeySequence::Delete); }, QString()},
      {"Backspace", 5, -1, [](CEditorControl& e) { Press(e, Qt::Key_Backspace); }, QString()},
      {"typing over it", 0, 100000, [](CEditorControl& e) { Press(e, Qt::Key_X, QStringLiteral("x")); },
       QStringLiteral("x")},
      {"Cut", 10, -1, [](CEditorControl& e) { Press(e, QKeySequence::Cut); }, QString()},
      {"paste from the keys", 3, 3,
       [&](CEditorControl& e) {
         QApplication::clipboard()->setText(pasted);
         Press(e, QKeySequence::Paste);
       },
       pasted},
      {"paste from the menu over a selection", 0, 20,
       [&](CEditorControl& e) { e.ReplaceSelection(pasted); }, pasted},
      {"a short paste, the text box's own", 3, 3, [](CEditorControl& e) { e.ReplaceSelection("short"); },
       QStringLiteral("short")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOwner owner;
    CEditorControl editor;
    editor.SetOwner(&owner);
    editor.resize(400, 300);
    editor.show();
    ASSERT_TRUE(editor.TakeTextInPieces(large));
    const QString before = editor.document()->toRawText();
    const int end = c.selEnd < 0 ? editor.document()->characterCount() - 1 : c.selEnd;
    QTextCursor selection = editor.textCursor();
    selection.setPosition(c.selStart);
    selection.setPosition(end, QTextCursor::KeepAnchor);
    editor.setTextCursor(selection);
    const QString cut = selection.selectedText();

    QTextDocument expected;
    expected.setPlainText(large);
    QTextCursor boxsWay(&expected);
    boxsWay.setPosition(c.selStart);
    boxsWay.setPosition(end, QTextCursor::KeepAnchor);
    boxsWay.insertText(c.replacement);
    const QString after = expected.toRawText();

    c.edit(editor);
    EXPECT_EQ(editor.document()->toRawText(), after);
    EXPECT_EQ(editor.textCursor().position(), c.selStart + c.replacement.size());
    EXPECT_EQ(owner.title, "Untitled - Parlanto*");
    if (std::string(c.what) == "Cut") {
      EXPECT_EQ(QApplication::clipboard()->text(), QString(cut).replace(QChar::ParagraphSeparator, u'\n'));
    }

    Press(editor, QKeySequence::Undo);
    EXPECT_EQ(editor.document()->toRawText(), before);
    EXPECT_EQ(owner.title, "Untitled - Parlanto");
    EXPECT_FALSE(owner.enabled[ID_CMD_UNDO]);
    Press(editor, QKeySequence::Redo);
    EXPECT_EQ(editor.document()->toRawText(), after);
    editor.Undo();
    EXPECT_EQ(editor.document()->toRawText(), before);
    editor.Redo();
    EXPECT_EQ(editor.document()->toRawText(), after);
    EXPECT_TRUE(owner.enabled[ID_CMD_UNDO]);
  }
}

namespace {
bool LaidOut(const QTextBlock& block) { return block.isValid() && block.layout() && block.layout()->lineCount() > 0; }
}  // namespace

// A large edit lays out what the caret and the view need, not the whole text each time: the undo
// of a whole-text edit that puts the caret back at the top leaves the rest to be laid out between
// events, and a paste at the end of a large text keeps the text before it laid out as it was.
TEST(EditorControl, LargeEditsLayOutWhatTheCaretNeeds) {
  const QString large = LargeText() + LargeText();
  const QString pasted = QStringLiteral("pasted\n").repeated(20000);
  {
    SCOPED_TRACE("the undo of an edit over the whole text, back to the top");
    CEditorControl editor;
    editor.resize(400, 300);
    editor.show();
    ASSERT_TRUE(editor.TakeTextInPieces(large));
    editor.document()->documentLayout()->documentSize();
    SteppedEditOptions options;
    options.before = {0, 0};
    ASSERT_GE(ReplaceInPieces(editor.document(), 0, editor.document()->characterCount() - 1,
                              QString(large).replace(QStringLiteral("large"), QStringLiteral("LARGE")), options),
              0);
    editor.Undo();
    EXPECT_EQ(editor.toPlainText(), large);
    EXPECT_EQ(editor.textCursor().position(), 0);
    EXPECT_FALSE(LaidOut(editor.document()->lastBlock()));
  }
  {
    SCOPED_TRACE("a paste at the end");
    CEditorControl editor;
    editor.resize(400, 300);
    editor.show();
    ASSERT_TRUE(editor.TakeTextInPieces(large));
    Press(editor, QKeySequence::MoveToEndOfDocument);
    const QTextBlock middle = editor.document()->findBlock(large.size() / 2);
    ASSERT_TRUE(LaidOut(middle));
    // Never cleared to be laid out again, as each piece goes in.
    bool keptAll = true;
    QObject::connect(editor.document(), &QTextDocument::contentsChange,
                     [&](int, int, int) { keptAll = keptAll && LaidOut(middle); });
    editor.ReplaceSelection(pasted);
    EXPECT_EQ(editor.toPlainText(), large + pasted);
    EXPECT_TRUE(keptAll);
    EXPECT_TRUE(LaidOut(middle));
    EXPECT_TRUE(LaidOut(editor.textCursor().block()));
  }
}

namespace {

// Each case's editor holds a large text laid out only at its top; the signal comes after each
// case's set-up and before what it checks. The exit code: 0 when none went on.
int RunAfterTheSignal() {
  struct Case {
    const char* what;
    std::function<void(CEditorControl&)> before;  // before the signal
    std::function<void(CEditorControl&)> during;
    bool move;  // checked for laying out; every case for its text
  };
  const QString pasted = QStringLiteral("pasted\n").repeated(20000);
  const Case cases[] = {
      {"Ctrl+End", [](CEditorControl&) {}, [](CEditorControl& e) { Press(e, QKeySequence::MoveToEndOfDocument); },
       true},
      {"Ctrl+Shift+End", [](CEditorControl&) {},
       [](CEditorControl& e) { Press(e, QKeySequence::SelectEndOfDocument); }, true},
      {"Ctrl+A", [](CEditorControl&) {}, [](CEditorControl& e) { Press(e, QKeySequence::SelectAll); }, true},
      {"Delete of all", [](CEditorControl& e) { Press(e, QKeySequence::SelectAll); },
       [](CEditorControl& e) { Press(e, QKeySequence::Delete); }, false},
      {"paste", [&](CEditorControl&) { QApplication::clipboard()->setText(pasted); },
       [](CEditorControl& e) { Press(e, QKeySequence::Paste); }, false},
      {"undo of a large paste", [&](CEditorControl& e) { e.ReplaceSelection(pasted); },
       [](CEditorControl& e) { Press(e, QKeySequence::Undo); }, false},
  };
  std::vector<std::unique_ptr<CEditorControl>> editors;
  std::vector<QString> texts;
  for (const Case& c : cases) {
    auto& editor = editors.emplace_back(std::make_unique<CEditorControl>());
    ShowLargeTextOrExit(*editor);
    c.before(*editor);
    texts.push_back(editor->toPlainText());
    if (c.move && LastLineLaidOut(*editor)) std::exit(3);  // laid out lazily, between events
  }
  std::raise(SIGTERM);
  int failed = 0;
  for (size_t i = 0; i < editors.size(); ++i) {
    cases[i].during(*editors[i]);
    if ((cases[i].move && LastLineLaidOut(*editors[i])) || editors[i]->toPlainText() != texts[i]) {
      std::fprintf(stderr, "%s went on\n", cases[i].what);
      ++failed;
    }
  }
  return failed == 0 && plat::ui::SessionEnding() ? 0 : 1;
}

}  // namespace

// A logout or kill stops what would lay the whole large text out or edit all of it in one call:
// moving to its end, selecting all of it, deleting, pasting or undoing over megabytes. None of them
// goes on once the signal has come; the program ends without saving the text. Run apart, since
// the signal ends the whole test program's session.
TEST(EditorControlDeathTest, ASessionEndStopsLongMovesAndEditsOfTheWholeText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        std::exit(RunAfterTheSignal());
      },
      ::testing::ExitedWithCode(0), "");
}

// A logout or kill as a large selection goes to the clipboard (a Copy, a Cut, or selecting all,
// which the X desktop offers as the primary selection) stops reading its text: on tens of
// megabytes that takes a second or more in one go, during which the signal would wait. Nothing
// is pasted any more, so nothing of it goes. Run apart, since the signal ends the whole test
// program's session.
TEST(EditorControlDeathTest, ASessionEndStopsTakingALargeSelectionToTheClipboard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        CEditorControl editor;
        ShowLargeTextOrExit(editor);
        Press(editor, QKeySequence::SelectAll);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        std::raise(SIGTERM);
        Press(editor, QKeySequence::Copy);
        std::exit(plat::ui::SessionEnding() && QApplication::clipboard()->text().isEmpty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A logout or kill that comes as a large paste at the end of a large text is laid out for the
// caret: the caret is left nowhere the text is not laid out (its blinking, the window's painting
// or its loss of focus as it closes would lay all of it out in one go, which the end would wait
// for); the text, which the program does not save, goes instead. Run apart, since the signal ends
// the whole test program's session.
TEST(EditorControlDeathTest, ASessionEndAsALargePasteIsShownLeavesNothingToLayOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        CEditorControl editor;
        ShowLargeTextOrExit(editor);
        Press(editor, QKeySequence::MoveToEndOfDocument);
        // The document tells of each piece of the paste before it is laid out: the signal comes
        // with the first.
        QObject::connect(editor.document(), &QTextDocument::contentsChange, [](int, int, int added) {
          if (added > 0) std::raise(SIGTERM);
        });
        editor.ReplaceSelection(QStringLiteral("pasted\n").repeated(20000));
        const QTextBlock caret = editor.textCursor().block();
        const bool nothingToLayOut =
            editor.document()->isEmpty() || (caret.layout() && caret.layout()->lineCount() > 0);
        std::exit(plat::ui::SessionEnding() && nothingToLayOut ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
