#pragma once
// The keyboard round a dialog's text boxes: Tab from a box that takes more than one line moves
// on to the next control, as it does from every other control of a dialog.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <string>

namespace testenv {

// For each shown, editable multi-line box of the window: Tab leaves it and its text stays as it
// was. What went wrong, or empty; the number of boxes tried in *tried.
inline std::string TabLeavesTextBoxes(QWidget* window, int* tried) {
  std::string faults;
  *tried = 0;
  QList<QAbstractScrollArea*> boxes;
  for (QTextEdit* box : window->findChildren<QTextEdit*>())
    if (!box->isReadOnly()) boxes.append(box);
  for (QPlainTextEdit* box : window->findChildren<QPlainTextEdit*>())
    if (!box->isReadOnly()) boxes.append(box);
  for (QAbstractScrollArea* box : boxes) {
    if (!box->isVisible() || !box->isEnabled()) continue;
    ++*tried;
    auto text = [box] {
      if (auto* rich = qobject_cast<QTextEdit*>(box)) return rich->toPlainText();
      return static_cast<QPlainTextEdit*>(box)->toPlainText();
    };
    const QString before = text();
    box->setFocus(Qt::TabFocusReason);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(box, &tab);
    const std::string name = box->metaObject()->className() + std::string(" ") + box->objectName().toStdString();
    if (window->focusWidget() == box || (window->focusWidget() && box->isAncestorOf(window->focusWidget())))
      faults += name + ": Tab kept the keyboard; ";
    if (text() != before) faults += name + ": Tab changed the text to \"" + text().toStdString() + "\"; ";
  }
  return faults;
}

}  // namespace testenv
