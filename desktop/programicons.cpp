/*
 * Renders each of four named program icons from its SVG resource into square images at eight sizes
 * and joins them into one QIcon per name, cached for the process. RenderProgramIcon returns a null
 * image for an unknown name, a non-positive size or an unreadable resource.
 */
#include "programicons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QStringList ProgramIconNames() {
  return {QStringLiteral("parlanto"), QStringLiteral("glimra"), QStringLiteral("murmora"),
          QStringLiteral("sonrafel")};
}

QList<int> ProgramIconSizes() { return {16, 22, 24, 32, 48, 64, 128, 256}; }

QImage RenderProgramIcon(const QString& name, int size) {
  if (!ProgramIconNames().contains(name) || size <= 0) return {};
  QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
  if (!renderer.isValid()) return {};
  // Filled transparent so whatever the SVG leaves uncovered stays clear.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // With no target rectangle the SVG is scaled to fill the whole image.
  renderer.render(&painter);
  painter.end();
  return image;
}

QIcon ProgramIcon(const QString& name) {
  // Drawn once per program: the windows, the tray and the About box share one icon.
  static QHash<QString, QIcon> cache;
  auto found = cache.constFind(name);
  if (found != cache.constEnd()) return *found;
  QIcon icon;
  for (int size : ProgramIconSizes()) {
    const QImage image = RenderProgramIcon(name, size);
    // One failed size gives an empty icon, which is not cached, so the next call tries again.
    if (image.isNull()) return {};
    icon.addPixmap(QPixmap::fromImage(image));
  }
  cache.insert(name, icon);
  return icon;
}
