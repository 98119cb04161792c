/*
 * Tags actions with an integer command id kept as a dynamic property, so items in menus, menu bars
 * and toolbars can be found and switched by id. AddCommand creates and tags an item; FindCommands
 * walks a container's actions and their sub-menus; EnableCommand builds on it. SetDefaultItem
 * keeps one bold default per menu.
 */
#include "menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace plat::ui {

namespace {
const char kCommandId[] = "commandId";

template <typename F>
void ForEachAction(const QWidget* container, F&& visit, int depth = 0) {
  // The depth cap ends the walk after 17 levels, so a sub-menu that leads back to an ancestor
  // cannot recurse without end.
  if (!container || depth > 16) return;
  for (QAction* action : container->actions()) {
    visit(action);
    if (QMenu* sub = action->menu()) ForEachAction(sub, visit, depth + 1);
  }
}
}  // namespace

void SetCommandId(QAction* action, int id) {
  if (action) action->setProperty(kCommandId, id);
}

int CommandId(const QAction* action) {
  if (!action) return 0;
  const QVariant v = action->property(kCommandId);
  return v.isValid() ? v.toInt() : 0;
}

QAction* AddCommand(QWidget* menuOrBar, int id, const QString& text, const QIcon& icon) {
  if (!menuOrBar) return nullptr;
  auto* action = new QAction(icon, text, menuOrBar);
  SetCommandId(action, id);
  menuOrBar->addAction(action);
  return action;
}

QList<QAction*> FindCommands(const QWidget* container, int id) {
  QList<QAction*> found;
  ForEachAction(container, [&](QAction* a) {
    // One action can be reached through more than one menu on the walk; each is listed once.
    if (CommandId(a) == id && !found.contains(a)) found.append(a);
  });
  return found;
}

bool EnableCommand(const QWidget* container, int id, bool enable) {
  const QList<QAction*> items = FindCommands(container, id);
  for (QAction* a : items) a->setEnabled(enable);
  return !items.isEmpty();
}

QString WithAcceleratorLabel(const QString& text, const QString& label, bool topLevel) {
  if (label.isEmpty()) return text;
  // "Save" with "Ctrl+S" gives "Save\tCtrl+S" at top level and "Save\t Ctrl+S" in a sub-menu.
  return text + (topLevel ? QStringLiteral("\t") : QStringLiteral("\t ")) + label;
}

void SetDefaultItem(QMenu* menu, QAction* item) {
  if (!menu) return;
  // The old default is unbolded only when it differs, so setting the same item again leaves it
  // bold.
  if (QAction* old = menu->defaultAction(); old && old != item) {
    QFont f = old->font();
    f.setBold(false);
    old->setFont(f);
  }
  menu->setDefaultAction(item);
  if (item) {
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
  }
}

}  // namespace plat::ui
