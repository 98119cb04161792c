/*
 * Drives CVoiceOptionsDlg against installed fakes: a fake audio device from SetUp, fake newer and
 * older speech engines from Start, and scripted message boxes that record each question and give
 * queued answers. Each test opens the dialog on the shared tables_, acts through its widgets or
 * handlers, then checks the dialog's state, the records in tables_, the languages passed to
 * saveLanguage and the newer engine's calls. TearDown takes everything down in the reverse order
 * of setting it up.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "errortext.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "messagebox.h"
#include "outputdlg.h"
#include "readerrichedit.h"
#include "speechengine.h"
#include "tabkey.h"
#include "utilities.h"
#include "voiceoptionsdlg.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;
using plat::audio::fake::PlayUntil;
using plat::audio::fake::Pump;
using plat::ui::ScriptedMessageBoxes;

// Preview must speak this sentence whatever the preview box holds; the preview test edits the box
// to tell the two apart.
const std::string kSample = COutputDlg::kSampleSentence;

class VoiceOptionsDlgTest : public ::testing::Test {
 protected:
  // The device is installed before any engine and removed after both in TearDown.
  void SetUp() override { device_ = &FakeDevice::Install(); }
  // Stops speech and runs queued events while speech is still up, then shuts it down and removes
  // the fakes in reverse order of installing.
  void TearDown() override {
    StopSpeaking();
    Pump();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
  }
  // English has the older engine's two modes and the newer engine's voice; German and French one
  // voice each.
  void Start(fake5::FakeEngineOptions o5 = {}) {
    // The newer engine's fake is kept in engine5_ so tests can read the calls it received;
    // StartSpeech must return 1 with both fakes in place.
    engine5_ = fake5::Install(std::move(o5));
    fake4::Install();
    ASSERT_EQ(StartSpeech(tables_), 1);
  }
  // Hands back the record inside tables_ itself, so edits before Open set what the dialog starts
  // from and checks after a save read what it wrote; the language must have a record, as the
  // lookup result is dereferenced directly.
  LanguageRecord& Record(int languageId) {
    return *tables_.Language(FindVoice(std::to_string(languageId), kFindLanguage));
  }
  // Every dialog is built on the fixture's tables_, reading flag and save callback; saver picks
  // the screen saver's variant.
  std::unique_ptr<CVoiceOptionsDlg> Open(int defaultLanguage, bool saver = false) {
    VoiceOptionsSettings s;
    s.tables = &tables_;
    s.defaultLanguage = defaultLanguage;
    // Records each saved language id in order and reports success, so tests see whether and how
    // often the dialog saved.
    s.saveLanguage = [this](int id) {
      saved_.push_back(id);
      return true;
    };
    // The dialog gets the flag's address, so setting reading_ later still reaches a dialog already
    // open.
    s.isReading = &reading_;
    s.saverTemplate = saver;
    return std::make_unique<CVoiceOptionsDlg>(s);
  }
  // Column 0 of each top-level row in list order, including the leading blank the rows carry.
  static std::vector<std::string> Names(const CVoiceOptionsDlg& d) {
    std::vector<std::string> names;
    for (int i = 0; i < d.VoiceList()->topLevelItemCount(); ++i)
      names.push_back(d.VoiceList()->topLevelItem(i)->text(0).toStdString());
    return names;
  }
  // The rows marked as the language's voice.
  static std::vector<std::string> Marked(const CVoiceOptionsDlg& d) {
    std::vector<std::string> marked;
    for (int i = 0; i < d.VoiceList()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = d.VoiceList()->topLevelItem(i);
      // A row not shown as chosen must show the other image, so no row can carry a third state
      // unnoticed.
      if (d.ItemImage(item) == CVoiceOptionsDlg::kChosenImage) marked.push_back(item->text(0).toStdString());
      else EXPECT_EQ(d.ItemImage(item), CVoiceOptionsDlg::kOtherImage);
    }
    return marked;
  }
  // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so the
  // signal is emitted by hand to reach the dialog's handler.
  static void Choose(QComboBox* combo, int row) {
    combo->setCurrentIndex(row);
    emit combo->activated(row);
  }
  // The combo's item data is the language's table index from FindVoice, so this gives that
  // language's row, or -1 when the combo lacks it.
  int RowOf(const CVoiceOptionsDlg& d, int languageId) {
    return d.LanguageCombo()->findData(FindVoice(std::to_string(languageId), kFindLanguage));
  }
  // Exactly one row must match the full text; itemClicked is emitted by hand because selecting a
  // row from code does not send it.
  void Click(CVoiceOptionsDlg& d, const std::string& itemText) {
    const auto found = d.VoiceList()->findItems(QString::fromStdString(itemText), Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << itemText;
    emit d.VoiceList()->itemClicked(found[0], 0);
  }

  // Shared by every dialog a test opens and passed to StartSpeech; Record edits it in place.
  SpeechSettings tables_{kWordBarProfile};
  FakeDevice* device_ = nullptr;
  std::shared_ptr<fake5::FakeEngine> engine5_;
  std::vector<int> saved_;
  // Read through the pointer each dialog holds; a test that sets it resets it before its next
  // case.
  bool reading_ = false;
};

TEST_F(VoiceOptionsDlgTest, OpensOnTheDefaultLanguageWithItsVoicesAndItsVoiceMarked) {
  Start();
  // Set before Open so the dialog must open on the record's voice, rate and volume.
  Record(1033).voiceName = "fake2";
  Record(1033).rate = -3;
  Record(1033).volume = 70;
  ScriptedMessageBoxes boxes;
  auto d = Open(1033);
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(d->windowTitle(), "Voice settings");
  EXPECT_EQ(d->LanguageCombo()->currentText().toStdString(), GetLanguageName(1033));
  EXPECT_EQ(d->LanguageCombo()->count(), tables_.languageCount);
  // Only English voices, in table order, each behind a blank, with its details.
  EXPECT_EQ(Names(*d), (std::vector<std::string>{" fake1", " fake2", " Fake English"}));
  EXPECT_EQ(Marked(*d), (std::vector<std::string>{" fake2"}));
  EXPECT_EQ(d->VoiceList()->topLevelItem(1)->text(2), "Female");
  EXPECT_EQ(d->VoiceList()->headerItem()->text(0), "Voice name");
  // The selection is a table index, the same one FindVoice gives for the stored name.
  EXPECT_EQ(d->SelectedVoice(), FindVoice("fake2", kFindVoiceName));
  EXPECT_EQ(d->RateSlider()->value(), -3);
  EXPECT_EQ(d->VolumeSlider()->value(), 70);
  EXPECT_EQ(d->RateSlider()->minimum(), -10);
  EXPECT_EQ(d->RateSlider()->maximum(), 10);
  EXPECT_EQ(d->VolumeSlider()->maximum(), 100);
  EXPECT_EQ(d->PreviewBox()->toPlainText().toStdString(), kSample);
  EXPECT_TRUE(d->SaveButton()->isEnabled());
  EXPECT_TRUE(d->PreviewButton()->isEnabled());
  EXPECT_EQ(d->SaveButton()->text(), "&Save");

  // Exit with nothing changed asks nothing and saves nothing.
  d->ExitButton()->click();
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(VoiceOptionsDlgTest, SaveKeepsTheClickedVoiceRateAndVolumeAndStaysOpen) {
  fake5::FakeEngineOptions o;
  // A voice whose own name starts with a blank, tagged for British English; it is the only row
  // listed under 2057.
  o.voices.push_back({"fake/en-gb", " Spaced Voice", {"en-gb", "en"}, 1, 0});  // British English
  Start(o);
  auto d = Open(1033);
  d->show();
  // Clicking moves the mark at once, before anything is saved.
  Click(*d, " Fake English");
  EXPECT_EQ(Marked(*d), (std::vector<std::string>{" Fake English"}));
  d->RateSlider()->setValue(4);
  d->VolumeSlider()->setValue(35);
  ASSERT_TRUE(d->IsChanged());
  ScriptedMessageBoxes boxes;
  d->SaveButton()->click();
  EXPECT_TRUE(boxes.calls.empty());
  // The bar's Save writes the record and keeps the dialog open, and IsChanged is false afterwards.
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(saved_, std::vector<int>{1033});
  EXPECT_EQ(Record(1033).voiceName, "Fake English");
  EXPECT_EQ(Record(1033).rate, 4);
  EXPECT_EQ(Record(1033).volume, 35);
  EXPECT_FALSE(d->IsChanged());

  // A name that begins with a blank is found behind the item's own blank.
  Choose(d->LanguageCombo(), RowOf(*d, 2057));
  // The row shows the dialog's blank plus the name's own, two blanks before the name.
  ASSERT_EQ(Names(*d), (std::vector<std::string>{"  Spaced Voice"}));
  // Lookup by name uses the full stored name with its leading blank; the trimmed name finds
  // nothing.
  EXPECT_TRUE(d->SelectVoiceByName(" Spaced Voice"));
  EXPECT_FALSE(d->SelectVoiceByName("Spaced Voice"));
  EXPECT_EQ(d->SelectedVoice(), FindVoice(" Spaced Voice", kFindVoiceName));
}

TEST_F(VoiceOptionsDlgTest, SwitchingLanguageWithAChangeAsksFirst) {
  struct Case {
    int answer;
    int wantedRow;  // language shown afterwards
    bool saved;
  };
  Start();
  // Cancel keeps English and its moved slider, No switches to German unsaved, Yes saves the rate
  // and then switches.
  const Case cases[] = {{IDCANCEL, 1033, false}, {IDNO, 1031, false}, {IDYES, 1031, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    saved_.clear();
    // Reset each pass so the record starts at 0 whatever an earlier pass saved into the shared
    // tables.
    Record(1033).rate = 0;
    auto d = Open(1033);
    d->RateSlider()->setValue(6);
    // The one question the switch asks gets this pass's answer.
    ScriptedMessageBoxes boxes({c.answer});
    Choose(d->LanguageCombo(), RowOf(*d, 1031));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "The voice settings has been changed, do you want to save it?");
    EXPECT_EQ(boxes.calls[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
    // wantedRow holds a language id, turned into its combo row for the comparison.
    EXPECT_EQ(d->LanguageCombo()->currentIndex(), RowOf(*d, c.wantedRow));
    EXPECT_EQ(saved_.empty(), !c.saved);
    EXPECT_EQ(Record(1033).rate, c.saved ? 6 : 0);
    if (c.answer == IDCANCEL) {
      // The moved slider stays where the user put it.
      EXPECT_EQ(d->RateSlider()->value(), 6);
      EXPECT_EQ(Names(*d).size(), 3u);
    } else {
      EXPECT_EQ(Names(*d), std::vector<std::string>{" Fake German"});
      EXPECT_EQ(d->RateSlider()->value(), Record(1031).rate);
    }
  }
}

TEST_F(VoiceOptionsDlgTest, ExitWithAChangeAsksAndYesSaves) {
  Start();
  // Exit's question has no Cancel; both answers close the dialog as rejected, and only Yes writes
  // volume 90 into the record.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    saved_.clear();
    Record(1031).volume = 50;
    auto d = Open(1031);
    d->VolumeSlider()->setValue(90);
    ScriptedMessageBoxes boxes({answer});
    d->ExitButton()->click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(saved_.size(), answer == IDYES ? 1u : 0u);
    EXPECT_EQ(Record(1031).volume, answer == IDYES ? 90 : 50);
  }
}

TEST_F(VoiceOptionsDlgTest, PreviewSpeaksTheSampleWithTheDialogsValuesAndStopsWhenTheDialogGoes) {
  fake5::FakeEngineOptions slow;
  // Slow enough that speech is still going when each case closes the dialog, so closing must stop
  // it.
  slow.delayPerWordMs = 30;
  Start(slow);
  using Dlg = std::unique_ptr<CVoiceOptionsDlg>;
  struct Case {
    const char* name;
    std::function<void(Dlg&)> close;
  };
  // Four ways the dialog can go, each of which must end the preview.
  const Case cases[] = {
      {"Exit", [](Dlg& d) { d->ExitButton()->click(); }},
      {"closed", [](Dlg& d) { d->close(); }},
      {"Escape", [](Dlg& d) { d->reject(); }},
      {"destroyed", [](Dlg& d) { d.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlg d = Open(1033);
    d->show();
    Click(*d, " Fake English");
    d->RateSlider()->setValue(-2);
    d->VolumeSlider()->setValue(25);
    d->PreviewBox()->setPlainText("Something else typed here.");
    // Counting the calls first means only a call this preview makes can satisfy the wait below.
    const size_t callsBefore = engine5_->Calls().size();
    d->PreviewButton()->click();
    // Waits until the engine has a new call and the device's latest sink holds written frames, so
    // there is sound to measure.
    ASSERT_TRUE(PlayUntil([&] { return engine5_->Calls().size() > callsBefore && device_->Last() &&
                                       device_->Last()->WrittenFrames() > 0; }));
    // The sample sentence, not the box's text, at the sliders' rate and volume.
    EXPECT_EQ(engine5_->Calls().back().text, kSample);
    EXPECT_EQ(engine5_->Calls().back().params.rate, -2);
    const auto sink = device_->Last();
    const std::vector<std::uint8_t> bytes = sink->Bytes();
    // The sink's bytes are read as little-endian signed 16-bit samples, keeping the largest
    // magnitude.
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)))));
    // A quarter of the fake's level (the rate conversion overshoots a little).
    EXPECT_GT(peak, 8000 * 20 / 100);
    // A quarter of 8000 is 2000; the bounds 8000*20/100 = 1600 and 8000*33/100 = 2640 leave room
    // around it.
    EXPECT_LT(peak, 8000 * 33 / 100);
    // The newer engine must be the one speaking before the close.
    ASSERT_EQ(SpeakState.load(), kSpeakNewer);
    ScriptedMessageBoxes boxes({IDNO});  // the moved sliders are not kept
    c.close(d);
    // Closing in any of the four ways ends speech at once and has stopped the sink at least once.
    EXPECT_EQ(SpeakState.load(), kSpeakNone);
    EXPECT_GE(sink->StopCount(), 1);
    // Runs the events the close queued before the next case opens a dialog.
    Pump();
  }
}

// Rows show what the dialog does when it has no voice or no language to work with; nothing is
// spoken or saved, and nothing reads outside the tables.
TEST_F(VoiceOptionsDlgTest, NoVoiceOrNoLanguageIsRefusedWithItsMessage) {
  // Each row says which message, if any, Preview and Save show for one setup.
  struct Case {
    const char* name;
    int defaultLanguage;
    const char* storedVoice;  // the English record's voice
    bool reading;
    const char* previewMessage;  // nullptr: the button stays disabled
    const char* saveMessage;
  };
  // An English record naming a voice absent from the list, language 1041 with no voice listed, and
  // a program already reading.
  const Case cases[] = {
      {"voice not installed", 1033, "Gone", false, "Select a voice to preview, please!", "Invalid voice selection!"},
      {"language without voices", 1041, "fake1", false, nullptr, "Invalid output language!"},
      {"program reading", 1033, "fake1", true,
       "Cannot preview voice output settings when the program is reading!", nullptr},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saved_.clear();
    // Written before Open, so the dialog opens on it.
    Record(1033).voiceName = c.storedVoice;
    reading_ = c.reading;
    auto d = Open(c.defaultLanguage);
    // No preview path may add an engine call; counted before either runs.
    const size_t calls = engine5_->Calls().size();
    {
      ScriptedMessageBoxes boxes;
      if (c.previewMessage) {
        ASSERT_TRUE(d->PreviewButton()->isEnabled());
        d->PreviewButton()->click();
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text.toStdString(), c.previewMessage);
        EXPECT_EQ(boxes.calls[0].type, MB_ICONINFORMATION);
      } else {
        EXPECT_FALSE(d->PreviewButton()->isEnabled());
        // The handler is called directly because the disabled button cannot be clicked; it must
        // still speak nothing.
        d->OnPreview();
      }
      EXPECT_EQ(engine5_->Calls().size(), calls);
    }
    // The reading row has no save message and skips Save.
    if (c.saveMessage) {
      ScriptedMessageBoxes boxes;
      // Called directly; the refusal must come as one box and no language may be saved.
      d->OnOK();
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text.toStdString(), c.saveMessage);
      EXPECT_TRUE(saved_.empty());
    }
    // Moving a slider without a voice is no change to ask about.
    if (!c.reading) {
      // With no usable voice a moved slider is no change, so Exit asks nothing; skipped while
      // reading.
      d->RateSlider()->setValue(7);
      ScriptedMessageBoxes boxes;
      d->ExitButton()->click();
      EXPECT_TRUE(boxes.calls.empty());
      EXPECT_TRUE(saved_.empty());
    }
    // Cleared so the flag does not carry into the next case or TearDown.
    reading_ = false;
  }
}

// Tab moves on from the sample text of the word bar's and the screen saver's voice dialogs and of
// their output settings, instead of typing a tab into the text to be spoken.
TEST_F(VoiceOptionsDlgTest, TabLeavesTheSampleText) {
  Start();
  // The output dialog receives these variables' addresses, so they stay in scope for the whole
  // loop.
  int language = 1033, format = 22;
  OutputDlgSettings output;
  output.tables = &tables_;
  output.defaultLanguage = &language;
  output.defaultOutputFormat = &format;
  // Save always succeeds and records nothing.
  output.save = [] { return true; };
  const struct {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> open;
  } dialogs[] = {
      {"word bar's voice settings", [&] { return std::unique_ptr<QDialog>(Open(1033)); }},
      {"screen saver's voice settings", [&] { return std::unique_ptr<QDialog>(Open(1036, true)); }},
      {"output settings", [&] {
         auto d = std::make_unique<COutputDlg>(output);
         d->EnsureCreated();
         return std::unique_ptr<QDialog>(std::move(d));
       }},
  };
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    const std::unique_ptr<QDialog> d = dialog.open();
    d->show();
    int tried = 0;
    // TabLeavesTextBoxes reports failures as text, expected empty; exactly one text box is tried
    // in each dialog.
    EXPECT_EQ(testenv::TabLeavesTextBoxes(d.get(), &tried), "");
    EXPECT_EQ(tried, 1);
  }
}

TEST_F(VoiceOptionsDlgTest, ScreenSaversVariantSavesAndClosesWithOk) {
  Start();
  // The saver variant opens on 1036 with its language combo disabled.
  auto d = Open(1036, true);
  EXPECT_EQ(d->SaveButton()->text(), "&OK");
  // The disabled combo still lists languages sorted by shown name, checked pair by pair below.
  EXPECT_FALSE(d->LanguageCombo()->isEnabled());
  // Sorted by name, each row still its own language.
  for (int row = 1; row < d->LanguageCombo()->count(); ++row)
    EXPECT_LE(d->LanguageCombo()->itemText(row - 1), d->LanguageCombo()->itemText(row));
  EXPECT_EQ(Names(*d), std::vector<std::string>{" Fake French"});
  d->show();
  d->VolumeSlider()->setValue(80);
  d->SaveButton()->click();
  // OK saves, accepts and hides the saver variant, unlike the bar's Save.
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(saved_, std::vector<int>{1036});
  EXPECT_EQ(Record(1036).volume, 80);
}

// Enter presses the default button, Save (the word bar's) or OK (the screen saver's), from any
// control but the buttons; the sample box takes no line break.
TEST_F(VoiceOptionsDlgTest, EnterPressesTheDefaultButton) {
  Start();
  // Each variant is opened afresh for every focus target, so each press is checked on a new dialog
  // with saved_ cleared.
  for (const bool saver : {false, true}) {
    const std::function<QWidget*(CVoiceOptionsDlg&)> targets[] = {
        [](CVoiceOptionsDlg& d) { return d.VoiceList(); }, [](CVoiceOptionsDlg& d) { return d.RateSlider(); },
        [](CVoiceOptionsDlg& d) { return d.LanguageCombo(); }, [](CVoiceOptionsDlg& d) { return d.PreviewBox(); }};
    for (const auto& target : targets) {
      saved_.clear();
      auto d = Open(1033, saver);
      d->show();
      QWidget* focus = target(*d);
      SCOPED_TRACE(std::string(saver ? "saver, " : "bar, ") + focus->metaObject()->className());
      focus->setFocus();
      // sendEvent delivers the key to the focused widget before returning, so the checks below see
      // its effect at once.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(focus, &press);
      EXPECT_EQ(saved_, std::vector<int>{1033});
      EXPECT_EQ(d->isVisible(), !saver);  // the bar's Save keeps the dialog open
      // The preview box must pass Return on rather than insert a line break.
      EXPECT_EQ(d->PreviewBox()->toPlainText().count('\n'), 0);
    }
  }
}

}  // namespace
