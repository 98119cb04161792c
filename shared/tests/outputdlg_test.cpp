/*
 * Tests COutputDlg, the page for choosing an output quality and a reading language and for
 * previewing a voice, against fake speech engines and a fake audio device. Each test wipes the
 * stored settings and installs the device. Start() then installs both engines, starts speech with
 * the shared CSettings and loads the voice group. The page runs either inside a property sheet
 * over the full settings or as a stand-alone dialog over an OutputDlgSettings, whose language,
 * format, save callback and reading flag belong to its owner.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "errortext.h"
#include "fake_audio.h"
#include "fake_speech5.h"
#include "fake_speech4.h"
#include "languagetable.h"
#include "messagebox.h"
#include "outputdlg.h"
#include "outputquality.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "registry.h"
#include "regsettings.h"
#include "settings.h"
#include "testenv.h"
#include "utilities.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;
using plat::audio::fake::PlayUntil;
using plat::audio::fake::Pump;

const char kVoiceKey[] = "General\\Voice Settings";
const std::string kSample = COutputDlg::kSampleSentence;

void WipeStore() {
  // The std::function lets the lambda call itself; each key's subkeys are deleted before the key,
  // and a key that cannot be listed ends that branch without deleting it.
  std::function<void(const std::string&)> wipe = [&](const std::string& key) {
    std::vector<std::string> subs;
    if (plat::registry::EnumKeys(HKEY_CURRENT_USER, key, &subs) != ERROR_SUCCESS) return;
    for (const auto& s : subs) wipe(key + "\\" + s);
    plat::registry::DeleteKey(HKEY_CURRENT_USER, key);
  };
  wipe("Software\\Halvorn");
}

void PutNumber(const char* name, std::uint32_t value) {
  // The value's address is passed, so the store reads the four bytes of the number.
  RegWriteValue(kVoiceKey, name, &value, REG_DWORD);
}

void PutText(const char* key, const char* name, const std::string& text) {
  RegWriteValue(key, name, text.c_str(), REG_SZ);
}

class OutputDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WipeStore();
    // The global reading flag is reset because one case sets it, and a stale true would refuse
    // every later preview.
    IsReading = false;
    device_ = &FakeDevice::Install();
  }
  void TearDown() override {
    // Stops any preview and drains queued events before speech shuts down and the fakes are
    // removed, the engines before the device.
    StopSpeaking();
    Pump();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
    UnloadLanguageFile();
    IsReading = false;
  }
  // Starts the fake engines and loads the voice group as the reader does at start.
  void Start(fake5::FakeEngineOptions o5 = {}) {
    // The newer engine is kept so tests can read the calls it received.
    engine5_ = fake5::Install(std::move(o5));
    fake4::Install();
    ASSERT_EQ(StartSpeech(settings_), 1);
    UseNewerVoices();
    settings_.Load(CSettings::kVoice);
    // Each test starts at the stored default format, which the checks that a preview restores the
    // default rely on.
    settings_.CurrentOutputFormat = settings_.defaultOutputFormat;
  }
  // Language combo rows follow settings_.languages, so the row found is the language's index.
  int LanguageRow(int id) const { return FindVoice(std::to_string(id), kFindLanguage); }
  // The older engine's modes are listed first and so become the languages' voices; previews
  // here go through the newer engine, whose quality counts.
  void UseNewerVoices() {
    // Each language takes the first newer-engine voice with the same language id; a language
    // without one keeps its older voice.
    for (int i = 0; i < settings_.languageCount; ++i)
      for (int v = 0; v < settings_.voiceCount; ++v)
        if (settings_.voices[v]->kind == kSpeakNewer &&
            settings_.voices[v]->languageId == settings_.languages[i]->languageId) {
          settings_.languages[i]->voiceName = settings_.voices[v]->name;
          break;
        }
  }
  static int QualityRowOf(const COutputDlg& d, int format) {
    return d.QualityCombo()->findData(format);
  }
  static void Choose(QComboBox* combo, int row) {
    // setCurrentIndex never emits activated, the signal for a user's choice, so it is emitted by
    // hand to make the page react.
    combo->setCurrentIndex(row);
    emit combo->activated(row);
  }

  CSettings settings_;
  FakeDevice* device_ = nullptr;
  std::shared_ptr<fake5::FakeEngine> engine5_;
};

TEST_F(OutputDlgTest, OpensWithTheStoredQualityAndReadingLanguage) {
  struct Case {
    std::uint32_t storedFormat;
    int storedLanguage;
    int wantedFormat;  // 0: no row
  };
  // 12345 matches no quality, so the combo opens with no row while the language is still chosen.
  const Case cases[] = {{35, 1036, 35}, {7, 1031, 7}, {12345, 1033, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedFormat);
    WipeStore();
    PutNumber("Default Output Format", c.storedFormat);
    PutText(kVoiceKey, "Default Language", std::to_string(c.storedLanguage));
    Start();
    COutputDlg page(settings_);
    page.EnsureCreated();
    // Every quality, in order, translated, with its format as item data.
    ASSERT_EQ(page.QualityCombo()->count(), kOutputQualityCount);
    for (int row = 0; row < kOutputQualityCount; ++row) {
      EXPECT_EQ(page.QualityCombo()->itemText(row).toStdString(), OutputQualityTable[row].text);
      EXPECT_EQ(page.QualityCombo()->itemData(row).toInt(), OutputQualityTable[row].streamFormat);
    }
    // -1 is QComboBox's index for no current row.
    EXPECT_EQ(page.QualityCombo()->currentIndex(), c.wantedFormat ? QualityRowOf(page, c.wantedFormat) : -1);
    // Combo row = language index.
    ASSERT_EQ(page.LanguageCombo()->count(), settings_.languageCount);
    EXPECT_EQ(page.LanguageCombo()->currentIndex(), LanguageRow(c.storedLanguage));
    EXPECT_EQ(page.LanguageCombo()->currentText().toStdString(), GetLanguageName(c.storedLanguage));
    EXPECT_EQ(page.PreviewBox()->toPlainText().toStdString(), kSample);
    EXPECT_FALSE(page.CancelButton()->isVisibleTo(&page));  // the sheet cancels
    EXPECT_EQ(page.SaveButton()->text(), "&Save");
    // Speech is shut down per case because the next round's Start starts it again.
    ShutdownSpeech();
  }
}

TEST_F(OutputDlgTest, PreviewSpeaksTheTypedTextAtTheChosenQualityThenRestoresTheDefault) {
  struct Case {
    int format;
    std::uint32_t rate;
  };
  // Each case pairs a format with the sample rate the device is expected to open at, in stereo.
  for (const Case c : {Case{7, 8000}, Case{35, 44100}, Case{19, 16000}}) {
    SCOPED_TRACE(c.format);
    Start();  // a fresh device for each quality
    COutputDlg page(settings_);
    page.EnsureCreated();
    page.QualityCombo()->setCurrentIndex(QualityRowOf(page, c.format));
    page.PreviewBox()->setPlainText("Hello brave world.");
    std::vector<std::pair<int, int>> words;
    QObject::connect(page.PreviewBox(), &QTextEdit::selectionChanged, [&] {
      const QTextCursor cur = page.PreviewBox()->textCursor();
      words.emplace_back(cur.selectionStart(), cur.selectionEnd());
    });
    const int sinksBefore = device_->OpenCount();
    page.PreviewButton()->click();
    // The chosen format applies only to the preview's own stream; the current format is back at
    // the default before the engine has even run.
    EXPECT_EQ(settings_.CurrentOutputFormat.load(), 39);  // back at the default at once
    EXPECT_TRUE(page.PreviewRunning());
    // The sink opens on the UI thread, the engine is called on the synthesis thread: wait for both.
    ASSERT_TRUE(PlayUntil([&] { return device_->OpenCount() > sinksBefore && !engine5_->Calls().empty(); }));
    EXPECT_EQ(device_->Last()->Format().rate, c.rate);
    EXPECT_EQ(device_->Last()->Format().channels, 2);
    EXPECT_EQ(engine5_->Calls().back().text, "Hello brave world.");

    // Words are shown as they are spoken; at the end the whole text is selected.
    ASSERT_TRUE(PlayUntil([&] { return !page.PreviewRunning(); }));
    const QTextCursor cur = page.PreviewBox()->textCursor();
    EXPECT_EQ(cur.selectionStart(), 0);
    // 18 is the length of "Hello brave world.", so the final selection spans the whole text.
    EXPECT_EQ(cur.selectionEnd(), 18);
    // Spans end before the following blank, so "brave" is 6 to 11, and the last span takes in the
    // full stop, 12 to 18.
    const std::vector<std::pair<int, int>> spoken = {{0, 5}, {6, 11}, {12, 18}};
    for (const auto& w : spoken)
      EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w.first << "-" << w.second;
    ShutdownSpeech();
  }
}

TEST_F(OutputDlgTest, RefusedPreviewsSpeakNothing) {
  struct Case {
    const char* name;
    std::function<void(COutputDlg&, CSettings&)> arrange;
    const char* message;  // nullptr: refused without a box
  };
  // Each case breaks one precondition; the first three expect an information box owned by the
  // page, while the missing voice is refused silently.
  const Case cases[] = {
      {"reading", [](COutputDlg&, CSettings&) { IsReading = true; },
       "Cannot preview voice output settings when the program is speaking!"},
      {"no quality", [](COutputDlg& d, CSettings&) { d.QualityCombo()->setCurrentIndex(-1); },
       "Select a output format first!"},
      {"no language", [](COutputDlg& d, CSettings&) { d.LanguageCombo()->setCurrentIndex(-1); },
       "Select a language first, please"},
      {"voice gone",
       [](COutputDlg& d, CSettings& s) {
         // Points the current language at a voice name that no engine lists.
         s.languages[static_cast<std::size_t>(d.LanguageCombo()->currentIndex())]->voiceName = "Gone";
       },
       nullptr},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IsReading = false;
    COutputDlg page(settings_);
    page.EnsureCreated();
    c.arrange(page, settings_);
    const size_t callsBefore = engine5_->Calls().size();
    const int opensBefore = device_->OpenCount();
    plat::ui::ScriptedMessageBoxes boxes;
    page.OnPreview();
    EXPECT_EQ(engine5_->Calls().size(), callsBefore);
    EXPECT_EQ(device_->OpenCount(), opensBefore);
    EXPECT_FALSE(page.PreviewRunning());
    EXPECT_EQ(settings_.CurrentOutputFormat.load(), 39);
    if (c.message) {
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text.toStdString(), c.message);
      // 0xF0 masks the icon bits of the message box type.
      EXPECT_EQ(boxes.calls[0].type & 0xF0u, MB_ICONINFORMATION);
      EXPECT_EQ(boxes.calls[0].owner, &page);
    } else {
      EXPECT_TRUE(boxes.calls.empty());
    }
    // Re-applied every round because the missing-voice case leaves a bad voice name in the shared
    // settings.
    UseNewerVoices();
  }
}

// A preview that is still playing ends however its page or dialog goes away.
TEST_F(OutputDlgTest, PreviewStopsWhenThePageCloses) {
  fake5::FakeEngineOptions slow;
  // The per-word delay keeps the preview speaking long enough for the close to land mid-speech.
  slow.delayPerWordMs = 30;
  Start(slow);
  const std::string longText = [] {
    std::string t;
    for (int i = 0; i < 40; ++i) t += "word ";
    return t;
  }();
  using Page = std::unique_ptr<COutputDlg>;
  struct Case {
    const char* name;
    bool inSheet;
    std::function<void(plat::ui::TreePropertySheet&, Page&)> close;
  };
  const Case cases[] = {
      {"sheet OK", true, [](auto& sheet, Page&) { sheet.OkButton()->click(); }},
      {"sheet Cancel", true, [](auto& sheet, Page&) { sheet.CancelButton()->click(); }},
      {"dialog Cancel", false, [](auto&, Page& d) { d->CancelButton()->click(); }},
      {"dialog closed", false, [](auto&, Page& d) { d->reject(); }},
      {"page destroyed", false, [](auto&, Page& d) { d.reset(); }},
  };
  // The stand-alone cases use these values, a save callback that always succeeds and no reading
  // flag.
  int smallLanguage = 1033, smallFormat = 39;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputDlgSettings small{&settings_, &smallLanguage, &smallFormat, [] { return true; }, nullptr};
    Page page(c.inSheet ? new COutputDlg(settings_) : new COutputDlg(small));
    plat::ui::TreePropertySheet sheet("Options");  // hands its pages back before they go
    if (c.inSheet) {
      sheet.AddPage(page.get());
      sheet.BuildTree();
    } else {
      page->EnsureCreated();
    }
    page->PreviewBox()->setPlainText(QString::fromStdString(longText));
    page->OnPreview();
    // Waits until audio has actually been written so the close interrupts a live stream.
    ASSERT_TRUE(PlayUntil([&] { return device_->Last() && device_->Last()->WrittenFrames() > 0; }));
    ASSERT_EQ(SpeakState.load(), kSpeakNewer);
    const auto sink = device_->Last();
    c.close(sheet, page);
    EXPECT_EQ(SpeakState.load(), kSpeakNone);
    // The state must be none right after the close, and the sink stopped at least once; Pump then
    // lets deferred work run before a surviving page is checked.
    EXPECT_GE(sink->StopCount(), 1);
    Pump();
    // In the destroyed case the pointer is null, so only surviving pages are checked.
    if (page) {
      EXPECT_FALSE(page->PreviewRunning());
    }
  }
}

TEST_F(OutputDlgTest, ChangingTheLanguageStopsThePreviewAndShowsThatLanguagesSample) {
  const std::string folder = testenv::MakeTempDir("lng");
  // Creates the Language folder the loader reads from; the result of mkdir is not checked.
  mkdir((folder + "/Language").c_str(), 0700);
  // The file translates the sample sentence itself, so choosing 1036 should put that translation
  // in the preview box.
  testenv::WriteFile(folder + "/Language/1036.lng",
                     "|" + kSample + "||Ne demandez pas ce que votre pays peut faire pour vous.|");
  ASSERT_EQ(LoadLanguageFileFrom(folder, "1036"), 1);
  fake5::FakeEngineOptions slow;
  slow.delayPerWordMs = 30;
  Start(slow);
  COutputDlg page(settings_);
  page.EnsureCreated();
  page.OnPreview();
  ASSERT_TRUE(PlayUntil([&] { return device_->Last() && device_->Last()->WrittenFrames() > 0; }));
  ASSERT_EQ(SpeakState.load(), kSpeakNewer);

  // Choosing a language both stops the running preview and replaces the box's text with that
  // language's sample.
  Choose(page.LanguageCombo(), LanguageRow(1036));
  EXPECT_EQ(SpeakState.load(), kSpeakNone);
  EXPECT_FALSE(page.PreviewRunning());
  EXPECT_EQ(page.PreviewBox()->toPlainText(), "Ne demandez pas ce que votre pays peut faire pour vous.");
  Choose(page.LanguageCombo(), LanguageRow(1033));
  // Going back to 1033 shows the untranslated sample.
  EXPECT_EQ(page.PreviewBox()->toPlainText().toStdString(), kSample);  UnloadLanguageFile();
}

TEST_F(OutputDlgTest, SaveStoresTheQualityAndReadingLanguageAndKeepsThePageOpen) {
  struct Case {
    int chosenFormat;  // 0: no row chosen
    int language;
    const char* wantedFormat;
  };
  // With no row chosen, the save stores 39 rather than the unmatched 12345 stored before Start.
  const Case cases[] = {{39, 1036, "39"}, {7, 1031, "7"}, {0, 1033, "39"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosenFormat);
    WipeStore();
    PutNumber("Default Output Format", 12345);
    Start();
    COutputDlg page(settings_);
    page.EnsureCreated();
    page.QualityCombo()->setCurrentIndex(c.chosenFormat ? QualityRowOf(page, c.chosenFormat) : -1);
    Choose(page.LanguageCombo(), LanguageRow(c.language));
    page.show();
    page.SaveButton()->click();
    // Saving on the sheet's page stores the values but leaves the page shown.
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(RegReadValue(kVoiceKey, "Default Output Format"), c.wantedFormat);
    EXPECT_EQ(RegReadValue(kVoiceKey, "Default Language"), std::to_string(c.language));
    // Saving updates both the stored default and the live current format in settings_.
    EXPECT_EQ(settings_.defaultOutputFormat, std::atoi(c.wantedFormat));
    EXPECT_EQ(settings_.CurrentOutputFormat.load(), std::atoi(c.wantedFormat));
    ShutdownSpeech();
  }
}

TEST_F(OutputDlgTest, SmallProgramsDialogKeepsItsQualityAndSavesThroughItsOwner) {
  Start();
  int language = 1031, format = 19, saves = 0;
  bool reading = false;
  // The save callback counts its calls and yields true through the comma operator.
  OutputDlgSettings small{&settings_, &language, &format, [&] { return ++saves, true; }, &reading};
  {
    COutputDlg dlg(small);
    dlg.EnsureCreated();
    EXPECT_EQ(dlg.StandAlone(), 1);
    EXPECT_EQ(dlg.windowTitle(), "Output settings");
    EXPECT_EQ(dlg.SapiSettingsButton(), nullptr);
    // The quality combo is hidden here, yet its row still follows the owner's format.
    EXPECT_FALSE(dlg.QualityCombo()->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.QualityCombo()->currentIndex(), QualityRowOf(dlg, 19));
    EXPECT_EQ(dlg.LanguageCombo()->currentIndex(), LanguageRow(1031));

    reading = true;
    plat::ui::ScriptedMessageBoxes boxes;
    dlg.OnPreview();
    ASSERT_EQ(boxes.calls.size(), 1u);
    // The stand-alone dialog uses its owner's reading flag and its own wording, unlike the sheet's
    // speaking message.
    EXPECT_EQ(boxes.calls[0].text, "Cannot preview voice output settings when the program is reading!");
    reading = false;

    Choose(dlg.LanguageCombo(), LanguageRow(1036));
    dlg.show();
    dlg.SaveButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
  }
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(language, 1036);
  EXPECT_EQ(format, 19);
  // The stand-alone dialog saves only through its owner's callback, so the store has no language;
  // the fallback "none" shows the value is absent.
  EXPECT_EQ(RegReadValue(kVoiceKey, "Default Language", nullptr, nullptr, "none"), "none");

  COutputDlg cancelled(small);
  cancelled.EnsureCreated();
  Choose(cancelled.LanguageCombo(), LanguageRow(1033));
  cancelled.CancelButton()->click();
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
  // Cancel neither calls the callback nor changes the owner's language.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(language, 1036);
}

TEST_F(OutputDlgTest, SpeechSettingsProgramIsStartedWithoutAShellOnlyWhenConfigured) {
  Start();
  const std::string dir = testenv::MakeTempDir("sapi");
  // A name a shell would split.
  const std::string program = dir + "/speech settings;x";
  testenv::WriteFile(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  const std::string plain = dir + "/not-executable";
  testenv::WriteFile(plain, "#!/bin/sh\n");
  // Mode 0600 leaves out the execute bit, so this path must keep the button disabled.
  chmod(plain.c_str(), 0600);

  struct Case {
    const char* value;  // nullptr: nothing configured
    bool enabled;
  };
  const std::string relative = "sh";
  // Only the absolute path to an executable file enables the button; no value, a file that cannot
  // run, a bare name and a directory do not.
  const Case cases[] = {{nullptr, false}, {plain.c_str(), false}, {relative.c_str(), false},
                        {dir.c_str(), false}, {program.c_str(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    chmod(program.c_str(), 0700);
    // Written before the page is built because the button's state is set when the page is created.
    if (c.value) PutText(COutputDlg::kSettingsProgramKey, COutputDlg::kSettingsProgramValue, c.value);
    COutputDlg page(settings_);
    page.EnsureCreated();
    EXPECT_EQ(page.SapiSettingsButton()->isEnabled(), c.enabled);
  }
  // The executable's path is the last value written, so this page's button is enabled.
  COutputDlg page(settings_);
  page.EnsureCreated();
  // The click runs the script, which creates "ran" beside itself; a name holding a blank and a
  // semicolon reaches it intact only if no shell splits it.
  page.SapiSettingsButton()->click();
  ASSERT_TRUE(PlayUntil([&] { return QFileInfo::exists(QString::fromStdString(dir + "/ran")); }));
}

}  // namespace
