// Writes the program icons as PNG files into an icon theme folder (OUT/NxN/apps/NAME.png), from
// the same drawings the programs use for their windows.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "programicons.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s THEME_FOLDER\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (const QString& name : ProgramIconNames()) {
    for (int size : ProgramIconSizes()) {
      const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
      const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
      const QImage image = RenderProgramIcon(name, size);
      if (image.isNull() || !QDir().mkpath(folder) || !image.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
      }
    }
  }
  return 0;
}
