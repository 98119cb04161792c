#pragma once
// The notification-area icon of a program window: an icon with a tooltip and a menu whose default
// item (drawn bold) runs on a double click. While its "answers" flag is cleared (a modal dialog
// is open) the icon ignores both the menu and the double click. Where the desktop has no tray,
// hiding a window to the tray minimises it instead, so that it never becomes unreachable.
#include <QIcon>
#include <QObject>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWidget;

namespace plat::ui {

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  // Sets icon, tooltip and menu (not owned); `defaultIndex` names the default item among the
  // menu's actions (-1: none).
  void Create(const QIcon& icon, const QString& tooltip, QMenu* menu, int defaultIndex = 0);
  void SetIcon(const QIcon& icon);
  void SetTooltip(const QString& tooltip);
  QString Tooltip() const { return m_tooltip; }
  QMenu* Menu() const { return m_menu; }

  void Show();
  void Hide();
  bool IsVisible() const;

  void SetAnswers(bool answers);
  bool Answers() const { return m_answers; }

  // True when the desktop shows tray icons.
  static bool Available();

  // Hides the window to the tray, or minimises it where there is no tray; true when hidden.
  bool HideWindow(QWidget* window);
  // Hides the window to the tray where there is one (true); elsewhere does nothing (false).
  bool HideToTray(QWidget* window);
  // Brings a window back from the tray or from the task bar, maximised or normal.
  static void RestoreWindow(QWidget* window, bool maximised);

  // What the icon does for an activation (public so that a test can drive it).
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

 signals:
  // The default item was run by a double click.
  void defaultItemRun();

 private:
  void UpdateMenu();

  QSystemTrayIcon* m_icon = nullptr;
  QPointer<QMenu> m_menu;
  QString m_tooltip;
  bool m_answers = true;
};

// Clears a tray icon's answers flag for the life of a modal dialog.
class TrayAnswersOff {
 public:
  explicit TrayAnswersOff(TrayIcon* tray) : m_tray(tray) {
    if (m_tray) m_tray->SetAnswers(false);
  }
  ~TrayAnswersOff() {
    if (m_tray) m_tray->SetAnswers(true);
  }
  TrayAnswersOff(const TrayAnswersOff&) = delete;
  TrayAnswersOff& operator=(const TrayAnswersOff&) = delete;

 private:
  TrayIcon* m_tray;
};

}  // namespace plat::ui
