// The settings dialog and the fonts dialog over a private store.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <cstdio>

#include "colourbutton.h"
#include "dialogservice.h"
#include "messagebox.h"
#include "outputdlg.h"
#include "readerrichedit.h"
#include "saver.h"
#include "saverfontsdlg.h"
#include "saversettingsdlg.h"
#include "textlabel.h"
#include "utilities.h"
#include "voiceoptionsdlg.h"

namespace {

using plat::ui::ScriptedMessageBoxes;

// The dialog service the code under test calls, answering from scripted values so that no real
// dialog or launcher opens.
class ScriptedDialogs : public plat::ui::DialogService {
 public:
  std::vector<QStringList> picks;  // one answer per open dialog, in order
  std::optional<QFont> font;
  std::vector<QUrl> opened;
  bool launcher = true;  // false: the desktop has nothing that opens files
  // Each call takes the first queued answer; an empty queue gives an empty list, which Add treats
  // as cancelled. Add must always ask for several files.
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&, bool multiple) override {
    EXPECT_TRUE(multiple);
    if (picks.empty()) return {};
    QStringList next = picks.front();
    picks.erase(picks.begin());
    return next;
  }
  // A font left unset gives nullopt, as a cancelled font dialog would.
  std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return font; }
  // Every URL is recorded; the return value says whether the desktop could open it.
  bool OpenUrl(const QUrl& url) override {
    opened.push_back(url);
    return launcher;
  }
};

class SaverDialogsTest : public SaverTest {
 protected:
  void SetUp() override {
    SaverTest::SetUp();
    // The service is removed in TearDown before the base tear-down, so no later call reaches this
    // fixture's member after it is gone.
    plat::ui::SetDialogs(&dialogs_);
  }
  void TearDown() override {
    plat::ui::SetDialogs(nullptr);
    SaverTest::TearDown();
  }
  // The list's texts in the order the dialog shows them.
  QStringList Items(const CSaverSettingsDlg& d) const {
    QStringList items;
    for (int i = 0; i < d.FileList()->count(); ++i) items << d.FileList()->item(i)->text();
    return items;
  }
  static QString Q(const std::string& s) { return QString::fromStdString(s); }
  static std::string English() { return GetLanguageName(1033); }

  ScriptedDialogs dialogs_;
};

TEST_F(SaverDialogsTest, TheStoredListIsShownSortedAndStoredBackInThatOrder) {
  const std::string a = File("a.txt", "A"), b = File("b.txt", "B");
  // The list is stored out of order, and File3 lies beyond Count; the dialog shows neither that
  // order nor File3, and OK removes File3.
  StoreList({b, a}, true);
  store::PutText("Murmora\\FileList", "File3", "left over from a longer list");
  Start();
  CSaverSettingsDlg d(*settings_);
  EXPECT_EQ(Items(d), (QStringList{Q(a), Q(b)}));
  EXPECT_EQ(d.StatusLine()->text(), "2 file(s) added.");
  EXPECT_TRUE(d.SequentialButton()->isChecked());
  d.RandomlyButton()->setChecked(true);
  d.OkButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(store::Get("Murmora\\FileList", "Count"), "REG_DWORD:2");
  EXPECT_EQ(store::Get("Murmora\\FileList", "File1"), "REG_SZ:" + a);
  EXPECT_EQ(store::Get("Murmora\\FileList", "File2"), "REG_SZ:" + b);
  EXPECT_EQ(store::Get("Murmora\\FileList", "File3"), std::nullopt);
  EXPECT_EQ(store::Get("Murmora\\Action", "Reading Order"), "REG_DWORD:0");
  // The typing effect is written at OK even though only the order was changed.
  EXPECT_EQ(store::Get("Murmora\\Action", "Typing Effect"), "REG_DWORD:1");
}

TEST_F(SaverDialogsTest, AddKeepsOnePerPathAndTheButtonsFollowTheList) {
  // A.txt and a.txt are two files on a case-sensitive file system.
  const std::string a = File("a.txt", "A"), upper = File("A.txt", "A"), b = File("b.txt", "B");
  Start();
  CSaverSettingsDlg d(*settings_);
  EXPECT_EQ(d.StatusLine()->text(), "0 file(s) added.");
  EXPECT_FALSE(d.OkButton()->isEnabled());
  EXPECT_FALSE(d.RemoveButton()->isEnabled());
  EXPECT_FALSE(d.ViewButton()->isEnabled());

  // The first pick adds b and a, the second adds a again plus A.txt, and the third is cancelled.
  dialogs_.picks = {{Q(b), Q(a)}, {Q(a), Q(upper)}, {}};
  ScriptedMessageBoxes boxes;
  for (int i = 0; i < 3; ++i) d.AddButton()->click();  // the last one is cancelled
  // A duplicate path is dropped without a box.
  EXPECT_TRUE(boxes.calls.empty());
  // The same path once; another letter case is another file.
  EXPECT_EQ(Items(d), (QStringList{Q(upper), Q(a), Q(b)}));
  EXPECT_EQ(d.StatusLine()->text(), "3 file(s) added.");
  EXPECT_TRUE(d.OkButton()->isEnabled());
  // Remove needs a selection, so it stays disabled after adding.
  EXPECT_FALSE(d.RemoveButton()->isEnabled());

  // Selecting rows 0 and 2 and removing them leaves only a.txt.
  d.FileList()->item(0)->setSelected(true);
  d.FileList()->item(2)->setSelected(true);
  EXPECT_TRUE(d.RemoveButton()->isEnabled());
  EXPECT_TRUE(d.ViewButton()->isEnabled());
  d.RemoveButton()->click();
  EXPECT_EQ(Items(d), QStringList{Q(a)});
  EXPECT_FALSE(d.RemoveButton()->isEnabled());
  d.FileList()->item(0)->setSelected(true);
  d.RemoveButton()->click();
  EXPECT_FALSE(d.OkButton()->isEnabled());

  // Enter presses OK even while it is disabled: an empty list is refused.
  d.accept();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "No file has been added to the file list!");
  EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, static_cast<std::uint32_t>(MB_ICONHAND));
  // A result of 0 is neither accepted nor rejected: the dialog stays open.
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(store::Get("Murmora\\FileList", "Count"), std::nullopt);
}

// b is added and then deleted before OK; OK names it and changes nothing in the store, the order
// included.
TEST_F(SaverDialogsTest, AListedFileThatIsGoneIsRefusedAtOkAndNothingIsStored) {
  const std::string a = File("a.txt", "A"), b = File("b.txt", "B");
  StoreList({a}, false);
  Start();
  CSaverSettingsDlg d(*settings_);
  dialogs_.picks = {{Q(b)}};
  d.AddButton()->click();
  d.SequentialButton()->setChecked(true);
  ASSERT_EQ(std::remove(b.c_str()), 0);
  ScriptedMessageBoxes boxes;
  d.OkButton()->click();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, static_cast<std::uint32_t>(MB_ICONEXCLAMATION));
  EXPECT_TRUE(boxes.calls[0].text.contains(Q(b))) << boxes.calls[0].text.toStdString();
  EXPECT_TRUE(boxes.calls[0].text.contains("cannot find")) << boxes.calls[0].text.toStdString();
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(store::Get("Murmora\\FileList", "Count"), "REG_DWORD:1");
  EXPECT_EQ(store::Get("Murmora\\FileList", "File1"), "REG_SZ:" + a);
  EXPECT_EQ(store::Get("Murmora\\Action", "Reading Order"), "REG_DWORD:0");
}

// A store that cannot take the list (here a file size limit of nothing, as on a full disk): OK
// says so, naming the settings file, the dialog stays and the stored list and order are as they
// were; with room again the same OK keeps them.
TEST_F(SaverDialogsTest, AListThatCannotBeStoredIsSaidAndTheDialogStays) {
  const std::string a = File("a.txt", "A"), b = File("b.txt", "B");
  StoreList({a}, false);
  Start();
  CSaverSettingsDlg d(*settings_);
  dialogs_.picks = {{Q(b)}};
  d.AddButton()->click();
  d.SequentialButton()->setChecked(true);
  ScriptedMessageBoxes boxes;
  {
    // The limit holds only inside this block, so the second OK below has room again.
    testenv::FileSizeLimit full(0);
    d.OkButton()->click();
  }
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.startsWith(
      QString::fromStdString("The settings could not be saved in " + plat::registry::StorePath() + ": ")))
      << boxes.calls[0].text.toStdString();
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(store::Get("Murmora\\FileList", "Count"), "REG_DWORD:1");
  EXPECT_EQ(store::Get("Murmora\\FileList", "File2"), std::nullopt);
  EXPECT_EQ(store::Get("Murmora\\Action", "Reading Order"), "REG_DWORD:0");
  // The same dialog, still open, stores the list and the order on the next OK.
  d.OkButton()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(store::Get("Murmora\\FileList", "Count"), "REG_DWORD:2");
  EXPECT_EQ(store::Get("Murmora\\Action", "Reading Order"), "REG_DWORD:1");
}

TEST_F(SaverDialogsTest, CancelAndClosingTheWindowStoreNothing) {
  const std::string a = File("a.txt", "A"), b = File("b.txt", "B");
  StoreList({a}, false);
  Start();
  // The loop runs once cancelled and once closed; neither may write the list, the order or the
  // in-memory typing effect.
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "closed" : "cancelled");
    CSaverSettingsDlg d(*settings_);
    d.show();
    dialogs_.picks = {{Q(b)}};
    d.AddButton()->click();
    d.SequentialButton()->setChecked(true);
    settings_->TypingEffect = 0;  // as the fonts dialog leaves it in memory
    if (byClose)
      d.close();
    else
      d.CancelButton()->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(store::Get("Murmora\\FileList", "Count"), "REG_DWORD:1");
    EXPECT_EQ(store::Get("Murmora\\FileList", "File2"), std::nullopt);
    EXPECT_EQ(store::Get("Murmora\\Action", "Reading Order"), "REG_DWORD:0");
    EXPECT_EQ(store::Get("Murmora\\Action", "Typing Effect"), std::nullopt);
  }
}

// A double click with two rows selected opens nothing; with exactly one it opens that file as a
// local URL, as View does.
TEST_F(SaverDialogsTest, ADoubleClickViewsTheFileOnlyWhenOneIsSelected) {
  const std::string a = File("a.txt", "A"), b = File("b.txt", "B");
  StoreList({a, b}, true);
  Start();
  CSaverSettingsDlg d(*settings_);
  d.FileList()->setCurrentRow(0);
  d.FileList()->item(1)->setSelected(true);
  ASSERT_EQ(d.FileList()->selectedItems().size(), 2);
  d.OnListDoubleClick();
  EXPECT_TRUE(dialogs_.opened.empty());
  d.FileList()->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
  ASSERT_EQ(d.FileList()->selectedItems().size(), 1);
  d.OnListDoubleClick();
  ASSERT_EQ(dialogs_.opened.size(), 1u);
  EXPECT_EQ(dialogs_.opened[0], QUrl::fromLocalFile(Q(b)));
  d.ViewButton()->click();
  EXPECT_EQ(dialogs_.opened.size(), 2u);
}

// A desktop without a launcher: View says so, naming the file, instead of doing nothing.
TEST_F(SaverDialogsTest, ViewSaysSoWhenNothingOpensTheFile) {
  const std::string a = File("a.txt", "A");
  StoreList({a}, true);
  Start();
  CSaverSettingsDlg d(*settings_);
  d.FileList()->setCurrentRow(0);
  // The launcher fails: OpenUrl is still called once, and the box gives the path and the system's
  // no-association text.
  dialogs_.launcher = false;
  ScriptedMessageBoxes boxes;
  d.ViewButton()->click();
  ASSERT_EQ(dialogs_.opened.size(), 1u);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.contains(Q(a))) << boxes.calls[0].text.toStdString();
  EXPECT_TRUE(boxes.calls[0].text.contains(QString::fromStdString(SystemErrorText(ERROR_NO_ASSOCIATION)).trimmed()))
      << boxes.calls[0].text.toStdString();
}

TEST_F(SaverDialogsTest, OutputSettingsKeepTheSaversOwnLanguageAndNothingElse) {
  StoreEnglish();
  Start();
  CSaverSettingsDlg d(*settings_);
  settings_->TypingEffect = 0;
  // WhenModal runs the lambda on the output dialog once it is shown modally; there 1031 is chosen
  // and saved.
  WhenModal<COutputDlg>([](COutputDlg& out) {
    out.LanguageCombo()->setCurrentIndex(out.LanguageCombo()->findText(QString::fromStdString(GetLanguageName(1031))));
    out.SaveButton()->click();
  });
  d.OutputButton()->click();
  EXPECT_EQ(settings_->ReadingLanguageId, 1031);
  EXPECT_EQ(store::Get("Murmora\\Voice Settings", "Default Language"), "REG_DWORD:1031");
  // The output format is written as it stood, the default 39.
  EXPECT_EQ(store::Get("Murmora\\Voice Settings", "Default Output Format"), "REG_DWORD:39");
  EXPECT_EQ(store::Get("General\\Voice Settings", "Default Language"), std::nullopt);  // the reader's
  EXPECT_EQ(store::Get("Murmora\\Action", "Typing Effect"), std::nullopt);  // waits for this dialog's OK
}

TEST_F(SaverDialogsTest, VoiceSettingsOkKeepsTheVoiceAndTheSaversColours) {
  StoreEnglish(0, 60);
  Start();
  // Wiping after Start leaves only what the voice dialog writes.
  store::Wipe();  // what the start wrote does not count here
  CSaverSettingsDlg d(*settings_);
  WhenModal<CVoiceOptionsDlg>([](CVoiceOptionsDlg& voice) {
    // The language cannot be changed: the voice options are those of the saver's reading language.
    EXPECT_FALSE(voice.LanguageCombo()->isEnabled());
    voice.RateSlider()->setValue(4);
    voice.SaveButton()->click();
  });
  d.VoiceButton()->click();
  // The new rate is written, the stored volume and voice are written back unchanged, and the
  // colours go under the saver's key only.
  EXPECT_EQ(store::Get("General\\Voice Settings\\1033", "Rate"), "REG_DWORD:4");
  EXPECT_EQ(store::Get("General\\Voice Settings\\1033", "Volume"), "REG_DWORD:60");
  EXPECT_EQ(store::Get("General\\Voice Settings\\1033", "Voice"), "REG_SZ:Fake English");
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Background Color"), "REG_DWORD:0");
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Font Height"), "REG_DWORD:76");
  EXPECT_EQ(store::Get("Parlanto\\Language\\1033", "Background Color"), std::nullopt);
}

// ---- the fonts dialog ----

class SaverFontsTest : public SaverDialogsTest {
 protected:
  // The language name is set before OnInitDialog, which builds the dialog for that language.
  CSaverFontsDlg& OpenFonts(const std::string& language) {
    fonts_ = std::make_unique<CSaverFontsDlg>(*settings_);
    fonts_->m_languageName = QString::fromStdString(language);
    fonts_->OnInitDialog();
    fonts_->show();
    return *fonts_;
  }
  // The dialog is destroyed before the base tear-down removes the dialog service and the settings
  // it uses.
  void TearDown() override {
    fonts_.reset();
    SaverDialogsTest::TearDown();
  }
  // The background and the unread colour differ, so a test can tell which of them the unread
  // picker shows.
  static void StoreColours() {
    store::PutNumber("Murmora\\Language\\1033", "Background Color", 0x112233);
    store::PutNumber("Murmora\\Language\\1033", "Unread Font Color", 0x445566);
  }
  std::unique_ptr<CSaverFontsDlg> fonts_;
};

TEST_F(SaverFontsTest, TheTypingEffectMakesTheUnreadColourTheBackgroundAsItWasWhenTicked) {
  StoreEnglish();
  StoreColours();
  store::PutNumber("Murmora\\Action", "Typing Effect", 0);
  Start();
  CSaverFontsDlg& f = OpenFonts(English());
  EXPECT_EQ(f.LanguageCombo()->currentText(), QString::fromStdString(English()));
  EXPECT_FALSE(f.LanguageCombo()->isEnabled());
  EXPECT_EQ(f.Sample()->text(), "AaBbYyZz");
  EXPECT_TRUE(f.UnreadPicker()->isEnabled());
  EXPECT_EQ(f.UnreadPicker()->Colour(), 0x445566u);

  // Ticking the box disables the unread picker and copies the background as it is at that moment.
  f.TypingEffectBox()->click();
  EXPECT_FALSE(f.UnreadPicker()->isEnabled());
  EXPECT_EQ(f.UnreadPicker()->Colour(), 0x112233u);
  // A background chosen afterwards does not carry over.
  f.BackgroundPicker()->ChooseColour(0x999999);
  EXPECT_EQ(f.UnreadPicker()->Colour(), 0x112233u);

  f.OkButton()->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Background Color"), "REG_DWORD:" + std::to_string(0x999999));
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Unread Font Color"), "REG_DWORD:" + std::to_string(0x112233));
  // The fonts dialog changes the typing effect in memory only; the store keeps 0.
  EXPECT_EQ(settings_->TypingEffect, 1);
  EXPECT_EQ(store::Get("Murmora\\Action", "Typing Effect"), "REG_DWORD:0");  // the settings dialog's OK stores it
  // The line height is the one the test box measured for the font.
  CReaderRichEdit* box = f.TestBox();
  // Font Height is the size the test box measured for the chosen font, and it is positive.
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Font Height"), "REG_DWORD:" + std::to_string(box->TestFontSize()));
  EXPECT_GT(box->TestFontSize(), 0);
}

TEST_F(SaverFontsTest, SwitchedOffTheUnreadPickerIsFreeAndKeepsItsColour) {
  StoreEnglish();
  StoreColours();
  Start();  // the typing effect is on by default
  CSaverFontsDlg& f = OpenFonts(English());
  // With the effect on at opening, the picker already shows the background 0x112233 rather than
  // the stored 0x445566; unticking keeps that colour.
  EXPECT_TRUE(f.TypingEffectBox()->isChecked());
  EXPECT_FALSE(f.UnreadPicker()->isEnabled());
  EXPECT_EQ(f.UnreadPicker()->Colour(), 0x112233u);
  f.TypingEffectBox()->click();
  EXPECT_TRUE(f.UnreadPicker()->isEnabled());
  EXPECT_EQ(f.UnreadPicker()->Colour(), 0x112233u);
  f.UnreadPicker()->ChooseColour(0x00FF00);
  f.OkButton()->click();
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Unread Font Color"), "REG_DWORD:" + std::to_string(0x00FF00));
  EXPECT_EQ(settings_->TypingEffect, 0);
}

TEST_F(SaverFontsTest, EnterCancelAndATooLargeFontStoreNothing) {
  StoreEnglish();
  StoreColours();
  Start();
  store::Wipe();
  ScriptedMessageBoxes boxes;
  {
    CSaverFontsDlg& f = OpenFonts(English());
    f.BackgroundPicker()->ChooseColour(0x999999);
    f.OkButton()->setFocus();
    // Return is sent both to the dialog and to the focused OK button; neither closes the dialog.
    for (QWidget* to : {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.OkButton())}) {
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(to, &enter);
    }
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.result(), 0);
    f.CancelButton()->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
  }
  {
    CSaverFontsDlg& f = OpenFonts(English());
    // A 400-pixel font is refused at OK with an information box, and the dialog stays open.
    QFont huge;
    huge.setPixelSize(400);
    dialogs_.font = huge;
    f.SelectButton()->click();
    f.OkButton()->click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "The font size specified to too large!");
    EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, static_cast<std::uint32_t>(MB_ICONINFORMATION));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.result(), 0);
  }
  // After both dialogs nothing was written, and the language's in-memory background is still the
  // stored one.
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Background Color"), std::nullopt);
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Face Name"), std::nullopt);
  EXPECT_EQ(settings_->Language(FindVoice("1033", kFindLanguage))->backgroundColor, 0x112233u);
}

TEST_F(SaverFontsTest, AChosenFontIsStoredWithItsLineHeight) {
  StoreEnglish();
  Start();
  CSaverFontsDlg& f = OpenFonts(English());
  // A 20-pixel font gives lfHeight -20 and Height 20 * 1440 / 96 = 300 twips.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(20);
  font.setBold(true);
  dialogs_.font = font;
  f.SelectButton()->click();
  f.OkButton()->click();
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "lfHeight"), "REG_DWORD:-20");
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Height"), "REG_DWORD:300");  // twips at 96 dpi
  EXPECT_EQ(store::Get("Murmora\\Language\\1033", "Face Name"), "REG_SZ:DejaVu Sans");
  const int line = settings_->Language(FindVoice("1033", kFindLanguage))->fontHeight;
  // The measured line height lies between the pixel size and twice it.
  EXPECT_GE(line, 20);
  EXPECT_LT(line, 40);
}

// For a language no voice speaks, only Cancel is enabled, and accept(), which Enter leads to,
// leaves the dialog open.
TEST_F(SaverFontsTest, ALanguageNoVoiceSpeaksLeavesOnlyCancel) {
  StoreEnglish();
  Start();
  CSaverFontsDlg& f = OpenFonts("Klingon");
  EXPECT_FALSE(f.OkButton()->isEnabled());
  EXPECT_FALSE(f.SelectButton()->isEnabled());
  EXPECT_FALSE(f.BackgroundPicker()->isEnabled());
  EXPECT_TRUE(f.CancelButton()->isEnabled());
  f.accept();  // Enter's road to OK: nothing to store
  EXPECT_TRUE(f.isVisible());
}

}  // namespace
