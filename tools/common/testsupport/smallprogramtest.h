#pragma once
// The word bar's and the screen saver's tests: the program's settings over the deterministic
// engines and sound device, with a fresh store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "readingstate.h"
#include "speechengine.h"
#include "teststore.h"

template <typename Settings>
class SmallProgramTest : public ::testing::Test {
 protected:
  using FakeDevice = plat::audio::fake::FakeDevice;

  void SetUp() override {
    store::Wipe();
    IsReading = false;
    device_ = &FakeDevice::Install();
  }
  void TearDown() override {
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
    settings_ = std::make_unique<Settings>();
    settings_->Init();
    settings_->Load();
    ASSERT_EQ(StartSpeech(*settings_), 1);
    FixLanguageVoiceSettings(*settings_);
  }
  // Runs `act` on the modal dialog of type Dialog that opens next, then lets the program go on.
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
  std::unique_ptr<Settings> settings_;
};
