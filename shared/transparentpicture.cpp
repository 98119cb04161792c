/*
 * Draws a bitmap with its magenta pixels see-through, and the area beyond the bitmap see-through
 * as well. SetBitmap stores the bitmap, and Compose builds the masked image at each paint.
 */
#include "transparentpicture.h"

#include <QPainter>

CTransparentPicture::CTransparentPicture(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void CTransparentPicture::SetBitmap(const QImage& bitmap) {
  m_bitmap = bitmap;
  updateGeometry();
  update();
}

QSize CTransparentPicture::sizeHint() const {
  return m_bitmap.isNull() ? QWidget::sizeHint() : m_bitmap.size();
}

QImage CTransparentPicture::Compose(const QImage& bitmap, const QSize& size) {
  QImage buffer(size, QImage::Format_ARGB32);
  // The magenta fill makes the area the bitmap does not cover see-through after masking.
  buffer.fill(QColor(255, 0, 255));
  {
    QPainter p(&buffer);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Converting to RGB32 drops the bitmap's own alpha, so only magenta decides which pixels are
    // see-through.
    p.drawImage(0, 0, bitmap.convertToFormat(QImage::Format_RGB32));
  }
  // The mask: magenta is see-through, every other pixel is drawn as it is.
  for (int y = 0; y < buffer.height(); ++y) {
    // OR-ing in full alpha makes the test compare colour only; a pixel that matches becomes fully
    // transparent.
    auto* line = reinterpret_cast<QRgb*>(buffer.scanLine(y));
    for (int x = 0; x < buffer.width(); ++x)
      if ((line[x] | 0xFF000000) == kTransparent) line[x] = 0;
  }
  return buffer;
}

void CTransparentPicture::paintEvent(QPaintEvent*) {
  if (m_bitmap.isNull() || width() <= 0 || height() <= 0) return;  // a plain, empty static
  QPainter p(this);
  p.drawImage(0, 0, Compose(m_bitmap, size()));
}
