// Renders the controls and dialogs into build/screenshots/ when SCREENSHOTS is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "colourbutton.h"
#include "dialogservice.h"
#include "dialogunits.h"
#include "editorcontrol.h"
#include "menus.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "screenshot.h"
#include "statusbar.h"
#include "statuspanes.h"
#include "transparentpicture.h"
#include "textlabel.h"
#include "treesheet.h"
#include "warningdialog.h"

namespace {

// Expands to a bare if statement, so it must stand as a statement on its own at the top of a test
// body. When testenv::ScreenshotsWanted() is false, the test is skipped with the given message
// instead of failing.
#define NEED_SCREENSHOTS() \
  if (!testenv::ScreenshotsWanted()) GTEST_SKIP() << "SCREENSHOTS is not set"

// Three newline-terminated lines of prose. Tests repeat it when they need enough text to scroll a
// box or fill printed pages.
const char kSample[] =
    "Ask not what your country can do for you, ask what you can do for your country.\n"
    "We choose to go to the moon in this decade and do the other things, not because they are "
    "easy, but because they are hard.\n"
    "The only thing we have to fear is fear itself.\n";

// A default-constructed QColor is invalid, so leaving bg out sets no background property in the
// returned format at all, rather than setting a black or empty one.
QTextCharFormat Colour(QColor fg, QColor bg = QColor()) {
  QTextCharFormat f;
  f.setForeground(fg);
  if (bg.isValid()) f.setBackground(bg);
  return f;
}

}  // namespace

TEST(Screenshots, ReadingCopyWithReadReadingAndUnreadColours) {
  NEED_SCREENSHOTS();
  CReaderRichEdit box;
  box.resize(520, 260);
  QTextCharFormat font;
  font.setFontPointSize(14);
  box.SetDefaultCharFormat(font);
  box.SetBackgroundColor(false, plat::ui::Rgb(255, 255, 240));
  QString text;
  // Four copies make the text run past the 260-pixel height, which the closing expectation of a
  // shown line scroll bar relies on.
  for (int i = 0; i < 4; ++i) text += kSample;
  box.SetTextQuiet(text);
  box.SetLineHeight(QFontMetrics(box.font()).lineSpacing());
  // indexOf finds the first occurrence, so the chunk being read is the second line of the first
  // copy. readingEnd stops at that line's newline.
  const int reading = text.indexOf("We choose");
  const int readingEnd = text.indexOf('\n', reading);
  // Each SetSelQuiet is followed by SetSelectionCharFormat to colour that range: read is [0,
  // reading), being read is [reading, readingEnd) and unread is [readingEnd, end). The ranges
  // abut, so every character gets exactly one of the three colours.
  box.SetSelQuiet(0, reading);
  box.SetSelectionCharFormat(Colour(QColor(128, 128, 128)));  // read
  box.SetSelQuiet(reading, readingEnd);
  box.SetSelectionCharFormat(Colour(QColor(0, 0, 160)));  // the chunk being read
  box.SetSelQuiet(readingEnd, box.GetTextLength());
  box.SetSelectionCharFormat(Colour(QColor(0, 110, 0)));  // unread
  const int word = text.indexOf("moon");
  // Four characters is the length of "moon". This last selection is left in place, so it is what
  // the screenshot shows as the word being spoken.
  box.SetSelQuiet(word, word + 4);  // the word being spoken
  box.ScrollToMiddle(word);
  EXPECT_TRUE(testenv::Screenshot(&box, "reading_copy"));
  EXPECT_TRUE(box.LineScrollBarShown());
}

TEST(Screenshots, EditorAndPreviewBox) {
  NEED_SCREENSHOTS();
  CEditorControl editor;
  editor.resize(420, 180);
  // The pause tag is appended after the sample so the editor shows control-tag text next to plain
  // prose.
  editor.setPlainText(QString(kSample) + "<pause value=\"500\"/>And so on.");
  EXPECT_TRUE(testenv::Screenshot(&editor, "editor_control"));

  CReaderRichEdit preview;
  preview.SetPreviewMode(true);
  preview.resize(300, 60);
  // section('\n', 0, 0) keeps only the first line. The selection then covers characters 8 to 11 of
  // it.
  preview.SetTextQuiet(QString(kSample).section('\n', 0, 0));
  preview.SetSelQuiet(8, 12);
  EXPECT_TRUE(testenv::Screenshot(&preview, "preview_box"));
}

TEST(Screenshots, StatusBarWithPaneControls) {
  NEED_SCREENSHOTS();
  QWidget window;
  window.resize(640, 26);
  plat::ui::PaneStatusBar bar(&window);
  // The bar sits 2 pixels down in a 26-pixel window, filling the remaining 24 pixels.
  bar.setGeometry(0, 2, 640, 24);
  bar.SetIndicators({102, 103, 104, 105});
  // The widths are written as the 640-pixel window width minus an offset, giving 310, 410 and 490,
  // with -1 for the fourth part.
  bar.SetParts({640 - 330, 640 - 230, 640 - 150, -1});
  bar.SetPaneBorderless(0, true);
  bar.SetPaneIcon(0, window.style()->standardIcon(QStyle::SP_MediaPlay));
  CStatusPaneProgress progress;
  // Each pane control is created with an id that matches one entry of SetIndicators: 103 for the
  // progress bar, 104 and 105 for the two combo boxes.
  progress.Create(&bar, 103);
  progress.setValue(40);
  CStatusPaneCombo language, voice;
  language.Create(&bar, 104);
  language.addItems({"English", "French"});
  voice.Create(&bar, 105);
  voice.addItems({"kal", "slt"});
  bar.SetPaneText(0, "Reading...");
  EXPECT_TRUE(testenv::Screenshot(&window, "status_bar"));
}

TEST(Screenshots, MenuWithIconsLabelsAndDefaultItem) {
  NEED_SCREENSHOTS();
  QMenu menu;
  QStyle* s = menu.style();
  // The returned action is kept so it can be marked as the menu's default item below.
  QAction* show = plat::ui::AddCommand(&menu, 32779, "&Show/Hide window");
  plat::ui::AddCommand(&menu, 32771, plat::ui::WithAcceleratorLabel("S&tart", "F5", false),
                       s->standardIcon(QStyle::SP_MediaPlay));
  plat::ui::AddCommand(&menu, 32817, plat::ui::WithAcceleratorLabel("&Resume", "F6", false));
  plat::ui::AddCommand(&menu, 32790, plat::ui::WithAcceleratorLabel("&Stop", "F7", false),
                       s->standardIcon(QStyle::SP_MediaStop));
  menu.addSeparator();
  plat::ui::AddCommand(&menu, 32795, "&Options");
  // Disabling the last command puts a greyed item in the screenshot.
  plat::ui::AddCommand(&menu, 32778, "E&xit")->setEnabled(false);
  plat::ui::SetDefaultItem(&menu, show);
  menu.adjustSize();
  EXPECT_TRUE(testenv::Screenshot(&menu, "tray_menu"));
}

TEST(Screenshots, ColourButtonsAndPalette) {
  NEED_SCREENSHOTS();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // The third colour is passed as a raw COLORREF value rather than through Rgb.
  for (plat::ui::COLORREF c : {plat::ui::Rgb(255, 255, 255), plat::ui::Rgb(0, 0, 255), 0x00008000u}) {
    auto* b = new plat::ui::ColourButton(&window);
    b->SetColour(c);
    layout->addWidget(b);
  }
  auto* disabled = new plat::ui::ColourButton(&window);
  disabled->SetColour(plat::ui::Rgb(255, 0, 0));
  disabled->setEnabled(false);
  layout->addWidget(disabled);
  EXPECT_TRUE(testenv::Screenshot(&window, "colour_buttons"));

  // A separate, shown button is used because ShowPalette creates the popup as a child QFrame.
  // findChild then locates it, and the ASSERT stops the test if no frame was made.
  plat::ui::ColourButton button;
  button.show();
  button.ShowPalette();
  QFrame* popup = button.findChild<QFrame*>();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(testenv::Screenshot(popup, "colour_palette"));
  popup->close();
}

TEST(Screenshots, TreeSheet) {
  NEED_SCREENSHOTS();
  // Each page holds a group box with two check boxes, a stretch and a right-aligned Save button.
  // Captions use a two-part "A::B" form, and two of the pages share the first part.
  struct Page : plat::ui::PropertyPage {
    explicit Page(const QString& caption) {
      setWindowTitle(caption);
      auto* layout = new QVBoxLayout(this);
      auto* group = new QGroupBox("Special effect when reading:", this);
      auto* inner = new QVBoxLayout(group);
      inner->addWidget(new QCheckBox("Hide the tags", group));
      inner->addWidget(new QCheckBox("Typing effect (Hide the unread text)", group));
      layout->addWidget(group);
      layout->addStretch(1);
      auto* row = new QHBoxLayout;
      row->addStretch(1);
      row->addWidget(new QPushButton("&Save", this));
      layout->addLayout(row);
    }
  };
  Page voice("Voice::Voice settings"), output("Voice::Voice output settings"),
      actions("Others::Actions"), effect("GUI::Effect settings"), about("About::About Parlanto");
  plat::ui::TreePropertySheet sheet("Options");
  for (Page* p : {&voice, &output, &actions, &effect, &about}) sheet.AddPage(p);
  // The active page is set before BuildTree, so the tree is built with that page selected.
  sheet.SetActivePage(&effect);
  sheet.BuildTree();
  // The size is given in dialog units, so it scales with the sheet's font.
  sheet.resize(plat::ui::DluSize(sheet.font(), 380, 200));
  EXPECT_TRUE(testenv::Screenshot(&sheet, "tree_sheet"));
}

TEST(Screenshots, TransparentPicture) {
  NEED_SCREENSHOTS();
  QWidget window;
  window.resize(120, 60);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(60, 120, 200));
  window.setPalette(pal);
  // The bitmap is filled magenta with a yellow disc of squared radius 300 centred at (20, 20). For
  // example, (20, 3) gives 289 and is in the disc, while (20, 2) gives 324 and stays magenta.
  // CWarningDialog treats magenta as see-through, so the window's blue should show around the
  // disc.
  QImage bitmap(40, 40, QImage::Format_RGB32);
  bitmap.fill(QColor(255, 0, 255));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if ((x - 20) * (x - 20) + (y - 20) * (y - 20) < 300) bitmap.setPixelColor(x, y, QColor(250, 200, 0));
  CTransparentPicture picture(&window);
  // The picture area of 60×45 is larger than the 40×40 bitmap.
  picture.setGeometry(10, 10, 60, 45);
  picture.SetBitmap(bitmap);
  EXPECT_TRUE(testenv::Screenshot(&window, "transparent_picture"));
}

TEST(Screenshots, WarningDialog) {
  NEED_SCREENSHOTS();
  // With an empty store callback and no exec(), OnInitDialog is called directly so the check box
  // state, message and translation are in place before capture.
  CWarningDialog dialog(nullptr, {});
  dialog.SetMessageText(
      "The text will be read from the caret to the end of the document. Reading can be stopped "
      "at any time with F7.");
  dialog.OnInitDialog();
  EXPECT_TRUE(testenv::Screenshot(&dialog, "warning_dialog"));
}

TEST(Screenshots, TextLabels) {
  NEED_SCREENSHOTS();
  QWidget window;
  window.resize(360, 250);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(230, 236, 246));
  window.setPalette(pal);

  auto* link = new CTextLabel("Get more languages.", &window);
  link->setGeometry(10, 10, 200, 20);
  link->SetLinkText("https://example.org/languages");
  link->SetLink(true, true);
  link->SetTextColor(0xFF0000);
  link->SetFontUnderline(true);
  link->SetLinkCursor(Qt::PointingHandCursor);

  auto* sample = new CTextLabel("AaBbYyZz", &window);
  sample->setGeometry(10, 40, 200, 50);
  sample->setAlignment(Qt::AlignCenter);
  sample->SetSunken(true);
  sample->SetFontName("DejaVu Serif");
  sample->SetFontPointSize(200);

  auto* coloured = new CTextLabel("Text on its own background, embossed", &window);
  coloured->setGeometry(10, 100, 200, 40);
  coloured->SetBkColor(plat::ui::Rgb(40, 60, 120));
  coloured->SetTextColor(plat::ui::Rgb(255, 220, 120));
  coloured->Set3DText(true, 1);
  coloured->SetBorder(true);

  auto* clear = new CTextLabel("Transparent, bold and right aligned", &window);
  clear->setGeometry(10, 150, 330, 20);
  clear->setAlignment(Qt::AlignRight);
  clear->SetTransparent(true);
  clear->SetFontBold(true);

  auto* turned = new CTextLabel("Rotated", &window);
  turned->setGeometry(230, 10, 110, 160);
  turned->SetSunken(true);
  turned->SetFontPointSize(160);
  turned->SetRotation(90, true);

  auto* struck = new CTextLabel("Italic and struck out, with words that wrap onto a second line", &window);
  struck->setGeometry(10, 180, 330, 50);
  struck->SetFontItalic(true);
  struck->SetFontStrikeOut(true);
  EXPECT_TRUE(testenv::Screenshot(&window, "text_labels"));
}

TEST(Screenshots, PrintedPage) {
  NEED_SCREENSHOTS();
  // ChoosePrinter accepts without showing any dialog and points the printer at a PDF file on a
  // Letter portrait page with zero margins.
  struct PdfPrinter : plat::ui::DialogService {
    QString path;
    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path);
      printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
      return true;
    }
  } service;
  service.path = testenv::ScreenshotFolder() + "/printed.pdf";
  // This installs the service for the whole program; it is reset to nullptr after printing so
  // later tests get no PDF printer.
  plat::ui::SetDialogs(&service);
  CEditorControl editor;
  QString text;
  // Twelve copies make the output span more than one page, so pdftoppm has pages 1 and 2 to
  // render.
  for (int i = 0; i < 12; ++i) text += QString(kSample);
  editor.setPlainText(text);
  EXPECT_TRUE(editor.Print("Sample.txt"));
  plat::ui::SetDialogs(nullptr);
  // pdftoppm renders pages 1 to 2 at 50 dpi into PNG files prefixed printed_page. Its exit code is
  // not checked, so a missing tool does not fail the test.
  QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "2", service.path,
                                 testenv::ScreenshotFolder() + "/printed_page"});
}
