// The picture control the reader's warning dialog and the word bar show their pictures in.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include "transparentpicture.h"

TEST(TransparentPicture, MagentaAndTheUncoveredAreaAreSeeThrough) {
  QImage bitmap(4, 3, QImage::Format_RGB32);
  bitmap.fill(QColor(10, 20, 30));
  bitmap.setPixelColor(1, 1, QColor(255, 0, 255));
  bitmap.setPixelColor(2, 1, QColor(254, 0, 255));  // near magenta is drawn
  const QImage out = CTransparentPicture::Compose(bitmap, QSize(6, 5));
  ASSERT_EQ(out.size(), QSize(6, 5));
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
  EXPECT_EQ(out.pixelColor(0, 0), QColor(10, 20, 30));
  EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0);
  EXPECT_EQ(out.pixelColor(2, 1), QColor(254, 0, 255));
  EXPECT_EQ(qAlpha(out.pixel(5, 0)), 0);  // right of the bitmap
  EXPECT_EQ(qAlpha(out.pixel(0, 4)), 0);  // below it

  // Drawn over a parent, the parent shows through the see-through pixels.
  QWidget parent;
  parent.resize(20, 20);
  parent.setAutoFillBackground(true);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, QColor(0, 200, 0));
  parent.setPalette(pal);
  CTransparentPicture picture(&parent);
  picture.setGeometry(2, 2, 6, 5);
  picture.SetBitmap(bitmap);
  const QImage shot = parent.grab().toImage();
  EXPECT_EQ(shot.pixelColor(2 + 1, 2 + 1), QColor(0, 200, 0));
  EXPECT_EQ(shot.pixelColor(2 + 0, 2 + 0), QColor(10, 20, 30));
  EXPECT_EQ(shot.pixelColor(2 + 5, 2 + 4), QColor(0, 200, 0));

  CTransparentPicture none(&parent);  // without a bitmap it draws nothing of its own
  none.setGeometry(10, 10, 5, 5);
  EXPECT_EQ(parent.grab().toImage().pixelColor(12, 12), QColor(0, 200, 0));
}
