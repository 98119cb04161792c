#pragma once
// Plugs the options into the main window: "&Options" (the sheet of eight pages), "&Effect
// settings", "&Fonts settings", "Language" and "&About", and what the window takes over from
// the settings once the sheet has closed.
#include "aboutdlg.h"
#include "actionsdlg.h"
#include "effectdlg.h"
#include "langdlg.h"
#include "lumetdlg.h"
#include "outputdlg.h"
#include "pathdlg.h"
#include "treesheet.h"
#include "voicesettingdlg.h"

class CommandWindow;
class CSettings;
class OptionsHost;

// The sheet of "&Options" with its eight pages, in the order of its tree, the voice settings
// page active first.
// The sheet's OK saves every changed page: a store that takes none of them is said once.
class COptionsTreeSheet : public plat::ui::TreePropertySheet {
 public:
  using TreePropertySheet::TreePropertySheet;
  void accept() override;
};

class COptionsSheet {
 public:
  COptionsSheet(CSettings& settings, QWidget* parent);

  plat::ui::TreePropertySheet& Sheet() { return sheet; }

  // The pages come before the sheet, which hands them back when it goes.
  CVoiceSettingDlg voicePage;
  COutputDlg outputPage;
  CActionsDlg actionsPage;
  CPathDlg pathPage;
  CEffectDlg effectPage;
  CLumetDlg fontsPage;
  CLangDlg languagePage;
  CAboutDlg aboutPage;
  COptionsTreeSheet sheet;
};

class COptionsFeatures {
 public:
  // Gives the window its option commands. window and host are the same main window.
  COptionsFeatures(CommandWindow& window, OptionsHost& host, CSettings& settings);

  void OnOptions();
  void OnFontsSettings();
  void OnEffectSettings();
  void OnLanguage();
  void OnAbout();

 private:
  int RunPage(plat::ui::PropertyPage& page);
  // The voice index of the default voice of the language the window's language box shows.
  int ShownLanguageVoice() const;
  void TakeOverSettings(int previousDefaultLanguage, int previousVoice);

  CommandWindow& m_window;
  OptionsHost& m_host;
  CSettings& m_settings;
};
