// Dialogs of the shared body: message boxes and the output settings.
#include "messagebox.h"
#include "outputdlg.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "settings.h"
#include "shots.h"
#include "treesheet.h"

void RenderMessageBox() {
  // The box runs its own modal loop, so SaveModal's timer saves it and then closes it as if
  // cancelled.
  shots::SaveModal("message_box", [] {
    plat::ui::MessageBox(nullptr, "The text in Untitled has been changed.\n\nDo you want to save the file?",
                         "Parlanto", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  });
}

void RenderOutputSettings() {
  CSettings& settings = ReaderSettings();
  COutputDlg page(settings);
  plat::ui::TreePropertySheet sheet("Options");
  sheet.AddPage(&page);
  sheet.BuildTree();
  sheet.resize(640, 440);
  // Shows a selection in the preview box of the page, from 4 to 7.
  page.PreviewBox()->SetSelQuiet(4, 7);
  shots::Save(&sheet, "output_settings_page");

  // language and format are locals given by address; they stay alive as long as small, which is
  // declared after them in the same scope.
  int language = settings.defaultLanguage, format = 39;
  COutputDlg small(OutputDlgSettings{&settings, &language, &format, [] { return true; }, nullptr});
  small.EnsureCreated();
  shots::Save(&small, "output_settings_dialog");
}
