#include "fontdialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QStringListModel>
#include <algorithm>

namespace plat::ui {

namespace {

// The styles a plain, bold, italic and bold italic font of the family come out as, in that order.
QStringList ComesOutAs(const QString& family) {
  QStringList styles;
  for (const bool bold : {false, true}) {
    for (const bool italic : {false, true}) {
      QFont font(family);
      font.setWeight(bold ? QFont::Bold : QFont::Normal);
      font.setItalic(italic);
      styles.append(QFontInfo(font).styleName());
    }
  }
  // Plain, italic, bold, bold italic as made: put into the order named.
  return {styles[0], styles[2], styles[1], styles[3]};
}

}  // namespace

QStringList KeptStyles(const QString& family, const QStringList& styles) {
  const QStringList kept = ComesOutAs(family);
  QStringList offered;
  for (const QString& style : styles)
    if (kept.contains(style)) offered.append(style);
  return offered.isEmpty() ? styles : offered;
}

KeptStyle KeptStyleOf(const QString& style, int weight, bool italic, const QStringList& comesOutAs) {
  const KeptStyle made[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (int i = 0; i < 4 && i < comesOutAs.size(); ++i)
    if (!style.isEmpty() && comesOutAs[i] == style) return made[i];
  return {weight >= QFont::Bold, italic};
}

QString FamilyAlone(const QString& family) {
  const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
  if (open > 0 && family.endsWith(QLatin1Char(']'))) return family.left(open);
  return family;
}

QFont KeptFont(const QFont& chosen) {
  const KeptStyle style = KeptStyleOf(chosen.styleName(), chosen.weight(), chosen.style() != QFont::StyleNormal,
                                      ComesOutAs(chosen.family()));
  QFont kept;
  kept.setFamilies({FamilyAlone(chosen.family())});
  if (chosen.pixelSize() > 0)
    kept.setPixelSize(chosen.pixelSize());
  else
    kept.setPointSizeF(chosen.pointSizeF());
  kept.setWeight(style.bold ? QFont::Bold : QFont::Normal);
  kept.setItalic(style.italic);
  return kept;
}

int DrawnWeight(const QString& family, int weight, bool italic) {
  // Fonts are resolved only where there is a display (not in a program without windows).
  if (family.isEmpty() || weight < QFont::Bold || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return weight;
  auto resolved = [&](int asked) {
    QFont font(family);
    font.setWeight(static_cast<QFont::Weight>(asked));
    font.setItalic(italic);
    return QFontInfo(font);
  };
  const QFontInfo heavy = resolved(weight);
  if (heavy.styleName() == resolved(QFont::Normal).styleName()) return weight;
  const int face = QFontDatabase::weight(heavy.family(), heavy.styleName());
  return face > QFont::Normal && face < weight ? face : weight;
}

std::unique_ptr<QFontDialog> MakeFontDialog(const QFont& initial, QWidget* parent) {
  // Without a style name the dialog selects the first style of the family (often "Oblique"),
  // and OK would hand that back: name the style the font really has.
  QFont start = initial;
  if (start.styleName().isEmpty()) start.setStyleName(QFontInfo(initial).styleName());
  start.setUnderline(false);
  start.setStrikeOut(false);
  // The dialog lists a family that two foundries share as "Family [foundry]", and finds no
  // family of a stored font's name alone: start on the first of them.
  const QStringList families = QFontDatabase::families();
  if (!families.contains(start.family())) {
    for (const QString& listed : families) {
      if (FamilyAlone(listed) == start.family()) {
        start.setFamilies({listed});
        break;
      }
    }
  }
  auto dialog = std::make_unique<QFontDialog>(start, parent);
  for (QCheckBox* effect : dialog->findChildren<QCheckBox*>())
    if (auto* group = qobject_cast<QGroupBox*>(effect->parentWidget())) group->hide();

  // The dialog's lists are the families, the styles and the sizes, and its line edits the
  // family, the style, the size and the sample, each in that order.
  const QList<QListView*> lists = dialog->findChildren<QListView*>();
  const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
  auto* styles = lists.size() == 3 ? qobject_cast<QStringListModel*>(lists[1]->model()) : nullptr;
  if (styles && edits.size() == 4) {
    QLineEdit* familyEdit = edits[0];
    // The dialog fills the list and then picks its row by name: filtered at once, the pick finds
    // a style that is offered.
    QObject::connect(styles, &QAbstractItemModel::modelReset, dialog.get(), [styles, familyEdit] {
      const QStringList all = styles->stringList();
      const QStringList offered = KeptStyles(familyEdit->text(), all);
      if (offered != all) styles->setStringList(offered);
    });
    // Without the effects beside it the sample's box was too low for any but a small font, and
    // showed nothing. The box grows with the font; a font larger than a small screen at 150%
    // can hold is shown at that size.
    QLineEdit* sample = edits[3];
    auto fit = [sample](const QFont& font) {
      constexpr int kLargestSample = 64;  // pixels
      QFont shown = font;
      if (QFontInfo(font).pixelSize() > kLargestSample) {
        shown.setPixelSize(kLargestSample);
        sample->setFont(shown);
      }
      const QFontMetrics metrics(shown);
      sample->setMinimumSize(std::min(metrics.horizontalAdvance(sample->text()) + 2 * metrics.averageCharWidth(), 300),
                             metrics.height() + metrics.height() / 2);
    };
    QObject::connect(dialog.get(), &QFontDialog::currentFontChanged, sample, fit);
    dialog->setCurrentFont(start);
    fit(dialog->currentFont());
  }
  return dialog;
}

}  // namespace plat::ui
