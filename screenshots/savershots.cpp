// The screen saver: its reading window full screen and as a preview, its settings dialog and its
// fonts dialog.
#include <QDir>
#include <QWidget>

#include "murmoraapp.h"
#include "murmorasettings.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "registry.h"
#include "regsettings.h"
#include "saverfontsdlg.h"
#include "saversettingsdlg.h"
#include "saverwnd.h"
#include "settings.h"
#include "shots.h"
#include "speechengine.h"
#include "utilities.h"

namespace {

// The saver's own tables stand in for the reader's while its pictures are made.
void WithSaverSettings(const std::function<void(murmora::CSettings&)>& render) {
  ShutdownSpeech();
  {
    murmora::CSettings settings;
    settings.Init();
    settings.Load();
    StartSpeech(settings);
    FixLanguageVoiceSettings(settings);
    render(settings);
    ShutdownSpeech();
  }
  StartSpeech(ReaderSettings());
}

// A window showing the sample text with its first words read, as the typing effect leaves it when
// the unread colour is not the background's.
void ShowReading(CSaverWnd& window) {
  window.ReadingCtrl()->SetTextQuiet(QString::fromUtf8(shots::kSample));
  for (const auto& [start, end] : {std::pair{0, 3}, {4, 7}, {8, 12}, {13, 17}, {18, 25}, {26, 29}})
    window.ColourWord(start, end);
}

}  // namespace

void RenderSaverWindow() {
  WithSaverSettings([](murmora::CSettings& settings) {
    // Grey unread text, so that the picture shows all three colours.
    const std::uint32_t grey = 0x808080;
    RegWriteValue("Murmora\\Language\\1033", "Unread Font Color", &grey, REG_DWORD, sizeof grey);
    ShutdownSpeech();
    StartSpeech(settings);
    settings.TypingEffect = 0;
    {
      CSaverWnd window(settings);
      window.Create(CSaverWnd::Kind::FullScreen);
      ShowReading(window);
      shots::Save(&window, "murmora_window");
    }
    QWidget holder;
    holder.resize(200, 150);
    auto* preview = new CSaverWnd(settings);
    preview->Create(CSaverWnd::Kind::Preview, &holder);
    ShowReading(*preview);
    shots::Save(&holder, "murmora_preview");
  });
}

void RenderSaverDialogs() {
  WithSaverSettings([](murmora::CSettings& settings) {
    const QDir samples(shots::SampleFolder());
    const QStringList names = samples.entryList(QDir::Files, QDir::Name);
    const std::uint32_t count = static_cast<std::uint32_t>(names.size());
    RegWriteValue(murmora::kFileListKey, "Count", &count, REG_DWORD, sizeof count);
    for (int i = 0; i < names.size(); ++i)
      RegWriteValue(murmora::kFileListKey, ("File" + std::to_string(i + 1)).c_str(),
                    samples.filePath(names[i]).toStdString().c_str(), REG_SZ);
    CSaverSettingsDlg dialog(settings);
    shots::Save(&dialog, "saver_settings_dialog");

    CSaverFontsDlg fonts(settings);
    fonts.m_languageName = QString::fromStdString(GetLanguageName(settings.ReadingLanguageId));
    fonts.OnInitDialog();
    shots::Save(&fonts, "saver_fonts_dialog");
  });
}
