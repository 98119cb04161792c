#pragma once
// The font dialog as the suite shows it. A stored font keeps face, size, bold and italic only:
// the dialog offers no effects and, of a family's styles, only those a stored font gives back
// (no "Condensed Bold" that would come back as Bold), and its sample grows to show the font.
#include <QFont>
#include <QStringList>
#include <memory>

class QFontDialog;
class QWidget;

namespace plat::ui {

std::unique_ptr<QFontDialog> MakeFontDialog(const QFont& initial, QWidget* parent);

// Of a family's styles, in their order, those that a plain, bold, italic or bold italic font of
// the family comes out as; all of them when none does (a family the desktop stands in for).
QStringList KeptStyles(const QString& family, const QStringList& styles);

}  // namespace plat::ui
