// The font dialog offers only what a stored font keeps, and its sample shows the font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontDialog>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>

#include "fontdialog.h"

namespace {

QStringList Rows(const QListView* list) {
  QStringList rows;
  for (int i = 0; i < list->model()->rowCount(); ++i) rows.append(list->model()->index(i, 0).data().toString());
  return rows;
}

// What a stored font (face, bold, italic) of this style comes back as.
QString GivenBack(const QString& family, const QString& style) {
  QFont kept(family);
  kept.setWeight(QFontDatabase::weight(family, style) >= QFont::Bold ? QFont::Bold : QFont::Normal);
  kept.setItalic(QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal);
  return QFontInfo(kept).styleName();
}

}  // namespace

// Each family the dialog goes to (the first one it starts with, the next one chosen in it)
// lists only styles that come back as themselves; DejaVu Sans's "Condensed Bold" would come
// back as Bold. A large font fits the sample.
TEST(FontDialog, OffersTheStylesAStoredFontKeepsAndShowsTheSample) {
  for (const char* family : {"DejaVu Sans", "DejaVu Serif"})
    if (!QFontDatabase::hasFamily(QString::fromLatin1(family))) GTEST_SKIP() << family << " is not installed";
  QFont big(QStringLiteral("DejaVu Sans"));
  big.setPixelSize(48);
  const auto dialog = plat::ui::MakeFontDialog(big, nullptr);
  const QList<QListView*> lists = dialog->findChildren<QListView*>();
  ASSERT_EQ(lists.size(), 3);
  for (const char* family : {"DejaVu Sans", "DejaVu Serif"}) {
    SCOPED_TRACE(family);
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(48);
    dialog->setCurrentFont(font);
    const QStringList offered = Rows(lists[1]);
    EXPECT_TRUE(offered.contains(QStringLiteral("Bold"))) << offered.join(u',').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("Condensed Bold"))) << offered.join(u',').toStdString();
    for (const QString& style : offered) EXPECT_EQ(GivenBack(font.family(), style), style);
    EXPECT_EQ(dialog->currentFont().family(), font.family());
  }
  QLineEdit* sample = dialog->findChildren<QLineEdit*>().value(3);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->text(), "AaBbYyZz");
  EXPECT_GE(sample->minimumHeight(), QFontMetrics(dialog->currentFont()).height());
}

// The bold and italic kept for a chosen style: those of the font of the family that comes out as
// it, whatever the style's own weight; else bold from bold weight on.
TEST(FontDialog, AStyleIsKeptAsTheBoldAndItalicThatShowIt) {
  const QStringList gothic = {"Book", "Demi", "Book Oblique", "Demi Oblique"};
  const QStringList dejavu = {"Book", "Bold", "Oblique", "Bold Oblique"};
  // A family with one weight, which the desktop makes bold itself.
  const QStringList single = {"Regular", "Regular", "Italic", "Italic"};
  const struct {
    const char* style;
    int weight;
    bool italic;
    const QStringList& comesOutAs;
    plat::ui::KeptStyle kept;
  } rows[] = {
      // Four styles whose heavy one is lighter than bold.
      {"Book", QFont::Normal, false, gothic, {false, false}},
      {"Demi", QFont::DemiBold, false, gothic, {true, false}},
      {"Book Oblique", QFont::Normal, true, gothic, {false, true}},
      {"Demi Oblique", QFont::DemiBold, true, gothic, {true, true}},
      {"Bold", QFont::Bold, false, dejavu, {true, false}},
      {"Regular", QFont::Normal, false, single, {false, false}},
      {"Italic", QFont::Normal, true, single, {false, true}},
      // Styles no stored font comes out as: bold from bold weight on.
      {"Condensed Bold", QFont::Bold, false, dejavu, {true, false}},
      {"ExtraLight", QFont::ExtraLight, false, dejavu, {false, false}},
      {"SemiBold", QFont::DemiBold, false, dejavu, {false, false}},
      {"Black Italic", QFont::Black, true, dejavu, {true, true}},
      {"", QFont::Bold, false, dejavu, {true, false}},
  };
  for (const auto& r : rows) {
    const plat::ui::KeptStyle kept = plat::ui::KeptStyleOf(QString::fromUtf8(r.style), r.weight, r.italic, r.comesOutAs);
    EXPECT_EQ(kept.bold, r.kept.bold) << r.style << " of " << r.comesOutAs.join(u',').toStdString();
    EXPECT_EQ(kept.italic, r.kept.italic) << r.style << " of " << r.comesOutAs.join(u',').toStdString();
  }
}

// The family is stored by its name alone, never with the foundry the dialog tells apart.
TEST(FontDialog, TheFamilyIsKeptWithoutItsFoundry) {
  const struct {
    const char* shown;
    const char* kept;
  } rows[] = {
      {"URW Gothic [UKWN]", "URW Gothic"},
      {"URW Gothic [urw]", "URW Gothic"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"Noto Sans CJK JP", "Noto Sans CJK JP"},
      {"Odd [name", "Odd [name"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(plat::ui::FamilyAlone(QString::fromUtf8(r.shown)).toStdString(), r.kept) << r.shown;
}

// Where URW Gothic is installed: its Demi chosen in the dialog is kept bold under the family's
// name alone, and such a font shows as Demi again.
TEST(FontDialog, ADemiStyleIsKeptBoldUnderTheFamilyAlone) {
  if (!QFontDatabase::hasFamily(QStringLiteral("URW Gothic"))) GTEST_SKIP() << "URW Gothic is not installed";
  QString family = QStringLiteral("URW Gothic");
  for (const QString& f : QFontDatabase::families())
    if (f.startsWith(QLatin1String("URW Gothic ["))) family = f;  // as the dialog lists it
  for (const bool oblique : {false, true}) {
    const QString style = oblique ? QStringLiteral("Demi Oblique") : QStringLiteral("Demi");
    SCOPED_TRACE(style.toStdString());
    const QFont chosen = QFontDatabase::font(family, style, 28);
    const QFont kept = plat::ui::KeptFont(chosen);
    EXPECT_EQ(kept.family(), "URW Gothic");
    EXPECT_EQ(kept.weight(), QFont::Bold);
    EXPECT_EQ(kept.italic(), oblique);
    EXPECT_EQ(QFontInfo(kept).styleName(), style);
  }
}

// A family's styles are listed with the regular one first, and a change of family keeps the
// style nearest the one shown (the new family's regular for a regular one), never whatever row
// comes first: URW Bookman chosen after URW Gothic's Book was shown as Demi Italic.
TEST(FontDialog, ANewFamilyKeepsTheNearestStyleAndListsTheRegularFirst) {
  for (const char* family : {"URW Gothic", "URW Bookman", "Nimbus Sans Narrow", "DejaVu Sans"})
    if (!QFontDatabase::hasFamily(QString::fromLatin1(family))) GTEST_SKIP() << family << " is not installed";
  const auto dialog = plat::ui::MakeFontDialog(QFontDatabase::font(QStringLiteral("URW Gothic"), QStringLiteral("Book"), 20), nullptr);
  const QList<QListView*> lists = dialog->findChildren<QListView*>();
  ASSERT_EQ(lists.size(), 3);
  const auto choose = [](QListView* list, const QString& text, bool family) {
    const QStringList rows = Rows(list);
    for (int i = 0; i < rows.size(); ++i)
      if ((family ? plat::ui::FamilyAlone(rows[i]) : rows[i]) == text) list->setCurrentIndex(list->model()->index(i, 0));
  };
  EXPECT_EQ(lists[1]->currentIndex().data().toString().toStdString(), "Book");
  const struct {
    const char* style;  // chosen in the list first, when given
    const char* family;
    const char* shown;
    const char* regular;
  } steps[] = {
      {nullptr, "URW Bookman", "Light", "Light"},
      {nullptr, "Nimbus Sans Narrow", "Regular", "Regular"},
      {"Bold Oblique", "URW Gothic", "Demi Oblique", "Book"},
      {nullptr, "URW Bookman", "Demi Italic", "Light"},
      {"Demi", "DejaVu Sans", "Bold", "Book"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.family) + " after " + (step.style ? step.style : "the style shown"));
    if (step.style) choose(lists[1], QString::fromLatin1(step.style), false);
    choose(lists[0], QString::fromLatin1(step.family), true);
    EXPECT_EQ(plat::ui::FamilyAlone(dialog->currentFont().family()).toStdString(), step.family);
    EXPECT_EQ(lists[1]->currentIndex().data().toString().toStdString(), step.shown);
    EXPECT_EQ(QFontInfo(dialog->currentFont()).styleName().toStdString(), step.shown);
    EXPECT_EQ(Rows(lists[1]).value(0).toStdString(), step.regular);
  }
}
