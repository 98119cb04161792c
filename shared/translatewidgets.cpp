// Translation of windows' captions, child texts and menus. Kept apart from the table, so that
// code that only translates texts links no widgets.
#include "translatewidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QWidget>

#include "languagetable.h"

namespace {
// Child texts of this many bytes or more stay as they are.
constexpr size_t kMaxChildText = 1022;
}  // namespace

void TranslateWindowText(QWidget* window) {
  if (window) window->setWindowTitle(Translate(window->windowTitle()));
}

namespace {

QString TranslateChildText(const QString& text) {
  if (text.isEmpty() || static_cast<size_t>(text.toUtf8().size()) >= kMaxChildText) return text;
  return Translate(text);
}

}  // namespace

void TranslateChildWindow(QWidget* child) {
  if (auto* button = qobject_cast<QAbstractButton*>(child)) {
    button->setText(TranslateChildText(button->text()));
  } else if (auto* label = qobject_cast<QLabel*>(child)) {
    label->setText(TranslateChildText(label->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(child)) {
    group->setTitle(TranslateChildText(group->title()));
  }
}

void TranslateMenu(QWidget* menuOrBar) {
  if (!menuOrBar) return;
  QSet<QAction*> done;
  auto translateActions = [&](QWidget* w) {
    for (QAction* a : w->actions()) {
      if (done.contains(a)) continue;
      done.insert(a);
      if (!a->isSeparator()) a->setText(TranslateChildText(a->text()));
    }
  };
  translateActions(menuOrBar);
  for (QMenu* sub : menuOrBar->findChildren<QMenu*>()) translateActions(sub);
}

void TranslateDialog(QWidget* dialog) {
  if (!dialog) return;
  TranslateWindowText(dialog);
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    if (qobject_cast<QMenuBar*>(child)) {
      TranslateMenu(child);
    } else if (auto* menu = qobject_cast<QMenu*>(child)) {
      // Menus inside a menu bar were done with it.
      if (!qobject_cast<QMenuBar*>(menu->parentWidget()) && !qobject_cast<QMenu*>(menu->parentWidget()))
        TranslateMenu(menu);
    } else {
      TranslateChildWindow(child);
    }
  }
}
