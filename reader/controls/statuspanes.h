#pragma once
// Controls that sit over panes of the main window's status bar: a combo box and a progress bar.
// A control's pane id is also its control id.
#include <QComboBox>
#include <QProgressBar>
#include <QRect>

namespace plat::ui {
class PaneStatusBar;
}

// The rectangle of the pane with that id, its text cleared. 1 when the pane has room; 0 when it
// has none and the rectangle is a one-pixel strip just right of the bar (out of sight).
int GetStatusPaneRect(plat::ui::PaneStatusBar* bar, int paneId, QRect& rect);
// Moves a pane control over its pane again (after the owner's layout changed).
void RepositionPaneControl(QWidget* control);
// The pane id a pane control was created for (0 when none).
int PaneControlId(const QWidget* control);

class CStatusPaneCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit CStatusPaneCombo(QWidget* parent = nullptr) : QComboBox(parent) {}

  bool Create(plat::ui::PaneStatusBar* bar, int paneId);
  // The number of items the dropped list is sized for: the limit or the item count (at least 2);
  // without a limit, no more than fit above or below the combo on the screen.
  static int DropDownItems(int limit, int count, int itemHeight, int top, int bottom,
                           int screenHeight);
  // The same for this combo where it stands.
  int DropDownItems() const;
  // The dropped list's height: two item heights more than its items.
  int DropDownHeight() const;
  // The width at which the closed box shows its longest item whole.
  int WholeNamesWidth() const;

  void showPopup() override;

 private:
  // Items the dropped list shows at most; 0, as the pane's users keep it: as many as it has,
  // within the screen.
  int m_limit = 0;
};

class CStatusPaneProgress : public QProgressBar {
  Q_OBJECT
 public:
  explicit CStatusPaneProgress(QWidget* parent = nullptr) : QProgressBar(parent) {}

  bool Create(plat::ui::PaneStatusBar* bar, int paneId);
};
