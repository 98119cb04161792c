#pragma once
// A status line or any label that shows a file path or an error text: its text wraps onto a few
// lines where the window is narrow, a path broken anywhere, instead of widening the window past
// the screen; what does not fit ends in an ellipsis and the whole text is its tooltip. Its
// text() is the whole text, as for any label, so translation and callers see no difference.
#include <QLabel>
#include <QStringList>

namespace plat::ui {

class StatusLabel : public QLabel {
  Q_OBJECT
 public:
  explicit StatusLabel(QWidget* parent = nullptr);
  explicit StatusLabel(const QString& text, QWidget* parent = nullptr);

  // At most this many lines are shown.
  static constexpr int kMostLines = 4;

  // Keeps the label this many lines high (at most kMostLines), whatever its text, so that the
  // window around it keeps its size as texts come and go; 0 lets it take the lines its text needs.
  void SetFixedLines(int lines);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // Whether the text is cut at the label's present size.
  bool IsCut() const;
  // What hovering shows: the tooltip set, else the whole text where it is cut.
  QString ShownToolTip() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Wrapped {
    QStringList lines;
    bool cut = false;
  };
  // The lines the text takes in a box of that outer width (and height, where it is limited).
  Wrapped Wrap(int width, int height = -1) const;
  int ExtraWidth() const;
  int ExtraHeight() const;
  int HeightOfLines(int lines) const;

  int fixedLines_ = 0;
};

}  // namespace plat::ui
