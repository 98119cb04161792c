#include "fontdialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QStringListModel>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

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

bool Slanted(const QString& family, const QString& style) {
  return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}

// A family's styles as the dialog lists them: the regular one (a plain font of the family) first,
// then by weight, upright before slanted.
QStringList OrderedStyles(const QString& family, const QStringList& styles) {
  const QString regular = ComesOutAs(family).value(0);
  struct Row {
    bool notRegular;
    int weight;
    bool slanted;
    QString name;
  };
  std::vector<Row> rows;
  for (const QString& style : styles)
    rows.push_back({style != regular, QFontDatabase::weight(family, style), Slanted(family, style), style});
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.notRegular, a.weight, a.slanted, a.name) < std::tie(b.notRegular, b.weight, b.slanted, b.name);
  });
  QStringList ordered;
  for (const Row& row : rows) ordered.append(row.name);
  return ordered;
}

// Of a family's styles, the one to show when the family replaces fromFamily, whose fromStyle was
// shown: a style of that name, else the one a stored font would make of the same (regular, bold,
// italic or bold italic), else the nearest weight of the same slant.
QString NearestStyle(const QString& fromFamily, const QString& fromStyle, const QString& family,
                     const QStringList& styles) {
  if (styles.isEmpty() || styles.contains(fromStyle)) return fromStyle;
  // The one of the four a stored font keeps (plain, bold, italic, bold italic) that it was.
  const int made = ComesOutAs(fromFamily).indexOf(fromStyle);
  if (const QString same = ComesOutAs(family).value(made); made >= 0 && styles.contains(same)) return same;
  const int weight = QFontDatabase::weight(fromFamily, fromStyle);
  const bool slanted = Slanted(fromFamily, fromStyle);
  const auto distance = [&](const QString& style) {
    return std::pair(Slanted(family, style) != slanted, std::abs(QFontDatabase::weight(family, style) - weight));
  };
  return *std::min_element(styles.begin(), styles.end(),
                           [&](const QString& a, const QString& b) { return distance(a) < distance(b); });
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
    QListView* styleList = lists[1];
    // The style shown last, and whether the dialog has just filled the list anew (its next pick
    // is the one it makes for the new family: by the old style's name, else its first row).
    struct Shown {
      QString family, style;
      bool filled = false;
      bool settingFont = false;
    };
    auto shown = std::make_shared<Shown>();
    // The dialog fills the list and then picks its row by name: filtered at once, the pick finds
    // a style that is offered, and the regular one comes first.
    QObject::connect(styles, &QAbstractItemModel::modelReset, dialog.get(), [styles, familyEdit, shown] {
      const QStringList all = styles->stringList();
      const QStringList offered = OrderedStyles(familyEdit->text(), KeptStyles(familyEdit->text(), all));
      shown->filled = true;
      if (offered != all) styles->setStringList(offered);
    });
    // A new family keeps the style nearest the one shown, not the row the dialog fell back on.
    QObject::connect(styleList->selectionModel(), &QItemSelectionModel::currentChanged, dialog.get(),
                     [styles, styleList, familyEdit, shown](const QModelIndex& current) {
                       const QString picked = styles->stringList().value(current.row());
                       if (std::exchange(shown->filled, false) && !shown->settingFont) {
                         const QString nearest =
                             NearestStyle(shown->family, shown->style, familyEdit->text(), styles->stringList());
                         if (nearest != picked) {
                           // The dialog takes this pick as any other, and it comes back here.
                           styleList->setCurrentIndex(styles->index(styles->stringList().indexOf(nearest)));
                           return;
                         }
                       }
                       shown->family = familyEdit->text();
                       shown->style = picked;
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
    // The font asked for is shown as it is.
    shown->settingFont = true;
    dialog->setCurrentFont(start);
    shown->settingFont = false;
    fit(dialog->currentFont());
  }
  return dialog;
}

}  // namespace plat::ui
