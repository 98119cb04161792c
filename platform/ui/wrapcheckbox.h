#pragma once
// A check box whose text wraps onto more lines where the page is narrow, instead of widening the
// page (and a sheet with it) beyond a small or scaled screen. Its text() is the whole text, as
// for any check box, so translation and callers see no difference.
#include <QCheckBox>

namespace plat::ui {

class WrapCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit WrapCheckBox(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  // Where the text goes within a box of that width: right of the indicator.
  QRect TextRect(int width, int height) const;
  int IndicatorWidth() const;
};

}  // namespace plat::ui
