// The find and replace dialogs and the title bar of full-screen reading.
#include <QTextEdit>

#include "findreplacedialog.h"
#include "fullscreentitlebar.h"
#include "shots.h"

void RenderFindReplaceDialogs() {
  CFindReplaceDialog find(true, "clocks", {}, FR_DOWN, nullptr);
  shots::Save(&find, "find_dialog");
  CFindReplaceDialog replace(false, "colour", "color", FR_DOWN | FR_WHOLEWORD, nullptr);
  shots::Save(&replace, "replace_dialog");
}

void RenderFullScreenTitleBar() {
  // Slid in at the top of a strip of reading copy.
  QTextEdit host;
  host.setPlainText(shots::kSample);
  host.resize(560, 90);
  CFullScreenTitleBar bar(&host, {});
  bar.SetText("Nineteen Eighty-Four - Parlanto");
  bar.Show(true, false);
  bar.SetTop(0);
  shots::Save(&host, "full_screen_title_bar");
}
