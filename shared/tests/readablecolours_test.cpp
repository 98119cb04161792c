// Reading colours on light and dark desktops: what nobody chose follows the palette and stays
// readable; what a user chose is kept with the background it was chosen against.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "colorref.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "readablecolours.h"
#include "regsettings.h"
#include "speechengine.h"
#include "teststore.h"

namespace {

using plat::ui::ToQColor;

// Fusion's own light palette, and the dark grey scheme desktops offer (text near black was
// unreadable on it).
QPalette Light() {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}
QPalette Dark() {
  QPalette p = Light();
  const QColor window(0x3D, 0x3D, 0x3D), base(0x2A, 0x2A, 0x2A), text(0xE0, 0xE0, 0xE0);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Button, window);
    p.setColor(group, QPalette::ButtonText, text);
  }
  return p;
}

class PaletteScope {
 public:
  explicit PaletteScope(const QPalette& p) : m_old(QApplication::palette()) { QApplication::setPalette(p); }
  ~PaletteScope() { QApplication::setPalette(m_old); }

 private:
  QPalette m_old;
};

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
