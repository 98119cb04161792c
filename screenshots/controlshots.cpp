// The shared and reader controls on their own.
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "colourbutton.h"
#include "dialogunits.h"
#include "editorcontrol.h"
#include "readerrichedit.h"
#include "shots.h"
#include "statusbar.h"
#include "statuspanes.h"
#include "textlabel.h"
#include "transparentpicture.h"
#include "treesheet.h"
#include "warningdialog.h"

namespace {

// A format with only the foreground set, used to colour a selection's text.
QTextCharFormat Colour(QColor fg) {
  QTextCharFormat f;
  f.setForeground(fg);
  return f;
}

}  // namespace

// Three lines, each ended by a newline: the shots cut it by line with section or by length with
// left, and the reading copy repeats it four times.
const char shots::kSample[] =
    "Ask not what your country can do for you, ask what you can do for your country.\n"
    "We choose to go to the moon in this decade and do the other things, not because they are "
    "easy, but because they are hard.\n"
    "The only thing we have to fear is fear itself.\n";

void RenderReadingCopy() {
  CReaderRichEdit box;
  box.resize(520, 260);
  QTextCharFormat font;
  font.setFontPointSize(14);
  box.SetDefaultCharFormat(font);
  box.SetBackgroundColor(false, plat::ui::Rgb(255, 255, 240));
  QString text;
  for (int i = 0; i < 4; ++i) text += shots::kSample;
  box.SetTextQuiet(text);
  box.SetLineHeight(QFontMetrics(box.font()).lineSpacing());
  // indexOf finds the first of the four copies: the first line takes 79 characters and its
  // newline, so reading is 80, and readingEnd is the newline that ends that sentence.
  const int reading = text.indexOf("We choose");
  const int readingEnd = text.indexOf('\n', reading);
  // Each range is selected before its format is applied: the read text blue from the start, the
  // chunk red, the rest black to the end.
  box.SetSelQuiet(0, reading);
  box.SetSelectionCharFormat(Colour(QColor(0, 0, 255)));  // read
  box.SetSelQuiet(reading, readingEnd);
  box.SetSelectionCharFormat(Colour(QColor(255, 0, 0)));  // the chunk being read
  box.SetSelQuiet(readingEnd, box.GetTextLength());
  box.SetSelectionCharFormat(Colour(QColor(0, 0, 0)));  // unread
  // "moon" in the first copy falls inside the red chunk; selecting it last leaves it as the
  // selection the shot shows, and ScrollToMiddle brings it into view.
  const int word = text.indexOf("moon");
  box.SetSelQuiet(word, word + 4);  // the word being spoken
  box.ScrollToMiddle(word);
  shots::Save(&box, "reading_copy");
}

void RenderEditorAndPreviewBox() {
  CEditorControl editor;
  editor.resize(420, 180);
  // A pause tag after the sample puts tag markup into the editor's shot.
  editor.setPlainText(QString(shots::kSample) + "<pause value=\"500\"/>And so on.");
  shots::Save(&editor, "editor_control");

  CReaderRichEdit preview;
  preview.SetPreviewMode(true);
  preview.resize(300, 60);
  // Only the first line is previewed; positions 8 to 12 select "what", since "Ask not " fills 0 to
  // 7.
  preview.SetTextQuiet(QString(shots::kSample).section('\n', 0, 0));
  preview.SetSelQuiet(8, 12);
  shots::Save(&preview, "preview_box");
}

void RenderStatusBar() {
  QWidget window;
  window.resize(640, 26);
  plat::ui::PaneStatusBar bar(&window);
  bar.setGeometry(0, 2, 640, 24);
  bar.SetIndicators({102, 103, 104, 105});
  // The first three parts end 330, 230 and 150 pixels before the 640 wide bar's right edge, at
  // 310, 410 and 490.
  bar.SetParts({640 - 330, 640 - 230, 640 - 150, -1});
  bar.SetPaneBorderless(0, true);
  bar.SetPaneIcon(0, window.style()->standardIcon(QStyle::SP_MediaPlay));
  CStatusPaneProgress progress;
  // The panes made below take the ids 103, 104 and 105 given to SetIndicators, while pane 0 keeps
  // the play icon and the text.
  progress.Create(&bar, 103);
  progress.setValue(40);
  CStatusPaneCombo language, voice;
  language.Create(&bar, 104);
  language.addItems({"English (United States)", "French"});
  voice.Create(&bar, 105);
  voice.addItems({"English (America) - espeak-ng", "slt"});
  bar.SetPaneText(0, "Reading...");
  shots::Save(&window, "status_bar");
}

void RenderColourButtons() {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  for (plat::ui::COLORREF c : {plat::ui::Rgb(255, 255, 255), plat::ui::Rgb(0, 0, 255), 0x00008000u}) {
    auto* b = new plat::ui::ColourButton(&window);
    b->SetColour(c);
    layout->addWidget(b);
  }
  auto* disabled = new plat::ui::ColourButton(&window);
  disabled->SetColour(plat::ui::Rgb(255, 0, 0));
  disabled->setEnabled(false);
  layout->addWidget(disabled);
  shots::Save(&window, "colour_buttons");

  plat::ui::ColourButton button;
  // The button is shown before its palette opens; the palette is looked for as a QFrame child and
  // saved only when one is found, then closed.
  button.show();
  button.ShowPalette();
  if (auto* popup = button.findChild<QFrame*>()) {
    shots::Save(popup, "colour_palette");
    popup->close();
  }
}

void RenderTreeSheet() {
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
  // The pages are declared before the sheet, so the sheet is destroyed first and each page it
  // holds outlives it.
  Page voice("Voice::Voice settings"), output("Voice::Voice output settings"), actions("Others::Actions"),
      effect("GUI::Effect settings"), about("About::About Parlanto");
  plat::ui::TreePropertySheet sheet("Options");
  for (Page* p : {&voice, &output, &actions, &effect, &about}) sheet.AddPage(p);
  sheet.SetActivePage(&effect);
  sheet.BuildTree();
  // The size is given in dialog units of the sheet's font, 380 by 200, converted by DluSize.
  sheet.resize(plat::ui::DluSize(sheet.font(), 380, 200));
  shots::Save(&sheet, "tree_sheet");
}

void RenderTransparentPicture() {
  QWidget window;
  window.resize(120, 60);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(60, 120, 200));
  window.setPalette(pal);
  QImage bitmap(40, 40, QImage::Format_RGB32);
  bitmap.fill(QColor(255, 0, 255));
  // A yellow disc centred at (20, 20), its radius just over 17 since 17 squared is 289 and 18
  // squared 324, on a magenta field.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if ((x - 20) * (x - 20) + (y - 20) * (y - 20) < 300) bitmap.setPixelColor(x, y, QColor(250, 200, 0));
  CTransparentPicture picture(&window);
  // The picture's 60 x 45 area is larger than the 40 x 40 bitmap.
  picture.setGeometry(10, 10, 60, 45);
  picture.SetBitmap(bitmap);
  shots::Save(&window, "transparent_picture");
}

void RenderWarningDialog() {
  CWarningDialog dialog(nullptr, {});
  dialog.SetMessageText(
      "The text will be read from the caret to the end of the document. Reading can be stopped "
      "at any time with F7.");
  // The message is set before OnInitDialog runs.
  dialog.OnInitDialog();
  shots::Save(&dialog, "warning_dialog");
}

void RenderTextLabels() {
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
  link->SetLinkColour();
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

  // A tall, narrow label for text turned by 90 degrees.
  auto* turned = new CTextLabel("Rotated", &window);
  turned->setGeometry(230, 10, 110, 160);
  turned->SetSunken(true);
  turned->SetFontPointSize(160);
  turned->SetRotation(90, true);

  auto* struck = new CTextLabel("Italic and struck out, with words that wrap onto a second line", &window);
  struck->setGeometry(10, 180, 330, 50);
  struck->SetFontItalic(true);
  struck->SetFontStrikeOut(true);
  // All six labels are children of window, so saving it shows them together.
  shots::Save(&window, "text_labels");
}
