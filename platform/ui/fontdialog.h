#pragma once
// The font dialog as the suite shows it. A stored font keeps face, size, bold and italic only:
// the dialog offers no effects and, of a family's styles, only those a stored font gives back
// (no "Condensed Bold" that would come back as Bold), the regular one first; a change of family
// keeps the style nearest the one shown; and its sample grows to show the font.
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

// What a stored font keeps of a style.
struct KeptStyle {
  bool bold = false;
  bool italic = false;
  bool operator==(const KeptStyle&) const = default;
};
// The bold and italic a stored font needs to come out as `style`: those of the plain, bold,
// italic or bold italic font of its family that comes out as it (comesOutAs names their styles
// in that order), so that a family's "Demi" is kept as its bold. A style none comes out as is
// bold when its weight is bold or heavier.
KeptStyle KeptStyleOf(const QString& style, int weight, bool italic, const QStringList& comesOutAs);
// The family's name without the " [foundry]" the dialog adds where two foundries share a name.
QString FamilyAlone(const QString& family);
// The chosen font as it is stored: its family alone, its size, bold and italic.
QFont KeptFont(const QFont& chosen);
// The weight to draw a stored font of the family at. Where the family shows a lighter face for
// bold (URW Gothic's Demi), that face's own weight: at bold the face would be thickened on top,
// heavier than the style the font dialog showed and the user chose. Any other weight as it is,
// as is bold for a family with no heavier face of its own (there only the thickening shows it).
int DrawnWeight(const QString& family, int weight, bool italic);

}  // namespace plat::ui
