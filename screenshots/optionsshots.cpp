// The options sheet with each of its pages, and the pages the main window runs alone.
#include <QTreeWidget>

#include "aboutdlg.h"
#include "effectdlg.h"
#include "langdlg.h"
#include "lumetdlg.h"
#include "optionsfeatures.h"
#include "readersettings.h"
#include "settings.h"
#include "shots.h"

void RenderOptionsSheet() {
  CSettings& settings = ReaderSettings();
  COptionsSheet options(settings, nullptr);
  plat::ui::TreePropertySheet& sheet = options.Sheet();
  sheet.BuildTree();
  sheet.FitToScreen();  // as its exec() does
  const char* names[] = {"voice_settings", "output_settings", "actions", "path_settings",
                         "effect_settings", "fonts_settings", "language", "about"};
  for (int i = 0; i < sheet.PageCount(); ++i) {
    sheet.SetActivePage(i);
    shots::Save(&sheet, QStringLiteral("options_%1").arg(names[i]));
  }
  // A page may be built only when it is first shown and may ask for more room than the others:
  // each page after each other one, on a sheet sized at its start as exec() sizes it.
  for (int first = 0; first < sheet.PageCount(); ++first) {
    COptionsSheet fresh(settings, nullptr);
    plat::ui::TreePropertySheet& visited = fresh.Sheet();
    visited.BuildTree();
    visited.FitToScreen();
    for (int next = 0; next < visited.PageCount(); ++next) {
      if (next == first) continue;
      visited.SetActivePage(first);
      visited.SetActivePage(next);
      shots::Check(&visited, QStringLiteral("options_%1 after %2").arg(names[next], names[first]));
    }
    visited.hide();
  }
  // A group's node instead of a page.
  sheet.Tree()->setCurrentItem(sheet.Tree()->topLevelItem(2));
  shots::Save(&sheet, "options_group_node");
  sheet.hide();
}

void RenderOptionsAlone() {
  CSettings& settings = ReaderSettings();
  CEffectDlg effects(settings);
  effects.EnsureCreated();
  shots::Save(&effects, "effect_settings_alone");
  CLumetDlg fonts(settings);
  fonts.EnsureCreated();
  shots::Save(&fonts, "fonts_settings_alone");
  CLangDlg language(settings);
  language.SetStandAlone(true);
  language.EnsureCreated();
  shots::Save(&language, "language_alone");
  CAboutDlg about;
  about.EnsureCreated();
  shots::Save(&about, "about_parlanto");
}
