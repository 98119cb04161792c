// Reading colours on light and dark desktops: what nobody chose follows the palette and stays
// readable; what a user chose is kept with the background it was chosen against.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <functional>
#include <memory>
#include <string>

#include "colorref.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "readablecolours.h"
#include "regsettings.h"
#include "speechengine.h"
#include "testpalettes.h"
#include "teststore.h"

namespace {

using plat::ui::ToQColor;

using testpalettes::Dark;
using testpalettes::Light;
using testpalettes::PaletteScope;

// One language's record as a program lists it.
LanguageRecord Listed(const SpeechProfile& profile) {
  plat::audio::fake::FakeDevice::Install();
  plat::speech5::fake::Install();
  plat::speech4::fake::Install();
  SpeechSettings settings(profile);
  EXPECT_EQ(StartSpeech(settings), 1);
  LanguageRecord record = *settings.languages[0];
  ShutdownSpeech();
  plat::speech5::fake::Uninstall();
  plat::speech4::fake::Uninstall();
  plat::audio::fake::FakeDevice::Uninstall();
  return record;
}

void WriteColour(const std::string& key, const char* name, std::uint32_t colour) {
  RegWriteValue(key.c_str(), name, &colour, REG_DWORD, sizeof colour);
}

}  // namespace

TEST(ReadableColours, ContrastAndTheColourMovedToReachIt) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(ContrastRatio(Qt::red, Qt::white), 4.0, 0.01);
  const struct {
    QColor colour, background;
  } rows[] = {
      {Qt::red, Qt::white},                  // darker
      {Qt::green, Qt::white},                // much darker
      {Qt::blue, Qt::black},                 // lighter
      {QColor(5, 5, 5), QColor(0x3D, 0x3D, 0x3D)},  // near black on dark grey: to light
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.colour.name().toStdString() + " on " + r.background.name().toStdString());
    const QColor moved = Readable(r.colour, r.background);
    EXPECT_GE(ContrastRatio(moved, r.background), kReadableContrast);
  }
  // A colour that reads already stays as it is.
  EXPECT_EQ(Readable(Qt::blue, Qt::white), QColor(Qt::blue));
}

// Every text colour of a language nobody chose reads on its background, on both palettes and
// for the reader and the screen saver (whose text not yet spoken is hidden on purpose).
TEST(ReadableColours, ListedDefaultsReadOnLightAndDarkDesktops) {
  const struct {
    const char* name;
    QPalette palette;
  } palettes[] = {{"light", Light()}, {"dark", Dark()}};
  for (const auto& p : palettes) {
    const PaletteScope scope(p.palette);
    store::Wipe();
    const struct {
      const char* name;
      const SpeechProfile& profile;
      bool unreadShown;
    } programs[] = {{"reader", kReaderProfile, true}, {"screen saver", kSaverProfile, false}};
    for (const auto& program : programs) {
      SCOPED_TRACE(std::string(p.name) + " " + program.name);
      const LanguageRecord r = Listed(program.profile);
      const QColor background = ToQColor(r.backgroundColor);
      EXPECT_GE(ContrastRatio(ToQColor(r.readingColor), background), kReadableContrast);
      EXPECT_GE(ContrastRatio(ToQColor(r.readColor), background), kReadableContrast);
      if (program.unreadShown) {
        EXPECT_GE(ContrastRatio(ToQColor(r.unreadColor), background), kReadableContrast);
        EXPECT_GE(ContrastRatio(ToQColor(r.bookmarkColor), background), kReadableContrast);
        // The reader's view takes the desktop's own background.
        EXPECT_EQ(background, p.palette.color(QPalette::Active, QPalette::Base));
      } else {
        EXPECT_EQ(r.unreadColor, r.backgroundColor);
      }
    }
  }
}

// Colours a user chose are kept as they are on any desktop, with the background they were
// chosen on; one chosen colour without a stored background pairs with the classic white.
TEST(ReadableColours, ChosenColoursAreKeptWithTheirBackground) {
  const PaletteScope scope(Dark());
  store::Wipe();
  plat::audio::fake::FakeDevice::Install();
  plat::speech5::fake::Install();
  plat::speech4::fake::Install();
  SpeechSettings probe(kReaderProfile);
  ASSERT_EQ(StartSpeech(probe), 1);
  const std::string key = "Parlanto\\Language\\" + std::to_string(probe.languages[0]->languageId);
  ShutdownSpeech();

  WriteColour(key, "Background Color", 0xE0FFFF);
  WriteColour(key, "Unread Font Color", 0x000080);
  SpeechSettings chosen(kReaderProfile);
  ASSERT_EQ(StartSpeech(chosen), 1);
  EXPECT_EQ(chosen.languages[0]->backgroundColor, 0xE0FFFFu);
  EXPECT_EQ(chosen.languages[0]->unreadColor, 0x000080u);
  ShutdownSpeech();

  plat::registry::DeleteValue(plat::registry::Hive::CurrentUser, store::kFamily + key, "Background Color");
  SpeechSettings textOnly(kReaderProfile);
  ASSERT_EQ(StartSpeech(textOnly), 1);
  EXPECT_EQ(textOnly.languages[0]->backgroundColor, 0xFFFFFFu);
  EXPECT_EQ(textOnly.languages[0]->unreadColor, 0x000080u);
  EXPECT_GE(ContrastRatio(ToQColor(textOnly.languages[0]->readingColor), Qt::white), kReadableContrast);
  ShutdownSpeech();
  plat::speech5::fake::Uninstall();
  plat::speech4::fake::Uninstall();
  plat::audio::fake::FakeDevice::Uninstall();
  store::Wipe();
}

// Each start of the reader follows its own day's palette where nobody chose colours: the store
// holds the fixed colours for those, whichever palette the start had. A colour a user chose stays
// on both themes. A store where an earlier start kept its palette's colours as if chosen follows
// the palette again.
TEST(ReadableColours, EachStartFollowsItsOwnPalette) {
  plat::audio::fake::FakeDevice::Install();
  plat::speech5::fake::Install();
  plat::speech4::fake::Install();
  std::string key;
  // One start on a palette: the language as listed, changed by the user, then saved.
  auto start = [&](const QPalette& palette, const std::function<void(LanguageRecord&)>& change = {}) {
    const PaletteScope scope(palette);
    SpeechSettings settings(kReaderProfile);
    EXPECT_EQ(StartSpeech(settings), 1);
    LanguageRecord& r = *settings.languages[0];
    key = "Parlanto\\Language\\" + std::to_string(r.languageId);
    const LanguageRecord listed = r;
    if (change) change(r);
    settings.SaveLanguageValues(r.languageId);
    ShutdownSpeech();
    return listed;
  };
  auto stored = [&](const char* name) {
    return static_cast<std::uint32_t>(std::stoul(RegReadValue(key.c_str(), name, nullptr, nullptr, "-1")));
  };
  const std::uint32_t lightBase = plat::ui::FromQColor(Light().color(QPalette::Active, QPalette::Base));
  const std::uint32_t darkBase = plat::ui::FromQColor(Dark().color(QPalette::Active, QPalette::Base));

  store::Wipe();
  EXPECT_EQ(start(Light()).backgroundColor, lightBase);
  EXPECT_EQ(stored("Background Color"), kFixedReadingColours.background);
  EXPECT_EQ(stored("Reading Font Color"), kFixedReadingColours.reading);
  EXPECT_EQ(stored("Read Font Color"), kFixedReadingColours.read);
  EXPECT_EQ(stored("Unread Font Color"), kFixedReadingColours.unread);
  EXPECT_EQ(stored("Bookmark Font Color"), kFixedReadingColours.tagged);
  const LanguageRecord dark = start(Dark());
  EXPECT_EQ(dark.backgroundColor, darkBase);
  EXPECT_GE(ContrastRatio(ToQColor(dark.unreadColor), ToQColor(darkBase)), kReadableContrast);
  EXPECT_EQ(start(Light()).backgroundColor, lightBase);

  // A background and a text colour chosen on the dark theme stay on the light one; the word
  // colour nobody chose reads on the chosen background and is stored as the fixed one.
  start(Dark(), [](LanguageRecord& r) {
    r.backgroundColor = 0x403020;
    r.unreadColor = 0xF0F0F0;
  });
  for (const QPalette& palette : {Light(), Dark()}) {
    const LanguageRecord r = start(palette);
    EXPECT_EQ(r.backgroundColor, 0x403020u);
    EXPECT_EQ(r.unreadColor, 0xF0F0F0u);
    EXPECT_GE(ContrastRatio(ToQColor(r.readingColor), ToQColor(0x403020)), kReadableContrast);
  }
  EXPECT_EQ(stored("Reading Font Color"), kFixedReadingColours.reading);

  // An earlier start on the dark theme stored what its palette gave.
  store::Wipe();
  ReadingColours earlier;
  {
    const PaletteScope scope(Dark());
    earlier = ResolveReadingColours({}, 0xFFFFFF, true);
  }
  ASSERT_EQ(earlier.background, darkBase);
  start(Light());  // makes the language's key
  WriteColour(key, "Background Color", earlier.background);
  WriteColour(key, "Reading Font Color", earlier.reading);
  WriteColour(key, "Read Font Color", earlier.read);
  WriteColour(key, "Unread Font Color", earlier.unread);
  WriteColour(key, "Bookmark Font Color", earlier.tagged);
  EXPECT_EQ(start(Light()).backgroundColor, lightBase);
  EXPECT_EQ(stored("Background Color"), kFixedReadingColours.background);

  plat::speech5::fake::Uninstall();
  plat::speech4::fake::Uninstall();
  plat::audio::fake::FakeDevice::Uninstall();
  store::Wipe();
}
