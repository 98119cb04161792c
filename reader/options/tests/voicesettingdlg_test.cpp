#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audioout.h"
#include "errortext.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "messagebox.h"
#include "optionsfeatures.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "regsettings.h"
#include "settings.h"
#include "speechengine.h"
#include "tabkey.h"
#include "testenv.h"
#include "teststore.h"
#include "utilities.h"
#include "voicesettingdlg.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;
using plat::audio::fake::PlayUntil;
using plat::audio::fake::PumpUntil;
using plat::audio::fake::Pump;
using plat::ui::ScriptedMessageBoxes;

class VoiceSettingDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store::Wipe();  // what an earlier test stored is not this one's
    IsReading = false;
    device_ = &FakeDevice::Install();
  }
  void TearDown() override {
    StopSpeaking();
    Pump();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
    IsReading = false;
  }
  void Start(fake5::FakeEngineOptions o5 = {}) {
    engine5_ = fake5::Install(std::move(o5));
    fake4::Install();
    ASSERT_EQ(StartSpeech(settings_), 1);
    settings_.Load(CSettings::kAllGroups);
    // English reads with the newer engine's voice, so that previews go through the fake device.
    English()->voiceName = "Fake English";
    English()->rate = 2;
    English()->volume = 70;
  }
  LanguageRecord* Language(int id) const { return settings_.Language(FindVoice(std::to_string(id), kFindLanguage)); }
  LanguageRecord* English() const { return Language(1033); }
  int Voice(const char* name) const { return FindVoice(name, kFindVoiceName); }
  // The voices of a language in table order.
  std::vector<std::string> VoicesOf(int languageId) const {
    std::vector<std::string> names;
    for (int i = 0; i < settings_.voiceCount; ++i)
      if (settings_.Voice(i)->languageId == languageId) names.push_back(settings_.Voice(i)->name);
    return names;
  }
  static void Choose(QComboBox* box, int row) {
    box->setCurrentIndex(row);
    emit box->activated(row);
  }
  void ChooseLanguage(CVoiceSettingDlg& d, int id) {
    Choose(d.LanguageBox(), FindVoice(std::to_string(id), kFindLanguage));
  }
  static QTreeWidgetItem* Item(CVoiceSettingDlg& d, const std::string& name) {
    for (int i = 0; i < d.VoiceList()->topLevelItemCount(); ++i)
      if (d.VoiceList()->topLevelItem(i)->text(0) == QString::fromStdString(" " + name))
        return d.VoiceList()->topLevelItem(i);
    return nullptr;
  }
  static void ClickVoice(CVoiceSettingDlg& d, const std::string& name) {
    QTreeWidgetItem* item = Item(d, name);
    ASSERT_NE(item, nullptr) << name;
    d.VoiceList()->setCurrentItem(item);
    emit d.VoiceList()->itemClicked(item, 0);
  }
  // Names marked as the language's own voice.
  static std::vector<std::string> OwnMarks(CVoiceSettingDlg& d) {
    std::vector<std::string> own;
    for (int i = 0; i < d.VoiceList()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = d.VoiceList()->topLevelItem(i);
      if (item->data(0, CVoiceSettingDlg::kMarkRole).toInt() == CVoiceSettingDlg::kOwnVoice)
        own.push_back(item->text(0).mid(1).toStdString());
    }
    return own;
  }
  std::string Stored(int languageId, const char* name) {
    return RegReadValue(("General\\Voice Settings\\" + std::to_string(languageId)).c_str(), name, nullptr,
                        nullptr, "<none>");
  }

  CSettings settings_;
  FakeDevice* device_ = nullptr;
  std::shared_ptr<fake5::FakeEngine> engine5_;
};

// Tab moves on from the sample text of every dialog of the reader that has one, alone and as a
// page of the options sheet, instead of typing a tab into the text to be spoken.
TEST_F(VoiceSettingDlgTest, TabLeavesTheSampleTextOfEveryDialog) {
  Start();
  {
    SCOPED_TRACE("Voice settings alone");
    CVoiceSettingDlg d(settings_);
    d.SetLanguageName(QString::fromStdString(GetLanguageName(1033)));
    d.EnsureCreated();
    d.show();
    int tried = 0;
    EXPECT_EQ(testenv::TabLeavesTextBoxes(&d, &tried), "");
    EXPECT_EQ(tried, 1);
  }
  COptionsSheet options(settings_, nullptr);
  plat::ui::TreePropertySheet& sheet = options.Sheet();
  sheet.BuildTree();
  sheet.show();
  int tried = 0;
  for (int i = 0; i < sheet.PageCount(); ++i) {
    SCOPED_TRACE(sheet.Page(i)->windowTitle().toStdString());
    sheet.SetActivePage(i);
    int onPage = 0;
    EXPECT_EQ(testenv::TabLeavesTextBoxes(&sheet, &onPage), "");
    tried += onPage;
  }
  // The voice settings and the output settings.
  EXPECT_EQ(tried, 2);
  sheet.hide();
}

// What the dialog shows first, from the language name and the voice index a caller hands in.
TEST_F(VoiceSettingDlgTest, PreselectsByLanguageNameAndByVoice) {
  Start();
  Language(1031)->voiceName = "Not installed";
  struct Case {
    const char* name;
    int languageId;          // 0: no language name given
    const char* voice;       // nullptr: no voice index given
    const char* wantedVoice; // nullptr: none chosen
    std::vector<std::string> wantedOwn;
  };
  const Case cases[] = {
      {"nothing given", 0, nullptr, nullptr, {}},
      {"language only: its record's voice", 1033, nullptr, "Fake English", {"Fake English"}},
      {"language and voice", 1033, "fake2", "fake2", {"fake2"}},
      {"record names no installed voice", 1031, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoiceSettingDlg d(settings_);
    if (c.languageId) d.SetLanguageName(QString::fromStdString(GetLanguageName(c.languageId)));
    if (c.voice) d.SetVoiceIndex(Voice(c.voice));
    d.EnsureCreated();
    ASSERT_EQ(d.LanguageBox()->count(), settings_.languageCount);
    EXPECT_EQ(d.VoiceIndex(), c.wantedVoice ? Voice(c.wantedVoice) : -1);
    EXPECT_EQ(OwnMarks(d), c.wantedOwn);
    if (!c.languageId) {
      EXPECT_EQ(d.LanguageBox()->currentIndex(), -1);
      EXPECT_FALSE(d.VoiceList()->isEnabled());
      EXPECT_FALSE(d.OkButton()->isEnabled());
      EXPECT_FALSE(d.PreviewButton()->isEnabled());
      continue;
    }
    EXPECT_EQ(d.LanguageBox()->currentText().toStdString(), GetLanguageName(c.languageId));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    // The language's voices, the last listed first, with their columns.
    std::vector<std::string> shown;
    for (int i = 0; i < d.VoiceList()->topLevelItemCount(); ++i)
      shown.push_back(d.VoiceList()->topLevelItem(i)->text(0).mid(1).toStdString());
    std::vector<std::string> wanted = VoicesOf(c.languageId);
    std::reverse(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted);
    EXPECT_EQ(d.VoiceList()->columnCount(), 5);
    EXPECT_EQ(d.VoiceList()->headerItem()->text(0), "Voice name");
    const LanguageRecord* record = Language(c.languageId);
    EXPECT_EQ(d.RateBar()->value(), record->rate);
    EXPECT_EQ(d.VolumeBar()->value(), record->volume);
    EXPECT_EQ(d.PreviewBox()->toPlainText().toStdString(),
              "Ask not what your country can do for you, ask what you can do for your country.");
    // The selected voice is the one handed in, if any.
    QTreeWidgetItem* current = d.VoiceList()->currentItem();
    if (c.voice) {
      ASSERT_NE(current, nullptr);
      EXPECT_EQ(current->text(0).mid(1).toStdString(), c.voice);
    }
  }
}

// The stand-alone dialog before reading: OK hands voice, rate and volume back, changes the
// language's record in memory only and keeps the check box's setting.
TEST_F(VoiceSettingDlgTest, StandAloneOkHandsBackTheChoiceAndKeepsOnlyTheCheckBox) {
  Start();
  CVoiceSettingDlg d(settings_);
  d.SetLanguageName(QString::fromStdString(GetLanguageName(1033)));
  d.SetVoiceIndex(Voice("Fake English"));
  d.EnsureCreated();
  EXPECT_EQ(d.windowTitle(), "Voice settings");
  EXPECT_TRUE(d.ShowDialogBox()->isVisibleTo(&d));
  EXPECT_FALSE(d.Hint()->isVisibleTo(&d));
  EXPECT_TRUE(d.CancelButton()->isVisibleTo(&d));
  EXPECT_EQ(d.OkButton()->text(), "&OK");
  EXPECT_TRUE(d.ShowDialogBox()->isChecked());

  ClickVoice(d, "fake1");
  d.RateBar()->setValue(-4);
  d.VolumeBar()->setValue(35);
  d.ShowDialogBox()->setChecked(false);
  d.show();
  d.OkButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.VoiceIndex(), Voice("fake1"));
  EXPECT_EQ(d.Rate(), -4);
  EXPECT_EQ(d.Volume(), 35);
  EXPECT_EQ(English()->voiceName, "fake1");
  EXPECT_EQ(English()->rate, -4);
  EXPECT_EQ(English()->volume, 35);
  EXPECT_EQ(settings_.showVoiceSettings, 0);
  EXPECT_EQ(RegReadValue("Parlanto\\Action", "Show Voice Settings"), "0");
  EXPECT_EQ(Stored(1033, "Voice"), "<none>");
}

// The voice tag's picker starts from the caller's rate and volume and writes nothing anywhere.
TEST_F(VoiceSettingDlgTest, PickerStartsFromTheCallersValuesAndStoresNothing) {
  Start();
  const int showBefore = settings_.showVoiceSettings;
  const std::string storedShow = RegReadValue("Parlanto\\Action", "Show Voice Settings", nullptr, nullptr, "<none>");
  const std::string storedRate = Stored(1033, "Rate");
  CVoiceSettingDlg d(settings_);
  d.SetLanguageName(QString::fromStdString(GetLanguageName(1033)));
  d.SetVoiceIndex(Voice("fake2"));
  d.SetPicker(-7, 12);
  d.EnsureCreated();
  EXPECT_FALSE(d.ShowDialogBox()->isVisibleTo(&d));
  EXPECT_EQ(d.RateBar()->value(), -7);  // not the record's 2
  EXPECT_EQ(d.VolumeBar()->value(), 12);
  EXPECT_EQ(d.VoiceIndex(), Voice("fake2"));
  ClickVoice(d, "Fake English");
  d.RateBar()->setValue(10);
  d.show();
  d.OkButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.VoiceIndex(), Voice("Fake English"));
  EXPECT_EQ(d.Rate(), 10);
  EXPECT_EQ(d.Volume(), 12);
  EXPECT_EQ(English()->rate, 2);
  EXPECT_EQ(English()->volume, 70);
  EXPECT_EQ(English()->voiceName, "Fake English");
  EXPECT_EQ(settings_.showVoiceSettings, showBefore);
  EXPECT_EQ(RegReadValue("Parlanto\\Action", "Show Voice Settings", nullptr, nullptr, "<none>"), storedShow);
  EXPECT_EQ(Stored(1033, "Rate"), storedRate);

  // Without a voice name the picker opens on no language; a language must be chosen first.
  CVoiceSettingDlg empty(settings_);
  empty.SetPicker(0, 50);
  empty.EnsureCreated();
  EXPECT_EQ(empty.LanguageBox()->currentIndex(), -1);
  ScriptedMessageBoxes boxes;
  empty.OnOK();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "Select a language first, please");
}

// The options page saves the shown language's settings to the store and stays open; changes
// not saved are asked about when the language, the page or the sheet changes.
TEST_F(VoiceSettingDlgTest, PageSavesTheLanguageAndAsksAboutUnsavedChanges) {
  Start();
  auto open = [&](plat::ui::TreePropertySheet& sheet, CVoiceSettingDlg& page, plat::ui::PropertyPage& other) {
    page.SetStandAlone(false);
    sheet.AddPage(&page);
    sheet.AddPage(&other);
    sheet.BuildTree();
  };
  {
    CVoiceSettingDlg page(settings_);
    plat::ui::PropertyPage other;
    other.setWindowTitle("Voice::Other");
    plat::ui::TreePropertySheet sheet("Options");  // hands its pages back before they go
    open(sheet, page, other);
    EXPECT_EQ(page.LanguageBox()->currentIndex(), -1);  // the sheet presets no language
    EXPECT_TRUE(page.Hint()->isVisibleTo(&page));
    EXPECT_FALSE(page.ShowDialogBox()->isVisibleTo(&page));
    EXPECT_FALSE(page.CancelButton()->isVisibleTo(&page));
    EXPECT_EQ(page.OkButton()->text(), "&Save");
    EXPECT_EQ(sheet.Tree()->topLevelItem(0)->text(0), "Voice");
    EXPECT_EQ(sheet.Tree()->topLevelItem(0)->child(0)->text(0), "Voice settings");

    ChooseLanguage(page, 1033);
    ClickVoice(page, "fake1");
    page.RateBar()->setValue(5);
    page.OkButton()->click();
    EXPECT_EQ(Stored(1033, "Rate"), "5");
    EXPECT_EQ(Stored(1033, "Volume"), "70");
    EXPECT_EQ(Stored(1033, "Voice"), "fake1");
    EXPECT_FALSE(page.IsChanged());

    // Cancel keeps the language and its changes on screen.
    page.VolumeBar()->setValue(20);
    {
      ScriptedMessageBoxes boxes{IDCANCEL};
      ChooseLanguage(page, 1031);
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text, "The voice settings has been changed, do you want to save it?");
      EXPECT_EQ(boxes.calls[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
      EXPECT_EQ(page.LanguageBox()->currentText().toStdString(), GetLanguageName(1033));
      EXPECT_EQ(page.VolumeBar()->value(), 20);
    }
    // No drops them; the next language is shown.
    {
      ScriptedMessageBoxes boxes{IDNO};
      ChooseLanguage(page, 1031);
      EXPECT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(page.LanguageBox()->currentText().toStdString(), GetLanguageName(1031));
      EXPECT_EQ(English()->volume, 70);
      EXPECT_EQ(Stored(1033, "Volume"), "70");
    }
    // Showing another page: Yes saves.
    ClickVoice(page, "Fake German");
    page.RateBar()->setValue(-3);
    {
      ScriptedMessageBoxes boxes{IDYES};
      sheet.SetActivePage(1);
      EXPECT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(Stored(1031, "Rate"), "-3");
      EXPECT_EQ(Stored(1031, "Voice"), "Fake German");
    }
    // Back on the page, a change and the sheet's Cancel answered No: nothing is written.
    sheet.SetActivePage(0);
    page.RateBar()->setValue(9);
    {
      ScriptedMessageBoxes boxes{IDNO};
      sheet.CancelButton()->click();
      EXPECT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(Stored(1031, "Rate"), "-3");
    }
  }
  // With no language chosen, the page's own Save says so; the sheet's OK, about a page the user
  // did not change, asks nothing.
  {
    CVoiceSettingDlg page(settings_);
    plat::ui::PropertyPage other;
    other.setWindowTitle("Voice::Other");
    plat::ui::TreePropertySheet sheet("Options");  // hands its pages back before they go
    open(sheet, page, other);
    ScriptedMessageBoxes boxes;
    page.OnOK();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Select a language first, please");
    sheet.OkButton()->click();
    EXPECT_EQ(boxes.calls.size(), 1u);
  }
}

// Saving or previewing without what it needs is refused with a note, and nothing is spoken or kept.
TEST_F(VoiceSettingDlgTest, RefusesToSaveOrPreviewWithoutALanguageOrVoice) {
  Start();
  Language(1031)->voiceName = "Not installed";
  struct Case {
    const char* name;
    int languageId;
    bool reading;
    std::function<void(CVoiceSettingDlg&)> act;
    const char* message;
  };
  const Case cases[] = {
      {"save, no language", 0, false, [](CVoiceSettingDlg& d) { d.OnOK(); }, "Select a language first, please"},
      {"save, no voice", 1031, false, [](CVoiceSettingDlg& d) { d.OnOK(); }, "Select a voice before save, please!"},
      {"preview, no voice", 1031, false, [](CVoiceSettingDlg& d) { d.OnPreview(); },
       "Select a voice to preview, please!"},
      {"preview while reading", 1033, true, [](CVoiceSettingDlg& d) { d.OnPreview(); },
       "Cannot preview voice output settings when the program is speaking!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoiceSettingDlg d(settings_);
    if (c.languageId) d.SetLanguageName(QString::fromStdString(GetLanguageName(c.languageId)));
    d.EnsureCreated();
    d.show();
    IsReading = c.reading;
    const std::size_t calls = engine5_->Calls().size();
    const std::string stored = Stored(1031, "Voice");
    ScriptedMessageBoxes boxes;
    c.act(d);
    IsReading = false;
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, c.message);
    EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(engine5_->Calls().size(), calls);
    EXPECT_EQ(Stored(1031, "Voice"), stored);
  }
  EXPECT_EQ(English()->voiceName, "Fake English");
}

// The sample is followed word by word; Cancel (or closing) ends it, and what the engine still
// reports afterwards changes nothing.
TEST_F(VoiceSettingDlgTest, PreviewFollowsTheWordsAndCancelStopsIt) {
  fake5::FakeEngineOptions slow;
  slow.delayPerWordMs = 20;
  Start(slow);
  struct Case {
    const char* name;
    std::function<void(CVoiceSettingDlg&)> close;
  };
  const Case cases[] = {
      {"Cancel", [](CVoiceSettingDlg& d) { d.CancelButton()->click(); }},
      {"window closed", [](CVoiceSettingDlg& d) { d.close(); }},
      {"Escape", [](CVoiceSettingDlg& d) { d.reject(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVoiceSettingDlg d(settings_);
    d.SetLanguageName(QString::fromStdString(GetLanguageName(1033)));
    d.EnsureCreated();
    d.show();
    d.PreviewBox()->setPlainText("one two three four five six seven eight nine ten");
    std::vector<std::pair<int, int>> words;
    QObject::connect(d.PreviewBox(), &QTextEdit::selectionChanged, [&] {
      const QTextCursor cur = d.PreviewBox()->textCursor();
      words.emplace_back(cur.selectionStart(), cur.selectionEnd());
    });
    const std::size_t calls = engine5_->Calls().size();
    d.PreviewButton()->click();
    // The engine is called on its synthesis thread. Nothing plays until the clock moves, so the
    // sample cannot run out before it is stopped, however slow the machine.
    // Plays into the second word ("one" is 43.75 ms, "two" ends at 87.5 ms) once that much is
    // written to the open output.
    const auto written = [&] {
      const auto s = device_->Last();
      return s && s->IsOpen() && s->WrittenFrames() >= s->PlayedFrames() + s->Format().rate * 60 / 1000;
    };
    ASSERT_TRUE(PumpUntil([&] { return engine5_->Calls().size() > calls && written(); }, 20000));
    ASSERT_EQ(engine5_->Calls().back().text, "one two three four five six seven eight nine ten");
    EXPECT_EQ(engine5_->Calls().back().params.rate, 2);
    device_->Last()->AdvanceMs(60);
    ASSERT_TRUE(PumpUntil([&] { return d.Previewing() && words.size() >= 2; }, 20000));
    EXPECT_EQ(words[0], std::make_pair(0, 3));
    EXPECT_EQ(words[1], std::make_pair(4, 7));
    const auto sink = device_->Last();

    c.close(d);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.Previewing());
    EXPECT_EQ(SpeakState.load(), kSpeakNone);
    EXPECT_GE(sink->StopCount(), 1);
    const std::size_t seen = words.size();
    // The stop has queued the sample's notices; the output playing on brings no others.
    device_->PlayAll();
    ASSERT_TRUE(testenv::HandleQueuedCalls());
    EXPECT_EQ(words.size(), seen);
  }
}

// On the options sheet Enter never saves or closes the page. The dialog shown alone (before
// reading) takes Enter as a press of its default button OK, from any control but the buttons,
// while OK is enabled; the one-line sample box takes no line break either way.
TEST_F(VoiceSettingDlgTest, EnterPressesOkOnlyWhenTheDialogIsAlone) {
  Start();
  struct Case {
    bool alone;
    bool languageShown;  // else OK is still disabled
    bool accepted;
  };
  const Case cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
  for (const Case& c : cases) {
    const std::function<QWidget*(CVoiceSettingDlg&)> targets[] = {
        [](CVoiceSettingDlg& d) { return d.VoiceList(); }, [](CVoiceSettingDlg& d) { return d.ShowDialogBox(); },
        [](CVoiceSettingDlg& d) { return d.RateBar(); }, [](CVoiceSettingDlg& d) { return d.PreviewBox(); }};
    for (const auto& target : targets) {
      const std::string storedRate = Stored(1033, "Rate");
      CVoiceSettingDlg d(settings_);
      d.SetStandAlone(c.alone);
      if (c.languageShown) d.SetLanguageName(QString::fromStdString(GetLanguageName(1033)));
      d.EnsureCreated();
      d.show();
      QWidget* focus = target(d);
      SCOPED_TRACE(std::string(c.alone ? "alone, " : "page, ") + (c.languageShown ? "OK on, " : "OK off, ") +
                   focus->metaObject()->className());
      focus->setFocus();
      bool accepted = false;
      QObject::connect(&d, &QDialog::accepted, [&] { accepted = true; });
      for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &press);
      }
      EXPECT_EQ(accepted, c.accepted);
      EXPECT_EQ(d.PreviewBox()->toPlainText().count('\n'), 0);
      EXPECT_EQ(Stored(1033, "Rate"), storedRate);  // the page saved nothing
    }
  }
}

// A sample spoken by the real newer engine through SDL's disk driver reports its words.
TEST(VoiceSettingDlgSmoke, PreviewSpeaksThroughTheRealEngine) {
  const std::string out = testenv::MakeTempDir("disk") + "/preview.raw";
  if (!testenv::PlayIntoFile(out)) return;
  CSettings settings;
  ASSERT_EQ(StartSpeech(settings), 1);
  int voice = -1;
  for (int i = 0; i < settings.voiceCount && voice < 0; ++i)
    if (settings.Voice(i)->kind == kSpeakNewer && settings.Voice(i)->languageId == 1033) voice = i;
  if (voice < 0) {
    ShutdownSpeech();
    GTEST_SKIP() << "no English voice of the newer engine installed";
  }
  {
    CVoiceSettingDlg d(settings);
    d.SetLanguageName(QString::fromStdString(GetLanguageName(1033)));
    d.SetVoiceIndex(voice);
    d.EnsureCreated();
    ASSERT_EQ(d.VoiceIndex(), voice);
    d.PreviewBox()->setPlainText("Hello from the voice settings.");
    int words = 0;
    QObject::connect(d.PreviewBox(), &QTextEdit::selectionChanged, [&] { ++words; });
    d.OnPreview();
    // Under load the start and the end of a short sample can arrive in one pass of the loop.
    EXPECT_TRUE(testenv::SpinUntil([&] { return words >= 3 && !d.Previewing(); }, 30000));
    EXPECT_GE(words, 3);
    EXPECT_EQ(d.PreviewBox()->textCursor().selectedText(), "Hello from the voice settings.");
    // Once the sample has been heard, the sound device is let go.
    EXPECT_TRUE(testenv::SpinUntil([] { return plat::audio::OpenSdlDevices() == 0; }, 10000));
  }
  ShutdownSpeech();
}

}  // namespace
