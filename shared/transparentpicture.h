#pragma once
// A picture control that draws its bitmap with magenta (255, 0, 255) see-through; the part of
// the control the bitmap does not cover is see-through as well.
#include <QImage>
#include <QWidget>

class CTransparentPicture : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kTransparent = 0xFFFF00FF;

  explicit CTransparentPicture(QWidget* parent = nullptr);

  void SetBitmap(const QImage& bitmap);
  const QImage& Bitmap() const { return m_bitmap; }

  // The picture as drawn on a control of that size: the bitmap at 0,0 unscaled over magenta,
  // and every magenta pixel see-through.
  static QImage Compose(const QImage& bitmap, const QSize& size);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_bitmap;
};
