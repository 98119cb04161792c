#pragma once
// The screen saver over the deterministic engines and sound device, with a fresh store and a
// folder for its text files.
#include <QColor>
#include <string>
#include <vector>

#include "colorref.h"
#include "murmoraapp.h"
#include "murmorasettings.h"
#include "smallprogramtest.h"
#include "testenv.h"

class SaverTest : public SmallProgramTest<murmora::CSettings> {
 protected:
  void SetUp() override {
    SmallProgramTest::SetUp();
    AutoScroll = false;
    dir_ = testenv::MakeTempDir("saver");
  }
  void TearDown() override {
    SmallProgramTest::TearDown();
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

  std::string dir_;
};
