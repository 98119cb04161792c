/*
 * Wraps a child QSystemTrayIcon, passing on icon, tooltip and visibility, and gating its context
 * menu and double click on the answers flag. Create stores the menu, marks its default action,
 * then applies icon, tooltip and menu. Hiding a window tries the tray first and falls back to
 * minimising.
 */
#include "trayicon.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "menus.h"

namespace plat::ui {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_icon(new QSystemTrayIcon(this)) {
  connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::Create(const QIcon& icon, const QString& tooltip, QMenu* menu, int defaultIndex) {
  m_menu = menu;
  if (menu) {
    const QList<QAction*> actions = menu->actions();
    // An out-of-range index, such as -1 or 5 for a three-item menu, marks no default item.
    if (defaultIndex >= 0 && defaultIndex < actions.size()) SetDefaultItem(menu, actions[defaultIndex]);
  }
  SetIcon(icon);
  SetTooltip(tooltip);
  // Runs after m_menu is stored, so the icon gets the new menu, or none while answers is off.
  UpdateMenu();
}

void TrayIcon::SetIcon(const QIcon& icon) { m_icon->setIcon(icon); }

void TrayIcon::SetTooltip(const QString& tooltip) {
  m_tooltip = tooltip;
  m_icon->setToolTip(tooltip);
}

void TrayIcon::Show() { m_icon->show(); }
void TrayIcon::Hide() { m_icon->hide(); }
bool TrayIcon::IsVisible() const { return m_icon->isVisible(); }

void TrayIcon::SetAnswers(bool answers) {
  m_answers = answers;
  UpdateMenu();
}

// The menu is handed to the icon only while it answers, so a desktop that opens tray menus by
// itself cannot open it behind a modal dialog.
void TrayIcon::UpdateMenu() { m_icon->setContextMenu(m_answers ? m_menu.data() : nullptr); }

bool TrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  if (!m_answers || !m_menu) return;
  if (reason == QSystemTrayIcon::DoubleClick) {
    // A disabled default item neither runs nor emits defaultItemRun.
    if (QAction* item = m_menu->defaultAction(); item && item->isEnabled()) {
      item->trigger();
      emit defaultItemRun();
    }
  }
}

bool TrayIcon::HideToTray(QWidget* window) {
  if (!window || !Available()) return false;
  Show();
  // A tray may exist yet not show the icon; the window then stays visible so it remains reachable.
  if (!IsVisible()) return false;
  window->hide();
  return true;
}

bool TrayIcon::HideWindow(QWidget* window) {
  if (!window) return false;
  if (HideToTray(window)) return true;
  window->showMinimized();
  return false;
}

void TrayIcon::RestoreWindow(QWidget* window, bool maximised) {
  if (!window) return;
  if (maximised)
    window->showMaximized();
  else
    window->showNormal();
  window->raise();
  window->activateWindow();
}

}  // namespace plat::ui
