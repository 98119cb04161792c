/*
 * Tests of the word bar over the fake speech engines and sound device. They cover speaking on
 * Enter, stopping on Escape, the selection left afterwards, failure messages, what Exit and
 * closing store, the output and voice settings dialogs (driven through WhenModal), the menu and
 * tray, hiding without a tray, the About box, and how BarPosition reads a stored frame. Each bar
 * test puts its values with store::Put*, starts speech with Start and opens the bar with OpenBar.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "aboutbox.h"
#include "bar.h"
#include "errortext.h"
#include "menus.h"
#include "messagebox.h"
#include "outputdlg.h"
#include "regsettings.h"
#include "testenv.h"
#include "transparentpicture.h"
#include "trayicon.h"
#include "utilities.h"
#include "voiceoptionsdlg.h"

namespace {

using plat::audio::fake::PlayUntil;
using plat::audio::fake::Pump;
using plat::ui::ScriptedMessageBoxes;

// The highest absolute sample of 16-bit little-endian PCM; a trailing odd byte is skipped. The
// bytes 0x00, 0x80 give -32768, so a peak of 32768.
int Peak(const std::vector<std::uint8_t>& bytes) {
  int peak = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)))));
  return peak;
}

// Forty "word " repeats, 200 characters, so that with Slow the text is still playing when the test
// acts on it.
std::string LongText() {
  std::string t;
  for (int i = 0; i < 40; ++i) t += "word ";
  return t;
}

// 30 ms per word means the forty-word text lasts at least 1.2 s on the newer engine.
plat::speech5::fake::FakeEngineOptions Slow() {
  plat::speech5::fake::FakeEngineOptions o;
  o.delayPerWordMs = 30;
  return o;
}

// German is the default reading language, read by the newer engine's German voice.
void StoreGerman(int rate, int volume) {
  // Written before Start, which is where the values are read.
  store::PutNumber("General\\Voice Settings", "Default Language", 1031);
  store::PutText("General\\Voice Settings\\1031", "Voice", "Fake German");
  store::PutNumber("General\\Voice Settings\\1031", "Rate", rate);
  store::PutNumber("General\\Voice Settings\\1031", "Volume", volume);
}

TEST_F(BarTest, EnterSpeaksTheLineWithTheReadingLanguagesVoiceRateAndVolume) {
  StoreGerman(3, 40);
  Start();
  CGlimraDlg& bar = OpenBar();
  EXPECT_EQ(bar.LanguageId(), 1031);
  EXPECT_EQ(bar.VoiceIndex(), FindVoice("Fake German", kFindVoiceName));
  Say("Guten Tag, wie geht es?");
  EXPECT_TRUE(bar.isVisible());  // Enter never ends the bar
  EXPECT_TRUE(bar.Speaking());
  // PlayUntil pumps the fake device until the condition holds; it is asserted so that a stuck bar
  // fails the test instead of the checks below.
  ASSERT_TRUE(PlayUntil([&] { return !bar.Speaking(); }));
  ASSERT_EQ(engine5_->Calls().size(), 1u);
  EXPECT_EQ(engine5_->Calls()[0].text, "Guten Tag, wie geht es?");
  EXPECT_EQ(engine5_->Calls()[0].params.voice, "fake/de");
  EXPECT_EQ(engine5_->Calls()[0].params.rate, 3);
  // 40 % of the fake's level (the rate conversion overshoots a little).
  const int peak = Peak(device_->Last()->Bytes());
  EXPECT_GT(peak, 8000 * 35 / 100);
  EXPECT_LT(peak, 8000 * 50 / 100);
  // The spoken text stays selected, so typing replaces it.
  EXPECT_EQ(bar.Edit()->selectedText(), "Guten Tag, wie geht es?");
  EXPECT_TRUE(bar.isVisible());
}

TEST_F(BarTest, EscapeStopsAndEnterReplacesWhatIsSpoken) {
  StoreGerman(0, 100);
  Start(Slow());
  CGlimraDlg& bar = OpenBar();
  ScriptedMessageBoxes boxes;

  // Escape while idle does nothing.
  Key(bar.Edit(), Qt::Key_Escape);
  // No device was opened, so Escape started nothing.
  EXPECT_EQ(device_->OpenCount(), 0);
  EXPECT_TRUE(bar.isVisible());

  Say(QString::fromStdString(LongText()));
  // Waits until the first text is actually being heard before replacing it.
  ASSERT_TRUE(PlayUntil([&] { return device_->Last() && device_->Last()->WrittenFrames() > 0; }));
  const auto first = device_->Last();
  // Enter again: the first text stops and the new one is spoken.
  Say("Something new.");
  // The first text's device was stopped at least once before the new text was spoken.
  EXPECT_GE(first->StopCount(), 1);
  ASSERT_TRUE(PlayUntil([&] { return engine5_->Calls().size() == 2; }));
  EXPECT_EQ(engine5_->Calls().back().text, "Something new.");
  ASSERT_TRUE(PlayUntil([&] { return !bar.Speaking(); }));

  Say(QString::fromStdString(LongText()));
  // Waits for the third request to be reading, so that Escape lands while speech is under way.
  ASSERT_TRUE(PlayUntil([&] { return IsReading && engine5_->Calls().size() == 3; }));
  Key(bar.Edit(), Qt::Key_Escape);
  // Checked right after the key, before any pump, so the stop is immediate.
  EXPECT_EQ(SpeakState.load(), kSpeakNone);
  ASSERT_TRUE(PlayUntil([&] { return !bar.Speaking(); }));
  EXPECT_TRUE(bar.isVisible());
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(BarTest, NothingIsSpokenForAnEmptyLineOrWithoutTheEditBoxFocused) {
  StoreGerman(0, 100);
  Start();
  CGlimraDlg& bar = OpenBar();
  ScriptedMessageBoxes boxes;
  // A line of only blanks counts as empty.
  for (const char* line : {"", "   ", "\t"}) {
    SCOPED_TRACE(line);
    Say(QString::fromUtf8(line));
    Pump();
    EXPECT_EQ(SpeakState.load(), kSpeakNone);  // a request would have said so at once
    EXPECT_TRUE(engine5_->Calls().empty());
    EXPECT_EQ(device_->OpenCount(), 0);
  }
  bar.Edit()->setText("Not now.");
  bar.Edit()->clearFocus();
  // Return is sent to the bar itself while the edit box has no focus.
  Key(&bar, Qt::Key_Return);
  Pump();
  EXPECT_EQ(SpeakState.load(), kSpeakNone);
  EXPECT_TRUE(engine5_->Calls().empty());
  EXPECT_TRUE(bar.isVisible());
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(BarTest, TextTypedWhileSpeakingIsNotSelectedAtTheEnd) {
  StoreGerman(0, 100);
  Start(Slow());
  CGlimraDlg& bar = OpenBar();
  const QString text = QString::fromStdString(LongText());
  Say(text);
  ASSERT_TRUE(PlayUntil([&] { return device_->Last() && device_->Last()->WrittenFrames() > 0; }));
  // end(false) moves the cursor to the end without selecting, so insert appends to the spoken
  // text.
  bar.Edit()->end(false);
  bar.Edit()->insert(QStringLiteral("six"));  // typing marks the text changed
  // A longer timeout, because forty slow words are spoken first.
  ASSERT_TRUE(PlayUntil([&] { return !bar.Speaking(); }, 20000));
  EXPECT_FALSE(bar.Edit()->hasSelectedText());
  EXPECT_EQ(bar.Edit()->text(), text + "six");
}

TEST_F(BarTest, AFailedSpeakShowsItsReasonAndTheBarStays) {
  StoreGerman(0, 50);
  Start();
  CGlimraDlg& bar = OpenBar();
  // Installed after Start, so the voice listing succeeded and only the speak in Say fails.
  engine5_->FailInit(static_cast<HRESULT>(0x80045001u));  // the engine fails after the listing
  ScriptedMessageBoxes boxes;
  Say("Hallo.");
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.startsWith("Call SAPI object error")) << boxes.calls[0].text.toStdString();
  EXPECT_TRUE(boxes.calls[0].text.contains("The object has not been properly initialized.")) << boxes.calls[0].text.toStdString();
  EXPECT_EQ(boxes.calls[0].type, MB_ICONEXCLAMATION);
  // The message box is owned by the bar.
  EXPECT_EQ(boxes.calls[0].owner, &bar);
  EXPECT_TRUE(bar.isVisible());
  EXPECT_FALSE(IsReading);
}

// What the reader stores while the bar runs is still there after the bar's Exit; the bar
// writes its own position (unless hidden) and gives up the running-bar value.
TEST_F(BarTest, ExitKeepsTheReadersChangesAndStoresOnlyTheBarsOwn) {
  // One round with the bar shown and one with it hidden.
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    store::Wipe();
    store::PutText("Glimra\\Main Frame", "Frame Rectangle", "30,40,225,64");
    Start();
    CGlimraDlg& bar = OpenBar();
    ASSERT_NE(bar.WindowNumber(), 0u);
    EXPECT_EQ(store::Get("Glimra\\Running", "Handle"),
              "REG_SZ:" + std::to_string(static_cast<std::int32_t>(bar.WindowNumber())));
    // The stored left and top, 30 and 40, place the bar.
    EXPECT_EQ(bar.pos(), QPoint(30, 40));
    bar.move(70, 90);
    if (hidden) bar.OnShowHide();

    // The reader meanwhile.
    store::PutNumber("General\\Voice Settings", "Default Language", 1036);
    store::PutNumber("General\\Voice Settings", "Default Output Format", 35);
    store::PutNumber("General\\Language", "Default Language", 1031);

    bool finished = false;
    QObject::connect(&bar, &QDialog::finished, [&] { finished = true; });
    bar.OnExit();
    EXPECT_TRUE(finished);
    EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), "REG_DWORD:1036");
    EXPECT_EQ(store::Get("General\\Voice Settings", "Default Output Format"), "REG_DWORD:35");
    EXPECT_EQ(store::Get("General\\Language", "Default Language"), "REG_DWORD:1031");
    EXPECT_EQ(store::Get("Glimra\\Running", "Handle"), std::nullopt);
    // The expected frame is the moved place plus the bar's own size: 70, 90, 70 + width, 90 +
    // height.
    const std::string frame = std::to_string(70) + "," + std::to_string(90) + "," + std::to_string(70 + bar.width()) +
                              "," + std::to_string(90 + bar.height());
    // A hidden bar leaves the stored frame as it was.
    EXPECT_EQ(store::Get("Glimra\\Main Frame", "Frame Rectangle"),
              "REG_SZ:" + (hidden ? std::string("30,40,225,64") : frame));
    // The bar is destroyed and speech shut down before the next round wipes the store.
    bar_.reset();
    ShutdownSpeech();
  }
}

// Closing goes the way of Exit: the running handle is removed and the moved position stored.
TEST_F(BarTest, ClosingTheBarTakesTheRoadOfExit) {
  Start();
  CGlimraDlg& bar = OpenBar();
  bar.move(12, 34);
  bar.close();
  EXPECT_EQ(store::Get("Glimra\\Running", "Handle"), std::nullopt);
  ASSERT_TRUE(store::Get("Glimra\\Main Frame", "Frame Rectangle").has_value());
  EXPECT_TRUE(store::Get("Glimra\\Main Frame", "Frame Rectangle")->starts_with("REG_SZ:12,34,"));
}

TEST_F(BarTest, OutputSettingsOkStoresTheChoiceAndTheBarSpeaksWithIt) {
  Start();
  CGlimraDlg& bar = OpenBar();
  ASSERT_EQ(bar.LanguageId(), 1033);
  bool trayQuiet = false;
  WhenModal<COutputDlg>([&](COutputDlg& d) {
    // Read inside the modal run, while the tray should be quiet.
    trayQuiet = !bar.Tray()->Answers();
    EXPECT_TRUE(d.StandAlone());
    const int german = FindVoice("1031", kFindLanguage);
    d.LanguageCombo()->setCurrentIndex(german);
    // activated is emitted by hand, since QComboBox emits it only for user interaction.
    emit d.LanguageCombo()->activated(german);
    d.SaveButton()->click();
  });
  bar.OnOutputSettings();
  EXPECT_TRUE(trayQuiet);
  EXPECT_TRUE(bar.Tray()->Answers());
  EXPECT_EQ(bar.LanguageId(), 1031);
  EXPECT_EQ(bar.VoiceIndex(), FindVoice("Fake German", kFindVoiceName));
  // Both values are the user's choice, also the quality that did not change.
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), "REG_DWORD:1031");
  // 39 is the default, written anyway because the user confirmed it.
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Output Format"), "REG_DWORD:39");

  // Cancel keeps everything as it was.
  store::Wipe();
  WhenModal<COutputDlg>([](COutputDlg& d) { d.CancelButton()->click(); });
  bar.OnOutputSettings();
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), std::nullopt);
  EXPECT_EQ(bar.LanguageId(), 1031);
}

// A store that cannot take the choice (here a file size limit of nothing, as on a full disk): OK
// says so, naming the settings file, and the dialog stays; the bar goes on with what is stored,
// and the dialog opened again shows that.
TEST_F(BarTest, OutputSettingsThatCannotBeStoredAreSaidAndTheBarKeepsWhatIsStored) {
  Start();
  CGlimraDlg& bar = OpenBar();
  ScriptedMessageBoxes boxes;
  bool stayed = false;
  WhenModal<COutputDlg>([&](COutputDlg& d) {
    const int german = FindVoice("1031", kFindLanguage);
    d.LanguageCombo()->setCurrentIndex(german);
    emit d.LanguageCombo()->activated(german);
    {
      // The zero file size limit is scoped to the Save click alone, so Cancel and later steps are
      // unaffected.
      testenv::FileSizeLimit full(0);
      d.SaveButton()->click();
    }
    // Captured after the failed Save, before Cancel closes the dialog.
    stayed = d.isVisible();
    d.CancelButton()->click();
  });
  bar.OnOutputSettings();
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.startsWith(
      QString::fromStdString("The settings could not be saved in " + plat::registry::StorePath() + ": ")))
      << boxes.calls[0].text.toStdString();
  // The bar keeps its earlier language, 1033.
  EXPECT_EQ(bar.LanguageId(), 1033);
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), std::nullopt);
  int shown = -1;
  WhenModal<COutputDlg>([&](COutputDlg& d) {
    shown = d.LanguageCombo()->currentIndex();
    d.CancelButton()->click();
  });
  bar.OnOutputSettings();
  // The reopened dialog shows the stored language, not the choice that failed.
  EXPECT_EQ(shown, FindVoice("1033", kFindLanguage));
}

TEST_F(BarTest, VoiceSettingsSaveChangesWhatEnterSpeaksWith) {
  Start();
  CGlimraDlg& bar = OpenBar();
  WhenModal<CVoiceOptionsDlg>([](CVoiceOptionsDlg& d) {
    EXPECT_EQ(d.LanguageCombo()->currentText().toStdString(), GetLanguageName(1033));
    // The list's item texts carry a leading space.
    const auto items = d.VoiceList()->findItems(" Fake English", Qt::MatchExactly, 0);
    ASSERT_EQ(items.size(), 1);
    // The click is emitted by hand, as a user would make it.
    emit d.VoiceList()->itemClicked(items[0], 0);
    d.RateSlider()->setValue(-5);
    d.VolumeSlider()->setValue(60);
    d.SaveButton()->click();
    d.ExitButton()->click();
  });
  bar.OnVoiceSettings();
  EXPECT_EQ(bar.VoiceIndex(), FindVoice("Fake English", kFindVoiceName));
  EXPECT_EQ(bar.Rate(), -5);
  EXPECT_EQ(bar.Volume(), 60);
  EXPECT_EQ(store::Get("General\\Voice Settings\\1033", "Voice"), "REG_SZ:Fake English");
  EXPECT_EQ(store::Get("General\\Voice Settings\\1033", "Rate"), "REG_DWORD:-5");
  EXPECT_EQ(store::Get("General\\Voice Settings\\1033", "Volume"), "REG_DWORD:60");
  Say("Hello.");
  ASSERT_TRUE(PlayUntil([&] { return engine5_->Calls().size() == 1; }));
  // The next speak uses the saved rate.
  EXPECT_EQ(engine5_->Calls()[0].params.rate, -5);
}

TEST_F(BarTest, MenuOffersTheBarsCommandsWithShowHideAsDefault) {
  Start();
  CGlimraDlg& bar = OpenBar();
  std::vector<std::pair<int, std::string>> items;
  for (QAction* a : bar.Menu()->actions())
    items.emplace_back(plat::ui::CommandId(a), a->isSeparator() ? "-" : a->text().toStdString());
  const std::vector<std::pair<int, std::string>> wanted = {
      {ID_SHOW_HIDE, "&Show/Hide window"}, {ID_OUTPUT_SETTING, "Output s&etting"},
      {ID_VOICE_SETTINGS, "&Voice settings"}, {ID_ABOUT, "&About"}, {0, "-"}, {ID_EXIT, "E&xit"}};
  EXPECT_EQ(items, wanted);
  // Each command has an image; only the separator has none.
  for (QAction* a : bar.Menu()->actions()) EXPECT_EQ(a->isSeparator(), a->icon().isNull());
  EXPECT_EQ(plat::ui::CommandId(bar.Menu()->defaultAction()), ID_SHOW_HIDE);
  EXPECT_EQ(bar.Tray()->Menu(), bar.Menu());
  EXPECT_EQ(bar.Tray()->Tooltip(), "Glimra");
  // The tray icon stays hidden while the bar is shown.
  EXPECT_FALSE(bar.Tray()->IsVisible());  // shown only while the bar is hidden

  // A right click on the picture opens the menu; Exit from it ends the bar.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), bar.Picture()->mapToGlobal(QPointF(4, 4)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(bar.Picture(), &press);
  EXPECT_TRUE(bar.Menu()->isVisible());
  bool finished = false;
  QObject::connect(&bar, &QDialog::finished, [&] { finished = true; });
  plat::ui::FindCommands(bar.Menu(), ID_EXIT).first()->trigger();
  // Exit may end the bar asynchronously, so the test waits for finished.
  EXPECT_TRUE(PlayUntil([&] { return finished; }));
}

// Where the desktop has no tray (as here), hiding minimises the bar, and showing it again, by
// the menu or by a second start, brings it back.
TEST_F(BarTest, ShowHideMinimisesWithoutATrayAndComesBack) {
  // A precondition: the test desktop has no tray.
  ASSERT_FALSE(plat::ui::TrayIcon::Available());
  Start();
  CGlimraDlg& bar = OpenBar();
  for (const char* road : {"Show/Hide", "second start"}) {
    SCOPED_TRACE(road);
    bar.OnShowHide();
    EXPECT_EQ(bar.ShowStateValue(), CGlimraDlg::kHidden);
    EXPECT_TRUE(bar.isMinimized());
    // The bar is shown again by one road per round.
    if (std::string(road) == "Show/Hide") bar.OnShowHide();
    else bar.OnShowMainWindow();
    EXPECT_EQ(bar.ShowStateValue(), CGlimraDlg::kShown);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FALSE(bar.isMinimized());
    // The bar keeps its window type and flags after coming back.
    EXPECT_EQ(bar.windowType(), Qt::Tool);
    EXPECT_TRUE(bar.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bar.windowFlags() & Qt::FramelessWindowHint);
  }
}

TEST_F(BarTest, AboutBoxNamesTheBar) {
  Start();
  CGlimraDlg& bar = OpenBar();
  QString caption, version;
  // Catches any dialog; the version is read only when it is a CAboutBox.
  WhenModal<QDialog>([&](QDialog& d) {
    caption = d.windowTitle();
    if (auto* about = qobject_cast<CAboutBox*>(&d)) version = about->VersionLabel()->text();
    d.accept();
  });
  bar.OnAbout();
  EXPECT_EQ(caption, "About Glimra");
  EXPECT_EQ(version, "Glimra Version 1.0");
}

TEST(BarPlacement, StoredFrameGivesTheBarsPlace) {
  const QSize bar(195, 24);
  const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
  struct Case {
    const char* stored;
    QPoint wanted;
  };
  // Each stored text with the place it should give for a 195 x 24 bar over two screens.
  const Case cases[] = {
      {"0,0,195,24", {0, 0}},
      // Right and bottom are ignored; the bar keeps its size.
      {"100,50,9999,9999", {100, 50}},
      {"1500,20,1,1", {1500, 20}},
      // Numbers as atoi reads them.
      {" 12x,7y,0,0", {12, 7}},
      // Not four numbers: the top left.
      {"", {0, 0}},
      {"100,50", {0, 0}},
      {"100,50,300", {0, 0}},
      // No screen would show it.
      {"5000,5000,5195,5024", {0, 0}},
      {"-2147483648,0,2147483647,10", {0, 0}},
      {"99999999999999999999,1,2,3", {0, 0}},
      // Partly on a screen is enough to reach it.
      {"-100,-10,95,14", {-100, -10}},
  };
  // SCOPED_TRACE names the stored text in any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(BarPosition(c.stored, bar, screens), c.wanted);
  }
}

}  // namespace
