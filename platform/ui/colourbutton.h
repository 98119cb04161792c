#pragma once
// A button that shows a colour and opens a palette to choose another. The colour is the number
// the settings store (0x00BBGGRR) and comes back exactly as it was given.
#include <QToolButton>

#include "colorref.h"

class QFrame;

namespace plat::ui {

class ColourButton : public QToolButton {
  Q_OBJECT
 public:
  explicit ColourButton(QWidget* parent = nullptr);

  // Sets the colour without notifying.
  void SetColour(COLORREF colour);
  COLORREF Colour() const { return m_colour; }

  // The palette's colours, in grid order (8 per row).
  static const QList<COLORREF>& Palette();

  // Opens the palette below the button (the button's click does the same).
  void ShowPalette();
  // What a palette cell does when chosen; public so that tests can choose without a mouse.
  void ChooseColour(COLORREF colour);
  // What the palette's "more colours" button does.
  void ChooseMoreColours();

 signals:
  void colourChanged(plat::ui::COLORREF colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  COLORREF m_colour = 0;
  QFrame* m_popup = nullptr;
};

}  // namespace plat::ui
