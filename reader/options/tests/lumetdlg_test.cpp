// The fonts and colours page: per reading language the five colours and the reading font, the
// editor's font for all, each measured before it is kept; over the fake engines' languages.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "colourbutton.h"
#include "dialogservice.h"
#include "editorformat.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "lumetdlg.h"
#include "testenv.h"
#include "qtfonts.h"
#include "messagebox.h"
#include "optionstest.h"
#include "settings.h"
#include "speechengine.h"
#include "teststore.h"
#include "textlabel.h"

namespace {

using namespace optionstest;
using plat::ui::ColourButton;
using plat::ui::ScriptedMessageBoxes;

// The font dialog answers with the fonts given, one per call; nothing when they run out.
class FontAnswers : public plat::ui::DialogService {
 public:
  explicit FontAnswers(std::vector<QFont> fonts) : m_fonts(std::move(fonts)) { plat::ui::SetDialogs(this); }
  ~FontAnswers() override { plat::ui::SetDialogs(nullptr); }
  std::optional<QFont> ChooseFont(QWidget*, const QFont& initial) override {
    asked.push_back(initial);
    if (m_next >= m_fonts.size()) return std::nullopt;
    return m_fonts[m_next++];
  }
  std::vector<QFont> asked;

 private:
  std::vector<QFont> m_fonts;
  size_t m_next = 0;
};

QFont Font(const char* family, int points) {
  QFont f(QString::fromLatin1(family));
  f.setPointSize(points);
  return f;
}

class LumetDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WipeStore();
    plat::audio::fake::FakeDevice::Install();
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    ASSERT_EQ(StartSpeech(settings_), 1);
    settings_.Load(CSettings::kAllGroups);
  }
  void TearDown() override {
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    plat::audio::fake::FakeDevice::Uninstall();
    WipeStore();
  }
  LanguageRecord* Record(int id) { return settings_.Language(FindVoice(std::to_string(id), kFindLanguage)); }
  static void Choose(CLumetDlg& page, const char* name) {
    const int row = page.LanguageBox()->findText(QString::fromLatin1(name));
    ASSERT_GE(row, 0) << name;
    page.LanguageBox()->setCurrentIndex(row);
    emit page.LanguageBox()->activated(row);
  }
  static std::string Stored(const std::string& key, const char* name) { return Read(HKEY_CURRENT_USER, key, name); }
  CSettings settings_;
};

struct ColourRow {
  const char* value;
  ColourButton* (CLumetDlg::*button)() const;
  std::uint32_t LanguageRecord::*member;
};
const ColourRow kColours[] = {
    {"Background Color", &CLumetDlg::BackgroundButton, &LanguageRecord::backgroundColor},
    {"Reading Font Color", &CLumetDlg::ReadingButton, &LanguageRecord::readingColor},
    {"Read Font Color", &CLumetDlg::ReadButton, &LanguageRecord::readColor},
    {"Unread Font Color", &CLumetDlg::UnreadButton, &LanguageRecord::unreadColor},
    {"Bookmark Font Color", &CLumetDlg::TaggedButton, &LanguageRecord::bookmarkColor},
};

}  // namespace

// Where the page is at its narrowest (a sheet on a small or scaled screen), the reading sample
// in the default reading font and the language's name still show whole.
TEST_F(LumetDlgTest, AtItsNarrowestThePageShowsTheSampleAndTheLanguageWhole) {
  settings_.defaultLanguage = 1033;
  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "alone" : "page");
    CLumetDlg page(settings_);
    page.SetStandAlone(alone);
    page.EnsureCreated();
    page.show();
    page.resize(page.minimumSize().expandedTo(page.minimumSizeHint()));
    ASSERT_TRUE(testenv::SpinUntil([&] { return page.isVisible(); }));
    QCoreApplication::processEvents();
    CTextLabel* sample = page.ReadingSample();
    const QFontMetrics metrics(LogFontToQFont(sample->GetLogFont()));
    EXPECT_LE(metrics.horizontalAdvance(sample->text()), sample->contentsRect().width()) << sample->text().toStdString();
    QComboBox whole;
    whole.setFont(page.LanguageBox()->font());
    whole.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    whole.addItem(page.LanguageBox()->currentText());
    EXPECT_GE(page.LanguageBox()->width(), whole.sizeHint().width()) << page.LanguageBox()->currentText().toStdString();
    page.hide();
  }
}

// The page shows the default reading language's colours and fonts; its save keeps the five
// colours, the reading font with its measured line height, and the editor's font.
TEST_F(LumetDlgTest, PageShowsAndKeepsOneLanguagesLookAndTheEditorsFont) {
  settings_.defaultLanguage = 1031;
  LanguageRecord* german = Record(1031);
  ASSERT_NE(german, nullptr);
  for (size_t i = 0; i < std::size(kColours); ++i) german->*kColours[i].member = 0x010101u * (i + 1);
  CLumetDlg page(settings_);
  page.SetStandAlone(false);
  page.EnsureCreated();
  EXPECT_EQ(page.LanguageBox()->currentText(), QString::fromStdString(german->languageName));
  EXPECT_EQ(page.OkButton()->text(), "&Save");
  EXPECT_TRUE(page.CancelButton()->isHidden());
  EXPECT_TRUE(page.OkButton()->isEnabled());
  EXPECT_FALSE(page.IsChanged());
  for (const ColourRow& c : kColours) EXPECT_EQ((page.*c.button)()->Colour(), german->*c.member) << c.value;

  FontAnswers fonts({Font("DejaVu Serif", 30), Font("DejaVu Sans Mono", 13)});
  page.ReadingSelectButton()->click();
  page.EditingSelectButton()->click();
  for (size_t i = 0; i < std::size(kColours); ++i) (page.*kColours[i].button)()->SetColour(0x102030u + i);
  EXPECT_TRUE(page.IsChanged());
  // Enter presses nothing.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(page.LanguageBox(), &enter);
  EXPECT_EQ(Stored("Parlanto\\Language\\1031", "Background Color"), "");

  page.OkButton()->click();
  EXPECT_FALSE(page.IsChanged());
  for (size_t i = 0; i < std::size(kColours); ++i) {
    EXPECT_EQ(Stored("Parlanto\\Language\\1031", kColours[i].value), std::to_string(0x102030u + i)) << kColours[i].value;
    EXPECT_EQ(german->*kColours[i].member, 0x102030u + i);
  }
  std::int32_t lfHeight = 0;
  EXPECT_STREQ(LoadEditorSettings(1031, &lfHeight).szFaceName, "DejaVu Serif");
  EXPECT_EQ(LoadEditorSettings(1031).yHeight, 600);
  EXPECT_GT(german->fontHeight, 30);
  EXPECT_EQ(Stored("Parlanto\\Language\\1031", "Font Height"), std::to_string(german->fontHeight));
  EXPECT_STREQ(LoadEditorSettings(0).szFaceName, "DejaVu Sans Mono");
  // The settings object holds the editor's new font at once.
  EXPECT_STREQ(settings_.editorFormat.szFaceName, "DejaVu Sans Mono");
  EXPECT_EQ(Stored("Parlanto\\Editor settings", "Font Height"), std::to_string(settings_.editorFontHeight));
  EXPECT_GT(settings_.editorFontHeight, 10);
  // Nothing of English changed.
  EXPECT_EQ(Stored("Parlanto\\Language\\1033", "Background Color"), "");
}

// Alone, the page shows the language it is given, with OK and Cancel; a cancelled font dialog
// changes nothing.
TEST_F(LumetDlgTest, AloneShowsTheGivenLanguage) {
  settings_.defaultLanguage = 1033;
  CLumetDlg dialog(settings_);
  dialog.SetLanguageName(QString::fromStdString(Record(1031)->languageName));
  dialog.EnsureCreated();
  EXPECT_EQ(dialog.windowTitle(), "Fonts settings");
  EXPECT_FALSE(dialog.CancelButton()->isHidden());
  EXPECT_EQ(dialog.LanguageBox()->currentText(), QString::fromStdString(Record(1031)->languageName));
  FontAnswers none({});
  dialog.ReadingSelectButton()->click();
  ASSERT_EQ(none.asked.size(), 1u);
  EXPECT_FALSE(dialog.IsChanged());
}

// Unsaved changes are asked about before another language is shown and on Cancel.
TEST_F(LumetDlgTest, UnsavedChangesAreAskedAbout) {
  const std::string english = Record(1033)->languageName;
  const std::string german = Record(1031)->languageName;
  const struct {
    const char* what;
    int answer;
    const char* shownAfter;
    bool stored;
  } rows[] = {
      {"Cancel keeps the language and the edit", IDCANCEL, "German", false},
      {"No drops the edit", IDNO, "English", false},
      {"Yes keeps the edit", IDYES, "English", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    WipeStore();
    settings_.defaultLanguage = 1031;
    CLumetDlg page(settings_);
    page.SetStandAlone(false);
    page.EnsureCreated();
    page.TaggedButton()->SetColour(0x123456);
    ScriptedMessageBoxes boxes({r.answer});
    Choose(page, english.c_str());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "The font settings has been changed, do you want to save it?");
    EXPECT_EQ(boxes.calls[0].type, static_cast<std::uint32_t>(MB_YESNOCANCEL | MB_ICONQUESTION));
    const bool germanShown = std::string(r.shownAfter) == "German";
    EXPECT_EQ(page.LanguageBox()->currentText().toStdString(), germanShown ? german : english);
    EXPECT_EQ(page.TaggedButton()->Colour() == 0x123456u, germanShown);
    EXPECT_EQ(Stored("Parlanto\\Language\\1031", "Bookmark Font Color"), r.stored ? "1193046" : "");
  }

  // On Cancel: Yes and No only; Yes saves and ends the dialog.
  WipeStore();
  CLumetDlg dialog(settings_);
  dialog.EnsureCreated();
  dialog.BackgroundButton()->SetColour(0x0000FF);
  ScriptedMessageBoxes boxes({IDYES});
  dialog.CancelButton()->click();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].type, static_cast<std::uint32_t>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Stored("Parlanto\\Language\\" + std::to_string(settings_.defaultLanguage), "Background Color"), "255");
}

// A font too large for two lines of the measure box is refused and not kept; the reading part
// of a save stays kept when only the editor's font is refused.
TEST_F(LumetDlgTest, FontsTooLargeAreRefused) {
  const struct {
    const char* what;
    QFont reading, editing;
    const char* message;
    bool readingKept;
  } rows[] = {
      {"reading font", Font("DejaVu Serif", 400), Font("DejaVu Sans", 12), "The font size specified to too large!", false},
      {"editor font", Font("DejaVu Serif", 20), Font("DejaVu Sans", 400),
       "The font size of the editor specified to too large!", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    WipeStore();
    settings_.Load(CSettings::kEditor);
    CLumetDlg dialog(settings_);
    dialog.EnsureCreated();
    FontAnswers fonts({r.reading, r.editing});
    dialog.ReadingSelectButton()->click();
    dialog.EditingSelectButton()->click();
    ScriptedMessageBoxes boxes;
    dialog.OkButton()->click();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, r.message);
    EXPECT_EQ(dialog.result(), 0);  // still open
    EXPECT_EQ(std::string(LoadEditorSettings(1033).szFaceName) == "DejaVu Serif", r.readingKept);
    EXPECT_EQ(Stored("Parlanto\\Editor settings", "Face Name"), "");
  }
}

// Stored values out of their ranges give the defaults: no colour beyond 0xFFFFFF and no font
// size beyond what a box can show.
TEST_F(LumetDlgTest, DamagedStoredLookGivesTheDefaults) {
  const std::int32_t minus = -5, huge = 0x7FFFFFF0, beyond = 0x1000000;
  RegWriteValue("Parlanto\\Language\\1031", "Background Color", &minus, REG_DWORD, 4);
  RegWriteValue("Parlanto\\Language\\1031", "Unread Font Color", &beyond, REG_DWORD, 4);
  RegWriteValue("Parlanto\\Language\\1031", "Height", &huge, REG_DWORD, 4);
  RegWriteValue("Parlanto\\Language\\1031", "lfHeight", &huge, REG_DWORD, 4);
  RegWriteValue("Parlanto\\Editor settings", "Height", &minus, REG_DWORD, 4);
  ShutdownSpeech();
  CSettings fresh;
  ASSERT_EQ(StartSpeech(fresh), 1);
  fresh.Load(CSettings::kAllGroups);
  const LanguageRecord* german = fresh.Language(FindVoice("1031", kFindLanguage));
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->backgroundColor, 0xFFFFFFu);
  EXPECT_EQ(german->unreadColor, 0u);
  std::int32_t lfHeight = 0;
  EXPECT_EQ(LoadEditorSettings(1031, &lfHeight).yHeight, 555);
  // 27.75 points in pixels at this display's dpi (37 at 96 dpi).
  EXPECT_EQ(lfHeight, -(555 * DisplayPixelsPerInchY() + 720) / 1440);
  EXPECT_GT(LoadEditorSettings(0).yHeight, 0);
  CLumetDlg page(fresh);
  page.SetLanguageName(QString::fromStdString(german->languageName));
  page.EnsureCreated();
  EXPECT_EQ(page.BackgroundButton()->Colour(), 0xFFFFFFu);
  EXPECT_EQ(page.ReadingSample()->GetLogFont().lfHeight, lfHeight);
}

// An unchanged OK, ten times over, keeps both font records exactly as they were: a fresh store,
// the record an earlier start made of the defaults (36 points beside 27.75, the editor 12 points
// beside 9), and one written at another dpi. The dialog shows the size the views show. ctest runs
// this at 96 and at 144 dpi.
TEST_F(LumetDlgTest, UnchangedOkKeepsTheFontsExactly) {
  const int dpi = DisplayPixelsPerInchY();
  if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
    ASSERT_EQ(dpi, qEnvironmentVariableIntValue("QT_FONT_DPI"));
  }
  auto dword = [](const char* key, const char* name, std::int32_t value) {
    RegWriteValue(key, name, &value, REG_DWORD, 4);
  };
  const struct {
    const char* name;
    std::int32_t readingHeight, readingPixels, editorHeight, editorPixels;  // 0: nothing stored
  } cases[] = {
      {"fresh store", 0, 0, 0, 0},
      {"the defaults of an earlier start", 555, -48, 180, 16},
      {"written at 96 dpi", 600, -40, 195, -13},
      {"written at 144 dpi", 555, -56, 200, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : {"Parlanto\\Language\\1031", "Parlanto\\Editor settings"})
      for (const char* name : {"Height", "lfHeight"}) plat::registry::DeleteValue(plat::registry::Hive::CurrentUser, std::string(store::kFamily) + key, name);
    if (c.readingHeight) {
      dword("Parlanto\\Language\\1031", "Height", c.readingHeight);
      dword("Parlanto\\Language\\1031", "lfHeight", c.readingPixels);
      dword("Parlanto\\Editor settings", "Height", c.editorHeight);
      dword("Parlanto\\Editor settings", "lfHeight", c.editorPixels);
    }
    const std::int32_t reading = LoadEditorSettings(1031).yHeight, editor = LoadEditorSettings(0).yHeight;
    settings_.defaultLanguage = 1031;
    std::vector<std::string> first;
    for (int round = 0; round < 10; ++round) {
      CLumetDlg page(settings_);
      page.SetStandAlone(false);
      page.EnsureCreated();
      ASSERT_EQ(page.LanguageBox()->currentText(), QString::fromStdString(Record(1031)->languageName));
      EXPECT_EQ(page.ReadingSample()->GetLogFont().lfHeight, -(reading * dpi + 720) / 1440);
      EXPECT_EQ(page.EditingSample()->GetLogFont().lfHeight, -(editor * dpi + 720) / 1440);
      EXPECT_FALSE(page.IsChanged());
      page.OkButton()->click();
      const std::vector<std::string> now = {
          Stored("Parlanto\\Language\\1031", "Height"), Stored("Parlanto\\Language\\1031", "lfHeight"),
          Stored("Parlanto\\Language\\1031", "Face Name"), Stored("Parlanto\\Editor settings", "Height"),
          Stored("Parlanto\\Editor settings", "lfHeight"), Stored("Parlanto\\Editor settings", "Face Name")};
      if (round == 0) first = now;
      EXPECT_EQ(now, first) << "round " << round;
    }
    EXPECT_EQ(first[0], std::to_string(reading));
    EXPECT_EQ(first[3], std::to_string(editor));
  }
}
