#pragma once
// A status bar of numbered panes ("indicators") with part edges set by its owner, so that
// controls can sit over a pane's rectangle. Each pane has a text, an icon and a tooltip.
#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class QSizeGrip;

namespace plat::ui {

class PaneStatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit PaneStatusBar(QWidget* parent = nullptr);

  // The panes' ids, left to right; every pane starts empty.
  void SetIndicators(const std::vector<int>& ids);
  int PaneCount() const { return static_cast<int>(m_panes.size()); }
  // The index of the pane with that id, -1 when none.
  int CommandToIndex(int id) const;

  // The right edges of the panes in pixels; -1 runs a pane to the end. Panes without an edge
  // have no room.
  void SetParts(const std::vector<int>& rightEdges);
  // The pane's rectangle in the bar's coordinates; empty when it has no room.
  QRect ItemRect(int index) const;

  void SetPaneText(int index, const QString& text);
  QString PaneText(int index) const;
  void SetPaneIcon(int index, const QIcon& icon);
  void SetPaneTooltip(int index, const QString& tip);
  // What hovering over the pane shows: its tip, and its whole text where the pane cuts it.
  QString PaneToolTip(int index) const;
  // A pane drawn without its sunken border.
  void SetPaneBorderless(int index, bool borderless);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Pane {
    int id = 0;
    int right = 0;  // -1: to the end
    bool hasEdge = false;
    QString text;
    QIcon icon;
    QString tip;
    bool borderless = false;
  };
  // Where the pane's text is drawn, right of its icon.
  QRect TextRect(int index) const;
  std::vector<Pane> m_panes;
  QSizeGrip* m_grip = nullptr;
};

}  // namespace plat::ui
