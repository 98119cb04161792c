#pragma once
// A word bar over the deterministic engines and sound device, with a fresh store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <memory>
#include <string>

#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "glimraapp.h"
#include "glimradlg.h"
#include "glimrasettings.h"
#include "readingstate.h"
#include "speechengine.h"
#include "teststore.h"

class BarTest : public ::testing::Test {
 protected:
  using FakeDevice = plat::audio::fake::FakeDevice;

  void SetUp() override {
    store::Wipe();
    IsReading = false;
    device_ = &FakeDevice::Install();
  }
  void TearDown() override {
    bar_.reset();
    StopSpeaking();
    plat::audio::fake::Pump();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    FakeDevice::Uninstall();
    IsReading = false;
  }
  // Loads the settings from the store and lists the fake voices as the program's start does.
  void Start(plat::speech5::fake::FakeEngineOptions o5 = {}) {
    engine5_ = plat::speech5::fake::Install(std::move(o5));
    plat::speech4::fake::Install();
    settings_ = std::make_unique<glimra::CSettings>();
    settings_->Init();
    settings_->Load();
    ASSERT_EQ(StartSpeech(*settings_), 1);
    FixLanguageVoiceSettings(*settings_);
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
  // Runs `act` on the modal dialog the bar opens next, then lets the bar go on.
  template <typename Dialog, typename Act>
  static void WhenModal(Act act) {
    QTimer::singleShot(0, [act] {
      auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "no such dialog open";
        if (QWidget* other = QApplication::activeModalWidget()) other->close();
        return;
      }
      act(*d);
    });
  }

  FakeDevice* device_ = nullptr;
  std::shared_ptr<plat::speech5::fake::FakeEngine> engine5_;
  std::unique_ptr<glimra::CSettings> settings_;
  std::unique_ptr<CGlimraDlg> bar_;
};
