/*
 * Saves pictures of widgets as PNG files only when SCREENSHOTS is set, into the folder it names or
 * else a folder fixed at build time.
 */
#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

namespace testenv {

bool ScreenshotsWanted() { return std::getenv("SCREENSHOTS") != nullptr; }

QString ScreenshotFolder() {
  const char* env = std::getenv("SCREENSHOTS");
  const QString named = env ? QString::fromLocal8Bit(env) : QString();
  // A value without a slash, such as 1, only switches pictures on and names no folder.
  if (named.contains(QLatin1Char('/'))) return named;
  return QStringLiteral(PARLANTO_SCREENSHOT_DIR);
}

bool Screenshot(QWidget* widget, const QString& name) {
  if (!ScreenshotsWanted() || !widget) return false;
  if (!widget->isVisible()) widget->show();
  // Three rounds of events let the newly shown widget lay itself out before the grab.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QString folder = ScreenshotFolder();
  QDir().mkpath(folder);
  return widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

}  // namespace testenv
