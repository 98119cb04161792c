#include "fontdialog.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QStringListModel>
#include <algorithm>

namespace plat::ui {

QStringList KeptStyles(const QString& family, const QStringList& styles) {
  QSet<QString> kept;
  for (const bool bold : {false, true}) {
    for (const bool italic : {false, true}) {
      QFont font(family);
      font.setWeight(bold ? QFont::Bold : QFont::Normal);
      font.setItalic(italic);
      kept.insert(QFontInfo(font).styleName());
    }
  }
  QStringList offered;
  for (const QString& style : styles)
    if (kept.contains(style)) offered.append(style);
  return offered.isEmpty() ? styles : offered;
}

std::unique_ptr<QFontDialog> MakeFontDialog(const QFont& initial, QWidget* parent) {
  // Without a style name the dialog selects the first style of the family (often "Oblique"),
  // and OK would hand that back: name the style the font really has.
  QFont start = initial;
  if (start.styleName().isEmpty()) start.setStyleName(QFontInfo(initial).styleName());
  start.setUnderline(false);
  start.setStrikeOut(false);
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
