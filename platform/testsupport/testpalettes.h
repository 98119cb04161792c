#pragma once
// The desktop palettes the colour tests run on: Fusion's own light one and the dark grey scheme
// desktops offer (text near black was unreadable on it), and a scope that puts one in force for
// the whole application.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace testpalettes {

inline QPalette Light() {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}

inline QPalette Dark() {
  QPalette p = Light();
  const QColor window(0x3D, 0x3D, 0x3D), base(0x2A, 0x2A, 0x2A), text(0xE0, 0xE0, 0xE0);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Button, window);
    p.setColor(group, QPalette::ButtonText, text);
  }
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  return p;
}

class PaletteScope {
 public:
  explicit PaletteScope(const QPalette& p) : m_old(QApplication::palette()) { QApplication::setPalette(p); }
  ~PaletteScope() { QApplication::setPalette(m_old); }

 private:
  QPalette m_old;
};

}  // namespace testpalettes
