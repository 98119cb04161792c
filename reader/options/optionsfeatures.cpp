#include "optionsfeatures.h"

#include <QComboBox>
#include <QTextCursor>
#include <cstdlib>

#include "commands.h"
#include "commandwindow.h"
#include "errortext.h"
#include "languagetable.h"
#include "optionshost.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "regsettings.h"
#include "settings.h"
#include "storewarning.h"

void COptionsTreeSheet::accept() {
  const SettingsNotSavedOnce once;
  TreePropertySheet::accept();
}

COptionsSheet::COptionsSheet(CSettings& settings, QWidget* parent)
    : voicePage(settings),
      outputPage(settings),
      actionsPage(settings),
      pathPage(settings),
      effectPage(settings),
      fontsPage(settings),
      languagePage(settings),
      sheet(Translate(QStringLiteral("Options")), parent) {
  voicePage.SetStandAlone(false);
  fontsPage.SetStandAlone(false);
  effectPage.SetStandAlone(false);
  languagePage.SetStandAlone(false);
  aboutPage.SetStandAlone(false);
  sheet.SetCaptionTranslator([](const QString& caption) { return Translate(caption); });
  for (plat::ui::PropertyPage* page : std::initializer_list<plat::ui::PropertyPage*>{
           &voicePage, &outputPage, &actionsPage, &pathPage, &effectPage, &fontsPage, &languagePage, &aboutPage})
    sheet.AddPage(page);
  sheet.SetEmptyPageText(Translate(QStringLiteral("Please select a child item of '%s'.")));
  sheet.SetActivePage(&voicePage);
}

COptionsFeatures::COptionsFeatures(CommandWindow& window, OptionsHost& host, CSettings& settings)
    : m_window(window), m_host(host), m_settings(settings) {
  window.SetCommandHandler(ID_OPTIONS, [this] { OnOptions(); });
  window.SetCommandHandler(ID_FONTS_SETTINGS, [this] { OnFontsSettings(); });
  window.SetCommandHandler(ID_EFFECT_SETTINGS, [this] { OnEffectSettings(); });
  window.SetCommandHandler(ID_LANGUAGE, [this] { OnLanguage(); });
  window.SetCommandHandler(ID_ABOUT, [this] { OnAbout(); });
}

int COptionsFeatures::RunPage(plat::ui::PropertyPage& page) {
  const auto quiet = m_window.HoldModal();
  return page.RunModal();
}

int COptionsFeatures::ShownLanguageVoice() const {
  const int languageId = m_host.LanguageCombo() ? m_host.LanguageCombo()->currentData().toInt() : 0;
  const LanguageRecord* record = m_settings.Language(FindVoice(std::to_string(languageId), kFindLanguage));
  return record ? FindVoice(record->voiceName, kFindVoiceName) : -1;
}

void COptionsFeatures::OnOptions() {
  const int defaultLanguage =
      std::atoi(RegReadValue("General\\Voice Settings", "Default Language", nullptr, nullptr, "1033").c_str());
  const int voice = ShownLanguageVoice();
  {
    COptionsSheet options(m_settings, m_window.Window());
    // OK and Cancel lead on alike: what the pages saved is read back either way.
    m_window.RunModal(options.Sheet());
  }
  if (m_window.Finished()) return;
  TakeOverSettings(defaultLanguage, voice);
}

void COptionsFeatures::TakeOverSettings(int previousDefaultLanguage, int previousVoice) {
  if (!m_settings.Load(CSettings::kAllGroups)) {
    ShowError(nullptr, nullptr);
    return;
  }
  QComboBox* languageBox = m_host.LanguageCombo();
  CReaderRichEdit* copy = m_host.ReadingCopy();
  // The reading copy keeps the selection the user made in it.
  const QTextCursor selection = copy->textCursor();
  m_host.ApplyStoredFonts();
  if (IsReading) copy->SetSelQuiet(selection.anchor(), selection.position());
  // A new default reading language is taken where the window still shows the old one.
  if (languageBox && m_settings.defaultLanguage != previousDefaultLanguage &&
      languageBox->currentData().toInt() == previousDefaultLanguage) {
    const int row = languageBox->findData(m_settings.defaultLanguage);
    if (row >= 0) {
      languageBox->setCurrentIndex(row);
      m_host.TakeLanguageChoice();
      if (IsReading) copy->ScrollToMiddle(m_host.ReadingWordEnd());
    }
  }
  // So is a new voice of the language shown, where the voice box still has the old one.
  QComboBox* voiceBox = m_host.VoiceCombo();
  if (voiceBox && ShownLanguageVoice() != previousVoice && voiceBox->currentData().toInt() == previousVoice)
    m_host.TakeLanguageChoice();
  m_window.UpdateCommandStates();
}

void COptionsFeatures::OnFontsSettings() {
  CLumetDlg fonts(m_settings, m_window.Window());
  if (m_host.LanguageCombo()) fonts.SetLanguageName(m_host.LanguageCombo()->currentText());
  CReaderRichEdit* copy = m_host.ReadingCopy();
  copy->NoteActivity(false);
  // What was kept is shown, also when the dialog ends with Cancel after a save.
  if (RunPage(fonts) == QDialog::Accepted || fonts.SavedAny()) m_host.ApplyStoredFonts();
  // Re-armed after Cancel too: the cursor must not stay shown for the rest of the reading.
  copy->NoteActivity(true);
}

void COptionsFeatures::OnEffectSettings() {
  CEffectDlg effects(m_settings, m_window.Window());
  RunPage(effects);
}

void COptionsFeatures::OnLanguage() {
  CLangDlg language(m_settings, m_window.Window());
  language.SetStandAlone(true);
  RunPage(language);
}

void COptionsFeatures::OnAbout() {
  CAboutDlg about(m_window.Window());
  RunPage(about);
}
