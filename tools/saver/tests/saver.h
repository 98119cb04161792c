#pragma once
// The screen saver over the deterministic engines and sound device, with a fresh store and a
// folder for its text files.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "colorref.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "murmoraapp.h"
#include "murmorasettings.h"
#include "readingstate.h"
#include "speechengine.h"
#include "teststore.h"
#include "testenv.h"

class SaverTest : public ::testing::Test {
 protected:
  using FakeDevice = plat::audio::fake::FakeDevice;

  void SetUp() override {
    store::Wipe();
    IsReading = false;
    AutoScroll = false;
    device_ = &FakeDevice::Install();
    dir_ = testenv::MakeTempDir("saver");
  }
  void TearDown() override {
    StopSpeaking();
    plat::audio::fake::Pump();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    FakeDevice::Uninstall();
    IsReading = false;
    AutoScroll = false;
  }
  // English, the reading language, is read by the newer engine's English voice.
  static void StoreEnglish(int rate = 0, int volume = 100) {
    store::PutNumber("Murmora\\Voice Settings", "Default Language", 1033);
    store::PutText("General\\Voice Settings\\1033", "Voice", "Fake English");
    store::PutNumber("General\\Voice Settings\\1033", "Rate", rate);
    store::PutNumber("General\\Voice Settings\\1033", "Volume", volume);
  }
  // The stored list, as the settings dialog leaves it.
  static void StoreList(const std::vector<std::string>& paths, bool sequential) {
    store::PutNumber("Murmora\\FileList", "Count", static_cast<int>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i)
      store::PutText("Murmora\\FileList", "File" + std::to_string(i + 1), paths[i]);
    store::PutNumber("Murmora\\Action", "Reading Order", sequential ? 1 : 0);
  }
  std::string File(const std::string& name, const std::string& text) {
    return testenv::WriteFile(dir_ + "/" + name, text);
  }
  // Loads the settings from the store and lists the fake voices as the program's start does.
  void Start(plat::speech5::fake::FakeEngineOptions o5 = {}) {
    engine5_ = plat::speech5::fake::Install(std::move(o5));
    plat::speech4::fake::Install();
    settings_ = std::make_unique<murmora::CSettings>();
    settings_->Init();
    settings_->Load();
    ASSERT_EQ(StartSpeech(*settings_), 1);
    FixLanguageVoiceSettings(*settings_);
  }
  // Waits (without playing) until the engine has been asked n times; true when it was.
  bool WaitSpoken(size_t n) const {
    return plat::audio::fake::PumpUntil([&] { return engine5_->Calls().size() >= n; });
  }
  std::vector<std::string> SpokenTexts() const {
    std::vector<std::string> texts;
    for (const auto& call : engine5_->Calls()) texts.push_back(call.text);
    return texts;
  }
  static QColor Colour(plat::ui::COLORREF c) { return plat::ui::ToQColor(c); }

  FakeDevice* device_ = nullptr;
  std::shared_ptr<plat::speech5::fake::FakeEngine> engine5_;
  std::unique_ptr<murmora::CSettings> settings_;
  std::string dir_;
};
