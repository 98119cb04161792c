/*
 * Shows a colour kept as a 0x00BBGGRR number and lets the user pick another. The button paints
 * that number as a swatch with a small arrow, and its click opens a popup grid of the fixed
 * palette. The popup is built on first use and reused after that. Each palette cell and the "More
 * Colors..." button close the popup and end in ChooseColour, which stores the number and emits
 * colourChanged only when it differs. SetColour is the silent path for callers.
 */
#include "colourbutton.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include "dialogservice.h"

namespace plat::ui {

// A click opens the palette popup rather than choosing anything by itself.
ColourButton::ColourButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setMinimumSize(48, 22);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(this, &QToolButton::clicked, this, &ColourButton::ShowPalette);
}

const QList<COLORREF>& ColourButton::Palette() {
  // Forty colours, five rows of eight in ShowPalette's grid (row i / 8, column i % 8); the static
  // list is built once and shared by every button.
  static const QList<COLORREF> colours = {
      Rgb(0, 0, 0),       Rgb(153, 51, 0),    Rgb(51, 51, 0),     Rgb(0, 51, 0),
      Rgb(0, 51, 102),    Rgb(0, 0, 128),     Rgb(51, 51, 153),   Rgb(51, 51, 51),
      Rgb(128, 0, 0),     Rgb(255, 102, 0),   Rgb(128, 128, 0),   Rgb(0, 128, 0),
      Rgb(0, 128, 128),   Rgb(0, 0, 255),     Rgb(102, 102, 153), Rgb(128, 128, 128),
      Rgb(255, 0, 0),     Rgb(255, 153, 0),   Rgb(153, 204, 0),   Rgb(51, 153, 102),
      Rgb(51, 204, 204),  Rgb(51, 102, 255),  Rgb(128, 0, 128),   Rgb(153, 153, 153),
      Rgb(255, 0, 255),   Rgb(255, 204, 0),   Rgb(255, 255, 0),   Rgb(0, 255, 0),
      Rgb(0, 255, 255),   Rgb(0, 204, 255),   Rgb(153, 51, 102),  Rgb(192, 192, 192),
      Rgb(255, 153, 204), Rgb(255, 204, 153), Rgb(255, 255, 153), Rgb(204, 255, 204),
      Rgb(204, 255, 255), Rgb(153, 204, 255), Rgb(204, 153, 255), Rgb(255, 255, 255)};
  return colours;
}

void ColourButton::SetColour(COLORREF colour) {
  m_colour = colour;
  update();
}

// The popup closes first. The change test runs before SetColour overwrites m_colour, so picking
// the colour already shown emits nothing.
void ColourButton::ChooseColour(COLORREF colour) {
  if (m_popup) m_popup->close();
  const bool changed = colour != m_colour;
  SetColour(colour);
  if (changed) emit colourChanged(colour);
}

void ColourButton::ChooseMoreColours() {
  if (m_popup) m_popup->close();
  // Asks through Dialogs(), so a test-installed service can answer. A cancel leaves the colour as
  // it was, and only red, green and blue come back.
  const auto chosen = Dialogs().ChooseColour(this, ToQColor(m_colour));
  if (chosen) ChooseColour(FromQColor(*chosen));
}

void ColourButton::ShowPalette() {
  // Built once as the button's child, so it goes with the button; later opens only move and show
  // it.
  if (!m_popup) {
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* box = new QVBoxLayout(m_popup);
    box->setContentsMargins(4, 4, 4, 4);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    const QList<COLORREF>& colours = Palette();
    for (int i = 0; i < colours.size(); ++i) {
      auto* cell = new QToolButton(m_popup);
      cell->setFixedSize(18, 18);
      cell->setAutoRaise(true);
      QPixmap swatch(12, 12);
      swatch.fill(ToQColor(colours[i]));
      QPainter(&swatch).drawRect(0, 0, 11, 11);
      cell->setIcon(QIcon(swatch));
      // Copied per cell, so each lambda chooses its own cell's colour and not the loop's last one.
      const COLORREF c = colours[i];
      connect(cell, &QToolButton::clicked, this, [this, c] { ChooseColour(c); });
      grid->addWidget(cell, i / 8, i % 8);
    }
    box->addLayout(grid);
    auto* more = new QPushButton(QStringLiteral("More Colors..."), m_popup);
    connect(more, &QPushButton::clicked, this, &ColourButton::ChooseMoreColours);
    box->addWidget(more);
  }
  // Opens just under the button's bottom-left corner, in screen coordinates.
  m_popup->move(mapToGlobal(QPoint(0, height())));
  m_popup->show();
}

void ColourButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionToolButton opt;
  initStyleOption(&opt);
  // Clearing HasMenu stops the style from drawing its own menu arrow, so only the arrow drawn
  // below shows.
  opt.features &= ~QStyleOptionToolButton::HasMenu;
  p.drawComplexControl(QStyle::CC_ToolButton, opt);
  // The swatch, and a small arrow that says a palette opens.
  const int arrow = 10;
  // For a 48x22 button, this leaves a 27x12 swatch at (5,5), with room on the right for the arrow.
  QRect swatch = rect().adjusted(5, 5, -(6 + arrow), -5);
  QColor fill = ToQColor(m_colour);
  // A disabled button paints the palette's disabled button colour, while the stored number stays
  // as it is.
  if (!isEnabled()) fill = palette().color(QPalette::Disabled, QPalette::Button);
  p.fillRect(swatch, fill);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.drawRect(swatch.adjusted(0, 0, -1, -1));
  // For width 48 and height 22, cx = 48 - 4 - 5 = 39 and cy = 11, giving a downward triangle in
  // the arrow's strip.
  const int cx = width() - 4 - arrow / 2, cy = height() / 2;
  const QPolygon tri({QPoint(cx - 3, cy - 1), QPoint(cx + 3, cy - 1), QPoint(cx, cy + 2)});
  p.setBrush(p.pen().color());
  p.drawPolygon(tri);
}

}  // namespace plat::ui
