/*
 * Fails a widget test that leaves a standard box or a modal dialog waiting for a person, and
 * closes that window as a cancel would. GuardDialogs creates a single Guard, which filters every
 * object's events and reports each Show of a standard box while g_answered is zero. Separately, a
 * 250 ms timer polls the active modal widget and reports one that has stayed for g_modalSeconds.
 * Both paths use CurrentTest and Describe for the message and Dismiss for the close.
 */
#include "dialogguard.h"

#include <gtest/gtest.h>

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QTimer>

#include <string>

namespace testenv {
namespace {

// Each constructor adds one and each destructor removes one, so nested guards work; the Show check
// runs only at zero.
int g_answered = 0;  // AnswersRealDialogs alive
// Read on every poll, so SetModalSeconds also applies to a modal window already being timed.
int g_modalSeconds = 20;

std::string CurrentTest() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(outside a test)");
}

std::string Describe(QWidget* w) {
  // Adds a QMessageBox's message text to its class and title, so the failure says which box it
  // was.
  std::string text = std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() + "\"";
  if (auto* box = qobject_cast<QMessageBox*>(w)) text += ": " + box->text().toStdString();
  return text;
}

// Closed as the user's Escape or the window's close button would, once its loop runs.
void Dismiss(QWidget* w) {
  // With zero delay the close waits until the Show has returned and the dialog's own loop runs;
  // the QPointer catches a window deleted in between.
  QTimer::singleShot(0, w, [window = QPointer<QWidget>(w)] {
    if (!window) return;
    // Rejecting makes exec() return Rejected, as Escape would; other windows get a close.
    if (auto* dialog = qobject_cast<QDialog*>(window.data()))
      dialog->reject();
    else
      window->close();
  });
}

bool IsStandardBox(QObject* o) {
  return qobject_cast<QMessageBox*>(o) || qobject_cast<QFileDialog*>(o) || qobject_cast<QFontDialog*>(o) ||
         qobject_cast<QColorDialog*>(o) || qobject_cast<QAbstractPrintDialog*>(o) ||
         qobject_cast<QPageSetupDialog*>(o) || qobject_cast<QInputDialog*>(o) || qobject_cast<QErrorMessage*>(o);
}

class Guard : public QObject {
 public:
  // The application owns it, and the filter on qApp sees the events of every object.
  Guard() : QObject(qApp) {
    qApp->installEventFilter(this);
    connect(&poll_, &QTimer::timeout, this, [this] { CheckModal(); });
    poll_.start(250);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && g_answered == 0 && o->isWidgetType() && IsStandardBox(o)) {
      auto* w = static_cast<QWidget*>(o);
      ADD_FAILURE() << CurrentTest() << " opened " << Describe(w) << " without a scripted answer";
      Dismiss(w);
    }
    return false;
  }

 private:
  // The same modal widget must be seen across polls, with since_ counting from the poll that first
  // saw it. With 20 s, a box first seen at 0 is reported at the first poll after 20 s.
  void CheckModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != modal_) {
      modal_ = modal;
      since_.start();
      return;
    }
    if (!modal || since_.elapsed() < g_modalSeconds * 1000) return;
    ADD_FAILURE() << CurrentTest() << " left " << Describe(modal) << " open " << g_modalSeconds
                  << " s with no answer";
    Dismiss(modal);
    // A window that ignores the dismissal is reported again only after another full period.
    since_.start();
  }

  QTimer poll_;
  QPointer<QWidget> modal_;
  QElapsedTimer since_;
};

}  // namespace

void GuardDialogs() {
  // The static makes repeated calls create one Guard only.
  static Guard* guard = new Guard;  // owned by the application
  (void)guard;
}

int ModalSeconds() { return g_modalSeconds; }
void SetModalSeconds(int seconds) { g_modalSeconds = seconds; }

AnswersRealDialogs::AnswersRealDialogs() { ++g_answered; }
AnswersRealDialogs::~AnswersRealDialogs() { --g_answered; }

}  // namespace testenv
