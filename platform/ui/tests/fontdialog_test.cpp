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
