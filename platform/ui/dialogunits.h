#pragma once
// Sizes written in dialog units become pixels here, from the dialog font's average character
// width (x: 4 units per character) and height (y: 8 units per character).
#include <QFont>
#include <QRect>
#include <QSize>

class QPushButton;
class QTreeView;
class QWidget;

namespace plat::ui {

struct DialogBaseUnits {
  int x = 0;  // average character width in pixels
  int y = 0;  // character height in pixels
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// The font dialogs are laid out in (the application font at 9 points).
QFont DialogFont();

int DluToPixelsX(const QFont& font, int dlu);
int DluToPixelsY(const QFont& font, int dlu);
QSize DluSize(const QFont& font, int width, int height);

// A list that never gets shorter than its header and that many rows, whatever the font.
void KeepRowsVisible(QTreeView* list, int rows);
// Each column as wide as its widest text, header included, so that names show whole; the list
// scrolls sideways when they are wider than it.
void FitColumnsToContents(QTreeView* list);

// Enter in a text box meant for one line presses the button (the dialog's default) while it is
// enabled, as Enter does from the dialog's other controls; the box takes no line break.
void EnterPressesButton(QWidget* box, QPushButton* button);

}  // namespace plat::ui
