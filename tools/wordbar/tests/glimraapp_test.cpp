#include <optional>
#include <string>
#include <vector>

#include "bar.h"
#include "errortext.h"
#include "ipc.h"
#include "messagebox.h"
#include "regsettings.h"

namespace {

using plat::ui::ScriptedMessageBoxes;

// Without a voice the bar cannot do anything: the updater is offered and the program ends
// without a bar.
TEST_F(BarTest, NoVoiceOffersTheUpdaterAndEnds) {
  struct Case {
    int answer;
    std::vector<std::string> boxes;  // the start of each box's text
  };
  const Case cases[] = {
      {IDNO, {"Failed to initialize Microsoft Speech Objects, do you want to run Morvick"}},
      {IDYES,
       {"Failed to initialize Microsoft Speech Objects, do you want to run Morvick", "Can not start Morvick!: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    plat::speech5::fake::FakeEngineOptions none;
    none.voices.clear();
    plat::speech5::fake::Install(none);
    plat::speech4::fake::FakeEngineOptions none4;
    none4.voices.clear();
    plat::speech4::fake::Install(none4);
    ScriptedMessageBoxes boxes({c.answer});
    CGlimraApp app;
    EXPECT_EQ(app.InitInstance(), 1);
    ASSERT_EQ(boxes.calls.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i)
      EXPECT_TRUE(boxes.calls[i].text.startsWith(QString::fromStdString(c.boxes[i]))) << boxes.calls[i].text.toStdString();
    EXPECT_EQ(boxes.calls[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(store::Get("Glimra\\Running", "Handle"), std::nullopt);
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
  }
}

TEST_F(BarTest, StartRepairsWhatNamesNothingInstalledAndWritesEveryLanguage) {
  store::PutNumber("General\\Voice Settings", "Default Language", 1041);  // no voice speaks it
  store::PutText("General\\Voice Settings\\1033", "Voice", "Gone");
  store::PutNumber("General\\Voice Settings\\1036", "Rate", 4);
  Start();  // lists the voices and repairs, as the program's start does
  // The first listed voice (the older engine's, English) gives the reading language, kept at once.
  EXPECT_EQ(settings_->ReadingLanguageId, 1033);
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), "REG_DWORD:1033");
  EXPECT_EQ(settings_->ChangedValues(), 0u);
  // A voice that is not installed becomes the language's first voice.
  EXPECT_EQ(store::Get("General\\Voice Settings\\1033", "Voice"), "REG_SZ:fake1");
  // Every language's values are in the store, as they were or as their defaults.
  struct Row {
    int id;
    const char* rate;
    const char* volume;
    const char* voice;
  };
  for (const Row& r : {Row{1031, "REG_DWORD:0", "REG_DWORD:50", "REG_SZ:Fake German"},
                       Row{1036, "REG_DWORD:4", "REG_DWORD:50", "REG_SZ:Fake French"}}) {
    const std::string key = "General\\Voice Settings\\" + std::to_string(r.id);
    EXPECT_EQ(store::Get(key, "Rate"), r.rate) << r.id;
    EXPECT_EQ(store::Get(key, "Volume"), r.volume) << r.id;
    EXPECT_EQ(store::Get(key, "Voice"), r.voice) << r.id;
  }
  // The interface language and the output format are left to whoever set them.
  EXPECT_EQ(store::Get("General\\Language", "Default Language"), std::nullopt);
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Output Format"), std::nullopt);
}

TEST(ActivateRunningInstance, OnlyALiveBarStopsTheStart) {
  store::Wipe();
  CGlimraApp app;
  EXPECT_TRUE(app.ActivateRunningInstance());
  // A bar that was killed left its number behind.
  RegWriteValue("Glimra\\Running", "Handle", "12345", REG_SZ);
  EXPECT_TRUE(app.ActivateRunningInstance());

  plat::ipc::MessageWindow running;
  ASSERT_TRUE(running.Create());
  int raised = 0;
  running.SetRaiseHandler([&] { ++raised; });
  const std::string number = std::to_string(static_cast<std::int32_t>(running.Handle()));
  RegWriteValue("Glimra\\Running", "Handle", number.c_str(), REG_SZ);
  EXPECT_FALSE(app.ActivateRunningInstance());
  EXPECT_EQ(raised, 1);
  running.Destroy();
  EXPECT_TRUE(app.ActivateRunningInstance());
}

}  // namespace
