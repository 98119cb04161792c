#pragma once
// Menus and toolbars whose items carry numeric command ids, icons, accelerator labels and a bold
// default item.
#include <QIcon>
#include <QList>
#include <QString>

class QAction;
class QImage;
class QMenu;
class QObject;
class QWidget;

namespace plat::ui {

// The command id an action stands for (0 when none).
void SetCommandId(QAction* action, int id);
int CommandId(const QAction* action);

// Appends an item for a command to a menu (or toolbar) and returns it.
QAction* AddCommand(QWidget* menuOrBar, int id, const QString& text, const QIcon& icon = QIcon());

// Every action for `id` in a menu, menu bar or toolbar, sub-menus included.
QList<QAction*> FindCommands(const QWidget* container, int id);
// Enables or grays every item of a command in that container; false when there is none.
bool EnableCommand(const QWidget* container, int id, bool enable);

// A menu text with its accelerator label behind a tab; sub-menu items get "\t " (tab, blank).
QString WithAcceleratorLabel(const QString& text, const QString& label, bool topLevel);

// Makes an item the menu's default item, drawn bold (nullptr: none).
void SetDefaultItem(QMenu* menu, QAction* item);
}  // namespace plat::ui
