// The reader's window on a light and on a dark desktop: the editor and the reading view read,
// and the toolbar's pictures stay visible, fainter when disabled, marked when a toggle is on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <QToolBar>
#include <memory>

#include "colorref.h"
#include "commands.h"
#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "maindialog.h"
#include "optionstest.h"
#include "readablecolours.h"
#include "readericons.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "settings.h"
#include "speechengine.h"
#include "testpalettes.h"

namespace {

using testpalettes::PaletteScope;

const struct {
  const char* name;
  QPalette (*palette)();
} kPalettes[] = {{"light", testpalettes::Light}, {"dark", testpalettes::Dark}};

// The reader as its start builds it, on the palette in force.
class Reader {
 public:
  Reader() {
    optionstest::WipeStore();
    plat::audio::fake::FakeDevice::Install();
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    CSettings& settings = ReaderSettings();
    settings.Load(CSettings::kAllGroups);
    StartSpeech(settings);
    settings.defaultLanguage = 1033;
    settings.showVoiceSettings = 0;
    settings.frameRectangle = "0,0,700,500";
    m_dialog = std::make_unique<CMainDialog>();
    m_features = std::make_unique<CFeatureWiring>(*m_dialog, settings);
    m_dialog->OnInitDialog();
  }
  ~Reader() {
    m_dialog->Exit();
    m_features.reset();
    m_dialog.reset();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    plat::audio::fake::FakeDevice::Uninstall();
    optionstest::WipeStore();
  }
  CMainDialog& Window() { return *m_dialog; }

 private:
  std::unique_ptr<CMainDialog> m_dialog;
  std::unique_ptr<CFeatureWiring> m_features;
};

// The colour a text box draws its text in: the text's own colour where it has one.
QColor TextColour(const QTextEdit& box) {
  const QTextCharFormat f = box.currentCharFormat();
  return f.foreground().style() != Qt::NoBrush ? f.foreground().color() : box.palette().color(QPalette::Text);
}

// The strongest contrast of any clearly drawn pixel of the picture against the background.
double StrongestContrast(const QIcon& icon, QIcon::Mode mode, QIcon::State state, const QColor& background) {
  const QImage image = icon.pixmap(QSize(16, 16), 1.0, mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
  double best = 1.0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alphaF() < 0.5) continue;
      // What the eye sees: the pixel over the background.
      const double a = c.alphaF();
      const QColor seen = QColor::fromRgbF(c.redF() * a + background.redF() * (1 - a),
                                           c.greenF() * a + background.greenF() * (1 - a),
                                           c.blueF() * a + background.blueF() * (1 - a));
      best = std::max(best, ContrastRatio(seen, background));
    }
  return best;
}

}  // namespace

// The editor's text and the reading view's colours, as the widgets draw them, read on a light
// and on a dark desktop.
TEST(Themes, EditorAndReadingViewReadOnLightAndDark) {
  for (const auto& p : kPalettes) {
    SCOPED_TRACE(p.name);
    const PaletteScope scope(p.palette());
    Reader reader;
    CEditorControl* editor = reader.Window().Editor();
    editor->setPlainText(QStringLiteral("Call me Ishmael."));
    EXPECT_GE(ContrastRatio(TextColour(*editor), editor->palette().color(QPalette::Base)), kReadableContrast);

    CReaderRichEdit* copy = reader.Window().ReadingCopy();
    const QColor background = copy->palette().color(QPalette::Base);
    EXPECT_GE(ContrastRatio(copy->palette().color(QPalette::Text), background), kReadableContrast);
    const LanguageRecord* record = ReaderSettings().Language(FindVoice("1033", kFindLanguage));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(plat::ui::FromQColor(background), record->backgroundColor);
    for (std::uint32_t colour : {record->readingColor, record->readColor, record->unreadColor, record->bookmarkColor})
      EXPECT_GE(ContrastRatio(plat::ui::ToQColor(colour), background), kReadableContrast) << std::hex << colour;
  }
}

// Every toolbar picture stands out from the toolbar on both palettes; its disabled form is
// fainter, and a toggle that is on looks different from one that is off.
TEST(Themes, ToolbarPicturesShowOnLightAndDark) {
  for (const auto& p : kPalettes) {
    const QPalette palette = p.palette();
    const QColor background = palette.color(QPalette::Active, QPalette::Window);
    for (int id : ToolbarLayout()) {
      if (id == 0) continue;
      SCOPED_TRACE(std::string(p.name) + " command " + std::to_string(id));
      const QIcon icon = CommandIcon(id, palette);
      ASSERT_FALSE(icon.isNull());
      const double enabled = StrongestContrast(icon, QIcon::Normal, QIcon::Off, background);
      const double disabled = StrongestContrast(icon, QIcon::Disabled, QIcon::Off, background);
      EXPECT_GE(enabled, 3.0);
      EXPECT_LT(disabled, enabled * 0.75);
      if (const CommandInfo* command = FindCommand(id); command && command->checkable) {
        const QImage off = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal, QIcon::Off).toImage();
        const QImage on = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal, QIcon::On).toImage();
        EXPECT_NE(off, on);
      }
    }
  }
}
