// The message boxes of the error texts. Kept apart from the texts themselves, so that code that
// only builds texts (workers, command-line tools) links no widgets.
#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "errortext.h"
#include "languagetable.h"
#include "messagebox.h"

namespace {

QPointer<QWidget>& MainWindowSlot() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

void SetMainWindow(QWidget* window) { MainWindowSlot() = window; }

QWidget* MainWindow() { return MainWindowSlot().data(); }

namespace {

// Boxes are widgets: a call from a worker is carried out on the UI thread, which it waits for.
// With ownedByMain, a box without owner belongs to the main window.
int BoxOnUiThread(QWidget* owner, bool ownedByMain, const QString& text, std::uint32_t type) {
  const QString caption = QString::fromStdString(ApplicationName());
  auto show = [=]() {
    QWidget* o = owner ? owner : ownedByMain ? MainWindow() : nullptr;
    return plat::ui::MessageBox(o, text, caption, type);
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return show();
  int answer = plat::ui::MessageBoxDefault(type);
  QMetaObject::invokeMethod(app, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace

int ShowError(const char* context, const char* detail) {
  const std::string c = context ? Translate(std::string(context)) : std::string();
  const std::string d = detail ? Translate(std::string(detail)) : std::string();
  const std::string text = FormatErrorText(context ? c.c_str() : nullptr, detail ? d.c_str() : nullptr);
  return BoxOnUiThread(nullptr, false, QString::fromStdString(Translate(text)), MB_ICONEXCLAMATION);
}

int ShowMessage(const char* text, std::uint32_t type, QWidget* owner) {
  return BoxOnUiThread(owner, true, QString::fromStdString(Translate(std::string(text ? text : ""))),
                       type);
}
