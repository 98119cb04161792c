#pragma once
// A word bar over the deterministic engines and sound device, with a fresh store.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

#include "glimraapp.h"
#include "glimradlg.h"
#include "glimrasettings.h"
#include "smallprogramtest.h"

class BarTest : public SmallProgramTest<glimra::CSettings> {
 protected:
  void TearDown() override {
    bar_.reset();
    SmallProgramTest::TearDown();
  }
  CGlimraDlg& OpenBar() {
    bar_ = std::make_unique<CGlimraDlg>(*settings_);
    bar_->OnInitDialog();
    bar_->show();
    return *bar_;
  }
  static void Key(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
  }
  // Types a line into the bar and presses Enter, as a user does.
  void Say(const QString& line) {
    bar_->Edit()->setFocus();
    bar_->Edit()->selectAll();
    bar_->Edit()->insert(line);
    Key(bar_->Edit(), Qt::Key_Return);
  }

  std::unique_ptr<CGlimraDlg> bar_;
};
