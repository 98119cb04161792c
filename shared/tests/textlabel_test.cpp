/*
 * Tests CTextLabel and the font conversions it relies on. A link click goes to whatever
 * DialogService is installed; here that is RecordingDesktop, which logs each URL and returns a
 * preset verdict, and message boxes are captured by ScriptedMessageBoxes. Clicks are single press
 * events sent straight to the widget. Painting and flashing are checked by grabbing pixels. Font
 * faces are compared by the ink a sample line leaves, so a face thickened on top of its own bold
 * style would show.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "dialogservice.h"
#include "messagebox.h"
#include "qtfonts.h"
#include "testenv.h"
#include "textlabel.h"

namespace {

// Stands in for the desktop launcher: records each URL asked for, and returns answer.
class RecordingDesktop : public plat::ui::DialogService {
 public:
  bool OpenUrl(const QUrl& url) override {
    opened.append(url);
    return answer;
  }
  QList<QUrl> opened;
  // When this is false, the label reports that the target could not be opened.
  bool answer = true;  // the launcher's verdict
};

struct Install {
  // Installs the service for the lifetime of the object and clears it on exit, so later tests see
  // no service.
  explicit Install(plat::ui::DialogService* s) { plat::ui::SetDialogs(s); }
  ~Install() { plat::ui::SetDialogs(nullptr); }
};

// Only a press is sent, at (2, 2); the label acts on it without a release.
void LeftClick(QWidget* w) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

}  // namespace

TEST(TextLabel, LinkOpensItsTargetOrItsOwnText) {
  RecordingDesktop desktop;
  Install installed(&desktop);
  QWidget parent;
  CTextLabel label("https://example.org/parlanto", &parent);
  // With both flags on, a click opens the link text when one is set, and otherwise the label's own
  // text.
  label.SetLink(true, true);
  LeftClick(&label);
  label.SetLinkText("mailto:help@example.org");
  LeftClick(&label);
  ASSERT_EQ(desktop.opened.size(), 2);
  EXPECT_EQ(desktop.opened[0], QUrl("https://example.org/parlanto"));
  EXPECT_EQ(desktop.opened[1], QUrl("mailto:help@example.org"));

  int notified = 0, code = 0, id = 0;
  // notify carries the label's control id and a notification code.
  QObject::connect(&label, &CTextLabel::notify, [&](int i, int c) {
    ++notified;
    id = i;
    code = c;
  });
  label.SetControlId(1043);
  label.SetLink(true, false);  // clicks are reported, nothing opens
  LeftClick(&label);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(id, 1043);
  // The label sends the code 0x8200 for a click when opening is switched off.
  EXPECT_EQ(code, 0x8200);
  label.SetLink(false, false);  // a plain label lets the click through
  LeftClick(&label);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(desktop.opened.size(), 2);
}

// A link the desktop has no program for says so, as the menu commands do, instead of nothing;
// one it opened says nothing.
TEST(TextLabel, ALinkNothingCanOpenSaysSo) {
  RecordingDesktop desktop;
  Install installed(&desktop);
  const struct {
    const char* target;
    bool opened;
    const char* box;  // empty: none
  } cases[] = {
      {"https://example.org/parlanto", true, ""},
      {"https://example.org/parlanto", false,
       "Can not open https://example.org/parlanto: No program on this desktop is set up to open it."},
      {"mailto:help@example.org", false,
       "Can not open mailto:help@example.org: No program on this desktop is set up to open it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The verdict for this row decides whether the label must raise a box.
    desktop.answer = c.opened;
    plat::ui::ScriptedMessageBoxes boxes;
    QWidget parent;
    CTextLabel label(QStringLiteral("Get more languages."), &parent);
    label.SetLinkText(QString::fromUtf8(c.target));
    label.SetLink(true, true);
    LeftClick(&label);
    // An empty box string means that no box is expected.
    if (*c.box) {
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text.toStdString(), c.box);
      EXPECT_EQ(boxes.calls[0].type & MB_ICONEXCLAMATION, unsigned(MB_ICONEXCLAMATION));
    } else {
      EXPECT_TRUE(boxes.calls.empty());
    }
  }
  // All three clicks reached OpenUrl, whatever it answered.
  EXPECT_EQ(desktop.opened.size(), 3);
}

TEST(TextLabel, OnlyWebMailAndFileTargetsOpen) {
  const std::string dir = testenv::MakeTempDir("links");
  const std::string doc = testenv::WriteFile(dir + "/Readme.txt", "text");
  const std::string program = testenv::WriteFile(dir + "/run.sh", "#!/bin/sh\n");
  // Owner read and execute only, so the file counts as a program and is refused.
  QFile::setPermissions(QString::fromStdString(program), QFile::ReadOwner | QFile::ExeOwner);
  const std::string launcher = testenv::WriteFile(dir + "/x.desktop", "[Desktop Entry]\n");
  struct Case {
    std::string target;
    std::string url;  // empty: refused
  };
  const Case cases[] = {
      {"http://www.example.org/", "http://www.example.org/"},
      {"HTTPS://example.org/a?b=1", "HTTPS://example.org/a?b=1"},
      {"www.example.org", "http://www.example.org"},
      {"support@example.org", "mailto:support@example.org"},
      {doc, "file://" + doc},
      {"file://" + doc, "file://" + doc},
      {program, ""},
      {launcher, ""},
      {dir + "/missing.txt", ""},
      {"javascript:alert(1)", ""},
      {"sh -c 'rm -rf ~'", ""},
      {"relative/file.txt", ""},
      {"", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.target);
    const auto url = CTextLabel::LinkTarget(QString::fromStdString(k.target));
    if (k.url.empty()) {
      EXPECT_FALSE(url.has_value());
    } else {
      ASSERT_TRUE(url.has_value());
      // The comparison is done in lower case, because the URL may normalise the case of its
      // scheme.
      EXPECT_EQ(url->toString().toLower(), QString::fromStdString(k.url).toLower());
    }
  }
}

TEST(TextLabel, FontPropertiesAndChaining) {
  CTextLabel label;
  // Each setter returns the label, which lets the calls chain.
  label.SetFontBold(true).SetFontItalic(true).SetFontUnderline(true).SetFontName("DejaVu Serif");
  EXPECT_TRUE(label.GetFontBold());
  EXPECT_TRUE(label.GetFontItalic());
  EXPECT_TRUE(label.GetFontUnderline());
  EXPECT_FALSE(label.GetFontStrikeOut());
  EXPECT_EQ(label.GetFontName(), "DejaVu Serif");
  EXPECT_TRUE(label.font().bold());
  EXPECT_TRUE(label.font().italic());

  LOGFONT lf = label.GetLogFont();
  lf.lfWeight = 800;  // heavier than bold is not "bold"
  label.SetLogFont(lf);
  EXPECT_FALSE(label.GetFontBold());
  label.SetFontPointSize(120);
  EXPECT_EQ(label.GetFontPointSize(), 120);
  // lfHeight is minus the pixel height, from tenths of a point: 120 at 96 dpi gives -(120 * 96 /
  // 720) = -16.
  EXPECT_EQ(label.GetLogFont().lfHeight, -(120 * DisplayPixelsPerInchY() / 720));
  label.SetFontName(QString(40, QChar('x')));  // cut to the face-name field
  // 31 characters, leaving one place in the 32-character face-name field for the terminator.
  EXPECT_EQ(label.GetFontName().size(), 31);
  label.SetRotation(90, true);
  // Rotation is stored in tenths of a degree, so 90 becomes 900 for both escapement and
  // orientation.
  EXPECT_EQ(label.GetLogFont().lfEscapement, 900);
  EXPECT_EQ(label.GetLogFont().lfOrientation, 900);
}

TEST(TextLabel, PaintsFaceOrBackgroundUnlessTransparent) {
  QWidget parent;
  parent.resize(100, 40);
  parent.setAutoFillBackground(true);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, QColor(0, 200, 0));
  parent.setPalette(pal);
  CTextLabel label("", &parent);
  label.setGeometry(0, 0, 100, 40);
  const QColor face = label.palette().color(QPalette::Button);
  // With no color set, the label fills itself with the palette's Button color, covering the
  // parent's green.
  EXPECT_EQ(parent.grab().toImage().pixelColor(50, 20), face);
  label.SetBkColor(plat::ui::Rgb(10, 20, 30));
  EXPECT_EQ(parent.grab().toImage().pixelColor(50, 20), QColor(10, 20, 30));
  label.SetTransparent(true);
  // Once transparent, the parent's green shows through at the same pixel.
  EXPECT_EQ(parent.grab().toImage().pixelColor(50, 20), QColor(0, 200, 0));
}

TEST(TextLabel, FlashingTextVanishesInTheFirstPhase) {
  QWidget parent;
  parent.resize(120, 60);
  CTextLabel label("MMMMMMMM", &parent);
  label.setGeometry(0, 0, 120, 60);
  label.SetFontPointSize(240);
  label.SetBkColor(plat::ui::Rgb(255, 255, 255));
  label.SetTextColor(plat::ui::Rgb(255, 0, 0));
  auto redPixels = [&] {
    const QImage img = label.grab().toImage();
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) red += img.pixelColor(x, y) == QColor(255, 0, 0);
    return red;
  };
  EXPECT_GT(redPixels(), 0);
  // Switching flashing on starts in the hidden phase at once, so no red pixel is left.
  label.FlashText(true);
  EXPECT_FALSE(label.FlashPhase());
  EXPECT_EQ(redPixels(), 0);
  // The next 500 ms tick brings it back.
  QElapsedTimer clock;
  clock.start();
  while (!label.FlashPhase() && clock.elapsed() < 3000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(label.FlashPhase());
  EXPECT_GT(redPixels(), 0);
  label.FlashText(false);
  EXPECT_EQ(label.FlashKindNow(), CTextLabel::FlashNone);
  label.FlashBackground(true);
  label.FlashBackground(false);  // leaves the kind as it was
  EXPECT_EQ(label.FlashKindNow(), CTextLabel::FlashBackgroundKind);
}

TEST(QtFonts, CharFormatAndLogFontConvert) {
  CHARFORMAT cf;
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_COLOR;
  cf.dwEffects = CFE_BOLD;
  // yHeight is in twentieths of a point, so 240 / 20 = 12.0.
  cf.yHeight = 240;  // 12 points
  cf.crTextColor = plat::ui::Rgb(0, 0, 255);
  CopyFaceName(cf.szFaceName, "DejaVu Sans");
  const QTextCharFormat f = CharFormatToTextFormat(cf);
  EXPECT_DOUBLE_EQ(f.fontPointSize(), 12.0);
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
  EXPECT_FALSE(f.fontItalic());
  EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
  cf.dwEffects |= CFE_AUTOCOLOR;
  // With auto color, no foreground is set, so the text takes the default color.
  EXPECT_FALSE(CharFormatToTextFormat(cf).hasProperty(QTextFormat::ForegroundBrush));

  LOGFONT lf;
  lf.lfHeight = -20;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  CopyFaceName(lf.lfFaceName, "DejaVu Serif");
  const QFont font = LogFontToQFont(lf);
  EXPECT_EQ(font.pixelSize(), 20);
  EXPECT_TRUE(font.bold());
  const LOGFONT back = QFontToLogFont(font);
  // A negative height stands for pixels and survives the round trip unchanged.
  EXPECT_EQ(back.lfHeight, -20);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_EQ(back.lfItalic, 1);
}

// A family two foundries share (URW Gothic, where installed) is described by its name alone,
// which every program of the suite finds again, and its heavy style as bold.
TEST(QtFonts, TheFaceNameIsTheFamilyAlone) {
  // The test is skipped when the family is missing, since a substituted font would not show its
  // styles.
  if (!QFontDatabase::hasFamily(QStringLiteral("URW Gothic"))) GTEST_SKIP() << "URW Gothic is not installed";
  QFont font(QStringLiteral("URW Gothic"));
  font.setPixelSize(37);
  font.setWeight(QFont::Bold);
  const LOGFONT lf = QFontToLogFont(font);
  EXPECT_STREQ(lf.lfFaceName, "URW Gothic");
  EXPECT_EQ(lf.lfWeight, 700);
  // For this family, weight 700 must resolve to the style the family lists as its bold, "Demi".
  EXPECT_EQ(QFontInfo(LogFontToQFont(lf)).styleName(), "Demi");
}

namespace {

// The ink a font leaves on a line of sample text.
long Ink(const QFont& font) {
  // The sum of darkness over a white image, divided by 255, is the ink as a count of fully black
  // pixels.
  QImage image(1400, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(10, 90, QStringLiteral("AaBbCcDdEeFfGg Sample"));
  painter.end();
  long ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
  return ink / 255;
}

}  // namespace

// A stored font is drawn in the face the font dialog showed for its style, in the fonts page's
// sample (a description) and the reading view (a character format) alike: URW Gothic's Demi, a
// lighter face than bold that the family shows for bold, is not thickened on top of it.
TEST(QtFonts, AStoredFontIsDrawnInTheFaceTheDialogShowed) {
  const struct {
    const char* family;
    const char* style;  // as the dialog lists it
    bool bold, italic;  // as it is stored
  } rows[] = {
      {"URW Gothic", "Demi", true, false},
      {"URW Gothic", "Demi Oblique", true, true},
      {"URW Bookman", "Demi", true, false},
      {"URW Bookman", "Light", false, false},
  };
  constexpr int kPixels = 37;
  int tried = 0;
  for (const auto& row : rows) {
    if (!QFontDatabase::hasFamily(QString::fromUtf8(row.family))) continue;
    ++tried;
    SCOPED_TRACE(std::string(row.family) + " " + row.style);
    // The face exactly as the font dialog lists it, at the same pixel size, gives the ink to
    // match.
    QFont shown = QFontDatabase::font(QString::fromUtf8(row.family), QString::fromUtf8(row.style), 10);
    shown.setPixelSize(kPixels);
    const long want = Ink(shown);

    LOGFONT lf;
    lf.lfHeight = -kPixels;
    lf.lfWeight = row.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = row.italic ? 1 : 0;
    CopyFaceName(lf.lfFaceName, row.family);
    // The allowed difference is want / 40, which is 2.5 percent.
    EXPECT_NEAR(Ink(LogFontToQFont(lf)), want, want / 40);

    CHARFORMAT cf;
    cf.dwMask = CFM_FACE | CFM_BOLD | CFM_ITALIC;
    cf.dwEffects = (row.bold ? CFE_BOLD : 0) | (row.italic ? CFE_ITALIC : 0);
    CopyFaceName(cf.szFaceName, row.family);
    // The format carries no size, so the pixel size is set after converting.
    QFont drawn = CharFormatToTextFormat(cf).font();
    drawn.setPixelSize(kPixels);
    EXPECT_NEAR(Ink(drawn), want, want / 40);
  }
  // Rows with a missing family are not counted, and the test is skipped when none could be tried.
  if (tried == 0) GTEST_SKIP() << "URW Gothic and URW Bookman are not installed";
}
