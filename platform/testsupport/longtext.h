#pragma once
// A label that names a file path or an error text must not widen its window beyond the screen:
// shown with a long path, it leaves its window as wide as it was.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <string>

#include "testenv.h"

namespace testenv {

// A folder path of about 250 characters.
inline QString LongPath() { return "/home/user/" + QString("a-long-folder-name/").repeated(12) + "speech.wav"; }

// Shows the label's window, gives the label `text` and says how the window's width changed, or
// nothing when it kept it and asks no more.
inline std::string Widening(QLabel* label, const QString& text) {
  QWidget* window = label->window();
  window->show();
  if (!SpinUntil([&] { return window->isVisible(); }, 10000)) return "the window did not show";
  QApplication::processEvents();
  const int before = window->width();
  label->setText(text);
  QApplication::processEvents();
  const int least = window->minimumSizeHint().width();
  if (window->width() == before && least <= before) return {};
  return "from " + std::to_string(before) + " to " + std::to_string(window->width()) + ", at least " +
         std::to_string(least);
}

}  // namespace testenv
