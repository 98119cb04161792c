#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QMouseEvent>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "colourbutton.h"
#include "dialogguard.h"
#include "dialogservice.h"
#include "dialogunits.h"
#include "longtext.h"
#include "menus.h"
#include "messagebox.h"
#include "statusbar.h"
#include "statuslabel.h"
#include "trayicon.h"
#include "testenv.h"
#include "treesheet.h"
#include "wrapcheckbox.h"

using namespace plat::ui;

namespace {

// Answers every dialog from a script.
class ScriptedDialogs : public DialogService {
 public:
  std::optional<QColor> colour;
  int colourAsked = 0;
  std::optional<QColor> ChooseColour(QWidget*, const QColor&) override {
    ++colourAsked;
    return colour;
  }
};

struct InstallDialogs {
  explicit InstallDialogs(DialogService* s) { SetDialogs(s); }
  ~InstallDialogs() { SetDialogs(nullptr); }
};

}  // namespace

TEST(DialogUnits, ScaleWithTheFontsBaseUnits) {
  QFont small = DialogFont();
  QFont big = small;
  big.setPointSize(small.pointSize() * 2);
  const DialogBaseUnits u = BaseUnitsOf(small);
  EXPECT_GT(u.x, 0);
  EXPECT_GT(u.y, u.x);
  // Four horizontal units are one average character, eight vertical units one line.
  EXPECT_EQ(DluToPixelsX(small, 4), u.x);
  EXPECT_EQ(DluToPixelsY(small, 8), u.y);
  EXPECT_GT(DluToPixelsX(big, 100), DluToPixelsX(small, 100));
}

TEST(Menus, CommandsAreFoundEnabledAndLabelledThroughSubMenusAndToolbars) {
  QMenuBar bar;
  QMenu* edit = bar.addMenu("&Edit");
  QMenu* sub = edit->addMenu("More");
  AddCommand(edit, 32785, "Cu&t");
  AddCommand(sub, 32785, "Cu&t");
  AddCommand(edit, 32805, "&Copy");
  QToolBar tools;
  AddCommand(&tools, 32785, "Cut");

  EXPECT_EQ(FindCommands(&bar, 32785).size(), 2);
  EXPECT_TRUE(EnableCommand(&bar, 32785, false));
  EXPECT_TRUE(EnableCommand(&tools, 32785, false));
  for (QAction* a : FindCommands(&bar, 32785)) EXPECT_FALSE(a->isEnabled());
  EXPECT_FALSE(FindCommands(&tools, 32785).front()->isEnabled());
  EXPECT_TRUE(FindCommands(&bar, 32805).front()->isEnabled());
  EXPECT_FALSE(EnableCommand(&bar, 99999, true));

  EXPECT_EQ(WithAcceleratorLabel("&Open...", "Ctrl+O", true), "&Open...\tCtrl+O");
  EXPECT_EQ(WithAcceleratorLabel("&Open...", "Ctrl+O", false), "&Open...\t Ctrl+O");
  EXPECT_EQ(WithAcceleratorLabel("&Options", "", false), "&Options");
}

TEST(Menus, DefaultItemIsBoldAndMovesCleanly) {
  QMenu menu;
  QAction* a = AddCommand(&menu, 1, "Show");
  QAction* b = AddCommand(&menu, 2, "Exit");
  SetDefaultItem(&menu, a);
  EXPECT_EQ(menu.defaultAction(), a);
  EXPECT_TRUE(a->font().bold());
  SetDefaultItem(&menu, b);
  EXPECT_FALSE(a->font().bold());
  EXPECT_TRUE(b->font().bold());
}


TEST(Tray, AnswersFlagGatesTheDoubleClickAndTheMenu) {
  QMenu menu;
  int shown = 0;
  QAction* show = AddCommand(&menu, 32779, "&Show/Hide window");
  AddCommand(&menu, 32778, "E&xit");
  QObject::connect(show, &QAction::triggered, [&] { ++shown; });
  TrayIcon tray;
  tray.Create(QIcon(), "Parlanto", &menu, 0);
  EXPECT_EQ(menu.defaultAction(), show);
  EXPECT_TRUE(show->font().bold());

  tray.OnActivated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(shown, 1);
  {
    TrayAnswersOff modal(&tray);
    EXPECT_FALSE(tray.Answers());
    tray.OnActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(shown, 1);
  }
  EXPECT_TRUE(tray.Answers());
  tray.OnActivated(QSystemTrayIcon::Trigger);  // a single click is not the default item
  EXPECT_EQ(shown, 1);
  tray.SetTooltip("Book - Parlanto");
  EXPECT_EQ(tray.Tooltip(), "Book - Parlanto");
}

TEST(Tray, WithoutATrayHidingMinimisesInstead) {
  if (TrayIcon::Available()) GTEST_SKIP() << "this desktop has a tray";
  QWidget window;
  window.show();
  TrayIcon tray;
  EXPECT_FALSE(tray.HideWindow(&window));
  EXPECT_TRUE(window.isVisible());  // still reachable from the task bar
  EXPECT_TRUE(window.isMinimized());
  TrayIcon::RestoreWindow(&window, false);
  EXPECT_FALSE(window.isMinimized());
}

TEST(ColourButton, KeepsTheStoredNumberAndNotifiesOnlyOnAChoice) {
  ScriptedDialogs dialogs;
  InstallDialogs installed(&dialogs);
  ColourButton button;
  QList<COLORREF> seen;
  QObject::connect(&button, &ColourButton::colourChanged, [&](COLORREF c) { seen.append(c); });

  button.SetColour(0x00123456);
  EXPECT_EQ(button.Colour(), 0x00123456u);
  EXPECT_EQ(ToQColor(0x00123456), QColor(0x56, 0x34, 0x12));  // 0x00BBGGRR
  EXPECT_TRUE(seen.isEmpty());

  button.ChooseColour(Rgb(255, 0, 0));
  button.ChooseColour(Rgb(255, 0, 0));  // the same colour again is no change
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0], 0x000000FFu);

  dialogs.colour.reset();  // "more colours" cancelled
  button.ChooseMoreColours();
  EXPECT_EQ(button.Colour(), 0x000000FFu);
  dialogs.colour = QColor(1, 2, 3);
  button.ChooseMoreColours();
  EXPECT_EQ(button.Colour(), 0x00030201u);
  EXPECT_EQ(dialogs.colourAsked, 2);
  EXPECT_EQ(ColourButton::Palette().size(), 40);
}

namespace {

class CountingPage : public PropertyPage {
 public:
  explicit CountingPage(const QString& caption) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(caption, this));
  }
  bool OnInitDialog() override {
    ++created;
    return true;
  }
  void OnOK() override { ++saved; }
  void OnCancel() override { ++cancelled; }
  void OnShowPage(bool shown) override { (shown ? shownAgain : hidden)++; }
  int created = 0, saved = 0, cancelled = 0, shownAgain = 0, hidden = 0;
};

}  // namespace

TEST(TreeSheet, TreeSharesGroupsAndPagesAreCreatedWhenFirstShown) {
  CountingPage voice("Voice::Voice settings"), output("Voice::Voice output settings"),
      actions("Others::Actions"), about("About::About Parlanto");
  TreePropertySheet sheet("Options");
  for (CountingPage* p : {&voice, &output, &actions, &about}) sheet.AddPage(p);
  sheet.SetEmptyPageText("Please select a child item of '%s'.");
  sheet.BuildTree();

  ASSERT_EQ(sheet.Tree()->topLevelItemCount(), 3);
  EXPECT_EQ(sheet.Tree()->topLevelItem(0)->text(0), "Voice");
  EXPECT_EQ(sheet.Tree()->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(sheet.Tree()->topLevelItem(1)->text(0), "Others");
  EXPECT_EQ(voice.created, 1);  // the active page
  EXPECT_EQ(output.created + actions.created + about.created, 0);

  sheet.Tree()->setCurrentItem(sheet.Tree()->topLevelItem(1));  // a group node
  EXPECT_EQ(voice.hidden, 1);
  EXPECT_EQ(sheet.ActivePage(), &voice);  // the last page stays the one noted
  sheet.Tree()->setCurrentItem(sheet.Tree()->topLevelItem(0)->child(1));
  EXPECT_EQ(output.created, 1);
  sheet.Tree()->setCurrentItem(sheet.Tree()->topLevelItem(0)->child(0));
  sheet.Tree()->setCurrentItem(sheet.Tree()->topLevelItem(0)->child(1));
  EXPECT_EQ(output.created, 1);
  EXPECT_EQ(voice.shownAgain, 1);
}

namespace {

// A page whose content asks for a width: built with the page, as most pages are, or made at
// once and hidden when the page is built in a sheet, as About's OK, which serves it alone.
class WidePage : public PropertyPage {
 public:
  WidePage(const QString& caption, int contentWidth, bool hiddenInSheet)
      : m_width(contentWidth), m_hidden(hiddenInSheet) {
    setWindowTitle(caption);
    m_row = new QHBoxLayout;
    m_row->addWidget(new QLabel(caption, this));
    auto* all = new QVBoxLayout(this);
    all->addLayout(m_row);
    if (m_hidden) AddContent();
  }
  bool OnInitDialog() override {
    if (!m_hidden) AddContent();
    if (m_hidden && InSheet()) m_content->hide();
    return true;
  }

 private:
  void AddContent() {
    m_content = new QPushButton(QStringLiteral("Save"), this);
    m_content->setMinimumWidth(m_width);
    m_row->addWidget(m_content);
  }
  int m_width;
  bool m_hidden;
  QHBoxLayout* m_row;
  QPushButton* m_content = nullptr;
};

}  // namespace

// A page built only when it is first shown, after the sheet took its size: the sheet grows for
// it within the screen, so nothing of it lies beyond the sheet's edge; a page the screen cannot
// hold scrolls with a bar; a control hidden when the page is built asks no room.
TEST(TreeSheet, APageBuiltLaterFitsTheSheetWithinTheScreen) {
  const int screenWidth = QApplication::primaryScreen()->availableGeometry().width();
  const struct {
    const char* what;
    int width;
    bool hidden;
  } cases[] = {
      {"wider than the first page", screenWidth / 2, false},
      {"wider than the screen", screenWidth * 2, false},
      {"wide only alone", screenWidth * 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingPage first("G::First");
    WidePage later("G::Later", c.width, c.hidden);
    TreePropertySheet sheet("Options");
    sheet.AddPage(&first);
    sheet.AddPage(&later);
    sheet.BuildTree();
    sheet.FitToScreen();
    sheet.show();
    ASSERT_TRUE(testenv::SpinUntil([&] { return sheet.isVisible(); }));
    const int before = sheet.width();
    ASSERT_LT(before, c.width);
    sheet.SetActivePage(&later);
    auto* pages = sheet.findChild<QScrollArea*>();
    ASSERT_NE(pages, nullptr);
    const bool overScreen = c.width > screenWidth && !c.hidden;
    // The layout settles on the next turn of the event loop.
    EXPECT_TRUE(testenv::SpinUntil([&] {
      return overScreen ? pages->horizontalScrollBar()->isVisible()
                        : pages->widget()->width() <= pages->viewport()->width();
    }, 2000)) << pages->widget()->width() << " in " << pages->viewport()->width();
    EXPECT_LE(sheet.width(), screenWidth);
    if (c.hidden) {
      EXPECT_LT(later.minimumWidth(), screenWidth / 2);
    }
    sheet.hide();
  }
}

namespace {

// A page taller than a small sheet: a column of rows under a first line.
class TallPage : public PropertyPage {
 public:
  explicit TallPage(const QString& caption) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    first = new QLabel(caption + " first line", this);
    layout->addWidget(first);
    for (int row = 0; row < 40; ++row) layout->addWidget(new QPushButton(QString("Row %1").arg(row), this));
  }
  QLabel* first = nullptr;
};

}  // namespace

// The pages share one scroller: scrolled down on one, every other page (and the same again, and
// a group's note) still opens at its top with its first line in sight.
TEST(TreeSheet, EveryPageOpensAtItsTop) {
  TallPage a("G::A"), b("G::B"), c("H::C");
  TreePropertySheet sheet("Options");
  for (TallPage* p : {&a, &b, &c}) sheet.AddPage(p);
  sheet.BuildTree();
  sheet.resize(sheet.minimumSizeHint().width(), 300);
  sheet.show();
  ASSERT_TRUE(testenv::SpinUntil([&] { return sheet.isVisible(); }));
  auto* pages = sheet.findChild<QScrollArea*>();
  ASSERT_NE(pages, nullptr);
  QScrollBar* down = pages->verticalScrollBar();
  const struct {
    const char* what;
    TallPage* from;
    QTreeWidgetItem* to;
    TallPage* shown;  // none: the group's note
  } steps[] = {
      {"a page not shown before", &a, sheet.Tree()->topLevelItem(0)->child(1), &b},
      {"a page shown before", &b, sheet.Tree()->topLevelItem(0)->child(0), &a},
      {"a page of another group", &a, sheet.Tree()->topLevelItem(1)->child(0), &c},
      {"a group", &c, sheet.Tree()->topLevelItem(0), nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    sheet.SetActivePage(step.from);
    ASSERT_TRUE(testenv::SpinUntil([&] { return down->maximum() > 0; }, 2000));
    down->setValue(down->maximum());
    sheet.Tree()->setCurrentItem(step.to);
    QCoreApplication::processEvents();
    EXPECT_EQ(down->value(), down->minimum());
    if (step.shown) {
      const QPoint top = step.shown->first->mapTo(pages->viewport(), QPoint(0, 0));
      EXPECT_GE(top.y(), 0);
    }
  }
}

TEST(TreeSheet, OkAndCancelReachOnlyThePagesShown) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    CountingPage a("G::A"), b("G::B"), c("H::C");
    {
      TreePropertySheet sheet("Options");
      for (CountingPage* p : {&a, &b, &c}) sheet.AddPage(p);
      sheet.SetActivePage(&b);
      sheet.BuildTree();
      sheet.SetActivePage(&c);
      if (ok)
        sheet.OkButton()->click();
      else
        sheet.CancelButton()->click();
      EXPECT_EQ(sheet.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    }
    EXPECT_EQ(a.created, 0);
    EXPECT_EQ(a.saved + a.cancelled, 0);
    EXPECT_EQ(ok ? b.saved : b.cancelled, 1);
    EXPECT_EQ(ok ? c.saved : c.cancelled, 1);
    EXPECT_EQ(ok ? b.cancelled : b.saved, 0);
    EXPECT_EQ(c.parent(), nullptr);  // handed back to its owner
  }
}

TEST(TreeSheet, GroupNodeShowsTheNoteAndAPageRunsAlone) {
  CountingPage page("GUI::Effect settings");
  {
    TreePropertySheet sheet("Options");
    sheet.AddPage(&page);
    sheet.SetCaptionTranslator([](const QString& s) { return QString(s).replace("GUI", "Oberfläche"); });
    sheet.SetEmptyPageText("Bitte '%s' wählen.");
    sheet.BuildTree();
    sheet.Tree()->setCurrentItem(sheet.Tree()->topLevelItem(0));
    const auto labels = sheet.findChildren<QLabel*>();
    bool found = false;
    for (QLabel* l : labels) found = found || l->text() == "Bitte 'Oberfläche' wählen.";
    EXPECT_TRUE(found);
  }
  // The same page alone: done() ends it, and it is created once only.
  QMetaObject::invokeMethod(&page, [&] { page.done(QDialog::Accepted); }, Qt::QueuedConnection);
  EXPECT_EQ(page.RunModal(), QDialog::Accepted);
  EXPECT_FALSE(page.InSheet());
  EXPECT_EQ(page.created, 1);
}

namespace {

// Runs the font dialog on initial and presses OK in it once it is open, after `look` has seen it;
// what the dialog handed back.
std::optional<QFont> AcceptFontDialog(const QFont& initial, const std::function<void(QFontDialog&)>& look) {
  testenv::AnswersRealDialogs accepted;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
      poll.stop();
      look(*dialog);
      dialog->accept();
    }
  });
  poll.start();
  return plat::ui::Dialogs().ChooseFont(nullptr, initial);
}

}  // namespace

// The font dialog starts on the font it is given, upright where it is upright, so that OK alone
// hands the same font back.
TEST(FontDialog, OkAloneGivesTheFontBack) {
  for (const char* family : {"DejaVu Sans", "DejaVu Serif"}) {
    SCOPED_TRACE(family);
    QFont initial;
    initial.setFamilies({QString::fromLatin1(family)});
    initial.setPixelSize(13);
    QFont shown;
    const std::optional<QFont> chosen =
        AcceptFontDialog(initial, [&](QFontDialog& dialog) { shown = dialog.currentFont(); });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_FALSE(shown.italic()) << shown.styleName().toStdString();
    EXPECT_FALSE(chosen->italic()) << chosen->styleName().toStdString();
    EXPECT_EQ(chosen->family(), QString::fromLatin1(family));
    EXPECT_EQ(chosen->weight(), QFont::Normal);
  }
}

// A family whose heavy style is lighter than bold (URW Gothic's "Demi", where installed): OK on
// it hands back a bold font of the family by its name alone, which shows as that style again.
TEST(FontDialog, OkOnAHeavyStyleGivesItBackAsBold) {
  if (!QFontDatabase::hasFamily(QStringLiteral("URW Gothic"))) GTEST_SKIP() << "URW Gothic is not installed";
  QFont initial;
  initial.setFamilies({QStringLiteral("URW Gothic")});
  initial.setPixelSize(20);
  initial.setWeight(QFont::Bold);
  QString shownStyle;
  const std::optional<QFont> chosen =
      AcceptFontDialog(initial, [&](QFontDialog& dialog) { shownStyle = dialog.currentFont().styleName(); });
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(shownStyle, "Demi");
  EXPECT_EQ(chosen->family(), "URW Gothic");
  EXPECT_EQ(chosen->weight(), QFont::Bold);
  EXPECT_EQ(QFontInfo(*chosen).styleName(), "Demi");
}

// Print to a file that is a pipe, a device or a folder: the print dialog says what the name is
// and stays open, instead of waiting in the open of a pipe nobody reads. A free name prints.
TEST(PrintDialog, AnOutputFileThatIsNoRegularFileIsRefusedWithoutOpeningIt) {
  const std::string dir = testenv::MakeTempDir("print");
  const std::string fifo = dir + "/p.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Links to no file yet: one into a folder that is there, one into a folder that is not.
  ASSERT_EQ(::mkdir((dir + "/t").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("t/none.pdf", (dir + "/dang.pdf").c_str()), 0);
  ASSERT_EQ(::symlink("gone/none.pdf", (dir + "/lost.pdf").c_str()), 0);
  struct Case {
    std::string file;
    const char* reason;  // empty: the dialog takes the name, or asks about it
    int answer = 0;      // to the question whether the file may be replaced; 0 when none is asked
  } cases[] = {{fifo, "The name is a pipe (FIFO), not a regular file."},
               {"/dev/null", "The name is a device, not a regular file."},
               {dir, "The name is a folder, not a file."},
               {dir + "/lost.pdf", "The name is a symbolic link to a file in a folder that does not exist, so nothing "
                                   "can be written there."},
               {dir + "/new.pdf", ""},
               {dir + "/dang.pdf", "", IDNO},
               {dir + "/dang.pdf", "", IDYES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " answered " + std::to_string(c.answer));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(c.file));
    plat::ui::ScriptedMessageBoxes boxes({c.answer});
    testenv::AnswersRealDialogs pressed;  // the real print dialog, its buttons pressed below
    bool stayedOpen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll.stop();
      auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_NE(buttons, nullptr);
      buttons->button(QDialogButtonBox::Ok)->click();
      stayedOpen = dialog->isVisible();
      if (stayedOpen) buttons->button(QDialogButtonBox::Cancel)->click();
    });
    poll.start();
    const bool accepted = plat::ui::Dialogs().ChoosePrinter(nullptr, printer);
    const bool takes = *c.reason == '\0' && c.answer != IDNO;
    EXPECT_EQ(accepted, takes);
    EXPECT_EQ(stayedOpen, !takes);
    if (*c.reason) {
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text.toStdString(), std::string(c.reason) + " " + c.file);
    } else if (c.answer) {
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text.toStdString(), "dang.pdf already exists.\nDo you want to replace it?");
    } else {
      EXPECT_TRUE(boxes.calls.empty());
    }
    if (takes) {
      EXPECT_EQ(printer.outputFileName().toStdString(), c.file);
    }
    // The dialog looked at the names and made nothing: the links stay, naming no file.
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/dang.pdf"), "t/none.pdf");
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/lost.pdf"), "gone/none.pdf");
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/t"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/new.pdf"));
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A name typed without an extension in the save dialog gets the one it is given, and the question
// before replacing names the file that will be written, not an existing file of the name typed.
TEST(SaveDialog, ATypedNameIsAskedAboutWithTheExtensionItGets) {
  struct Case {
    const char* typed;
    std::vector<std::string> there;  // files in the folder before
    const char* chosen;               // the name handed back
    const char* asked;                // the file the question names ("" no question)
    const char* link = "";            // a link to no file yet in the folder before
  } cases[] = {
      {"null", {"null"}, "null.mp3", ""},
      {"null", {"null", "null.mp3"}, "null.mp3", "null.mp3"},
      {"talk.ogg", {"talk.ogg"}, "talk.ogg", "talk.ogg"},
      // A link to no file yet is a name that is taken: what is saved goes to the file it names.
      {"dang", {}, "dang.mp3", "dang.mp3", "dang.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with " + std::to_string(c.there.size()) + " files there");
    const std::string dir = testenv::MakeTempDir("save");
    for (const std::string& name : c.there) testenv::WriteFile(dir + "/" + name, "keep");
    if (*c.link) {
      ASSERT_EQ(::symlink("gone.mp3", (dir + "/" + c.link).c_str()), 0);
    }
    testenv::AnswersRealDialogs typed;  // the real dialog and its question, answered below
    QStringList questions;
    bool filled = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        questions << box->text();
        QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !filled) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return;
        filled = true;
        name->setText(QString::fromUtf8(c.typed));
        QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
      }
    });
    poll.start();
    const QString chosen = plat::ui::Dialogs().SaveFileName(
        nullptr, QString(), QString::fromStdString(dir + "/proposed.mp3"), QStringLiteral("MP3 files (*.mp3);;All files (*)"),
        QStringLiteral("mp3"));
    poll.stop();
    EXPECT_EQ(chosen.toStdString(), dir + "/" + c.chosen);
    if (*c.asked) {
      ASSERT_EQ(questions.size(), 1);
      EXPECT_TRUE(questions[0].startsWith(QString::fromUtf8(c.asked) + QStringLiteral(" already exists")))
          << questions[0].toStdString();
    } else {
      EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();
    }
  }
}

// A name that cannot take a file (a link into a folder that is missing), or that the caller
// refuses (here the file its job reads), is refused before any question about replacing it, with
// its reason, and the dialog comes back for another name.
TEST(SaveDialog, ANameThatCannotBeTakenIsNeverAskedAboutAndTheDialogComesBack) {
  const std::string dir = testenv::MakeTempDir("save");
  const std::string self = testenv::WriteFile(dir + "/self.mp3", "what the job reads");
  ASSERT_EQ(::symlink("gone/lost.mp3", (dir + "/lost.mp3").c_str()), 0);
  testenv::AnswersRealDialogs typed;
  QStringList boxes;
  QStringList names = {"lost.mp3", "self.mp3", "other.mp3"};
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->text().remove(QChar(0x200B));  // the marks where a long path may break
      QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible() && !names.isEmpty()) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      name->setText(names.takeFirst());
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    }
  });
  poll.start();
  QStringList looked;
  const QString chosen = plat::ui::Dialogs().SaveFileName(
      nullptr, QString(), QString::fromStdString(dir + "/proposed.mp3"), QStringLiteral("MP3 files (*.mp3)"),
      QStringLiteral("mp3"), [&](const QString& name) {
        looked << QFileInfo(name).fileName();
        return QFileInfo(name).fileName() == "self.mp3" ? QStringLiteral("Not over what is read.") : QString();
      });
  poll.stop();
  EXPECT_EQ(chosen.toStdString(), dir + "/other.mp3");
  EXPECT_EQ(looked, (QStringList{"self.mp3", "other.mp3"}));
  EXPECT_EQ(boxes, (QStringList{"The name is a symbolic link to a file in a folder that does not exist, so nothing can "
                                "be written there. " + QString::fromStdString(dir) + "/lost.mp3",
                                "Not over what is read."}));
  EXPECT_EQ(testenv::ReadFile(self), "what the job reads");
}

// Underline and strikeout cannot be stored with a font: the dialog offers neither, and a font
// that comes in with them goes back without.
TEST(FontDialog, OffersNoEffectsItCannotKeep) {
  QFont initial;
  initial.setFamilies({QStringLiteral("DejaVu Sans")});
  initial.setPixelSize(13);
  initial.setUnderline(true);
  initial.setStrikeOut(true);
  int visibleEffects = -1;
  const std::optional<QFont> chosen = AcceptFontDialog(initial, [&](QFontDialog& dialog) {
    visibleEffects = 0;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) visibleEffects += box->isVisible() ? 1 : 0;
  });
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(visibleEffects, 0);
  EXPECT_FALSE(chosen->underline());
  EXPECT_FALSE(chosen->strikeOut());
}

TEST(StatusBar, PanesFollowTheirEdgesAndEmptyPanesHaveNoRectangle) {
  PaneStatusBar bar;
  bar.resize(600, 22);
  bar.SetIndicators({102, 103, 104, 105});
  EXPECT_EQ(bar.CommandToIndex(104), 2);
  EXPECT_EQ(bar.CommandToIndex(999), -1);
  bar.SetParts({600 - 330, 600 - 230, 600 - 150, -1});
  const QRect progress = bar.ItemRect(1);
  EXPECT_GT(progress.left(), 600 - 330);
  EXPECT_LE(progress.right(), 600 - 230);
  EXPECT_GE(progress.width(), 95);
  EXPECT_GT(bar.ItemRect(3).width(), 100);
  bar.SetParts({600, 600, 600, -1});  // no room left for the middle panes
  EXPECT_TRUE(bar.ItemRect(1).isEmpty());
  bar.SetPaneText(0, "Ready.");
  EXPECT_EQ(bar.PaneText(0), "Ready.");
}

TEST(WrapCheckBox, WrapsWhereItIsNarrowAndKeepsItsWholeText) {
  const QString text = "Close button [X] minimizes the main window instead of terminating the application";
  WrapCheckBox box(text);
  EXPECT_EQ(box.text(), text);
  QCheckBox plain(text);
  // Narrower than its one line, never narrower than its longest word.
  EXPECT_LT(box.minimumSizeHint().width(), plain.sizeHint().width() / 3);
  EXPECT_TRUE(box.hasHeightForWidth());
  const int wide = box.heightForWidth(plain.sizeHint().width() + 20);
  EXPECT_GE(box.heightForWidth(plain.sizeHint().width() / 3), 3 * wide / 2);
  // The whole box, text included, toggles it.
  box.resize(plain.sizeHint().width() / 3, box.heightForWidth(plain.sizeHint().width() / 3));
  box.show();
  const QPointF at(box.width() - 4, box.height() - 4);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, box.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &event);
  }
  EXPECT_TRUE(box.isChecked());
}

// A status line never widens its window: a long path wraps within the window's width, broken
// where it must, on a few lines; a text longer than those hold ends in an ellipsis and shows
// whole as the tooltip. The label's text is the whole text.
TEST(StatusLabel, WrapsWithinItsWindowAndShowsACutTextWholeAsItsTip) {
  const QString path = testenv::LongPath();
  const struct {
    const char* what;
    QString text;
    int leastLines;
    bool cut;
  } rows[] = {
      {"a short text", "Ready.", 1, false},
      {"a path", "Can't access " + path, 2, false},
      {"a text longer than its lines hold", (path + ' ').repeated(4), StatusLabel::kMostLines, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QWidget window;
    auto* label = new StatusLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QListWidget(&window), 1);
    layout->addWidget(label);
    window.resize(460, 300);
    window.show();
    ASSERT_TRUE(testenv::SpinUntil([&] { return window.isVisible(); }));
    label->setText(row.text);
    const QFontMetrics metrics(label->font());
    const int lines = row.leastLines;
    // The layout settles on the next turn of the event loop.
    EXPECT_TRUE(testenv::SpinUntil([&] { return label->height() >= lines * metrics.lineSpacing() - metrics.leading(); }, 2000))
        << label->height();
    EXPECT_EQ(window.width(), 460);
    EXPECT_LE(window.minimumSizeHint().width(), 460);
    EXPECT_LE(label->heightForWidth(label->width()), StatusLabel::kMostLines * metrics.lineSpacing());
    EXPECT_EQ(label->text(), row.text);
    EXPECT_EQ(label->IsCut(), row.cut);
    EXPECT_EQ(label->ShownToolTip(), row.cut ? row.text : QString());
  }
}

// A label kept at a fixed number of lines stays that high whatever it says: its window keeps its
// size as texts come and go, and a text longer than its lines is cut and shown whole as its tip.
TEST(StatusLabel, KeptAtItsLinesItNeverResizesItsWindow) {
  QWidget window;
  auto* label = new StatusLabel(&window);
  label->setAlignment(Qt::AlignCenter);
  label->SetFixedLines(2);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QListWidget(&window), 1);
  layout->addWidget(label);
  window.show();
  ASSERT_TRUE(testenv::SpinUntil([&] { return window.isVisible(); }));
  const QSize size = window.size();
  const int height = label->height();
  const std::pair<QString, bool> rows[] = {
      {QString(), false}, {QStringLiteral("Ready."), false}, {(testenv::LongPath() + ' ').repeated(4), true}};
  for (const auto& [text, cut] : rows) {
    SCOPED_TRACE(text.toStdString());
    label->setText(text);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), size);
    EXPECT_EQ(label->height(), height);
    EXPECT_EQ(label->IsCut(), cut);
    EXPECT_EQ(label->ShownToolTip(), cut ? text : QString());
  }
}

// A pane's text that the pane cuts short shows whole when hovered, under the pane's own tip.
TEST(StatusBar, APaneShowsItsCutTextWholeAsItsTip) {
  PaneStatusBar bar;
  bar.resize(600, 22);
  bar.SetIndicators({102, 103});
  bar.SetParts({300, -1});
  bar.SetPaneTooltip(0, "Status");
  bar.SetPaneText(0, "Ready.");
  EXPECT_EQ(bar.PaneToolTip(0), "Status");
  const QString cut = "Can't access " + testenv::LongPath();
  bar.SetPaneText(0, cut);
  EXPECT_EQ(bar.PaneToolTip(0), "Status\n" + cut);
  bar.SetPaneText(1, cut);  // a pane without a tip of its own
  EXPECT_EQ(bar.PaneToolTip(1), cut);
}
