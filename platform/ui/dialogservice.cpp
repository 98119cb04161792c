#include "dialogservice.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace plat::ui {

namespace {
DialogService* g_installed = nullptr;
}

QStringList DialogService::OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                         const QString& filter, bool multiple) {
  if (multiple) return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
  const QString name = QFileDialog::getOpenFileName(parent, caption, dir, filter);
  return name.isEmpty() ? QStringList() : QStringList{name};
}

QString DialogService::SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                    const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString DialogService::BrowseForFolder(QWidget* parent, const QString& title, const QString& initial) {
  return QFileDialog::getExistingDirectory(parent, title, initial, QFileDialog::ShowDirsOnly);
}

std::optional<QFont> DialogService::ChooseFont(QWidget* parent, const QFont& initial) {
  bool ok = false;
  // Without a style name the dialog selects the first style of the family (often "Oblique"),
  // and OK would hand that back: name the style the font really has.
  QFont start = initial;
  if (start.styleName().isEmpty()) start.setStyleName(QFontInfo(initial).styleName());
  const QFont font = QFontDialog::getFont(&ok, start, parent);
  if (!ok) return std::nullopt;
  return font;
}

std::optional<QColor> DialogService::ChooseColour(QWidget* parent, const QColor& initial) {
  const QColor colour = QColorDialog::getColor(initial, parent);
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

bool DialogService::ChoosePrinter(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  return dialog.exec() == QDialog::Accepted;
}

bool DialogService::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

DialogService& Dialogs() {
  static DialogService real;
  return g_installed ? *g_installed : real;
}

void SetDialogs(DialogService* service) { g_installed = service; }

}  // namespace plat::ui
