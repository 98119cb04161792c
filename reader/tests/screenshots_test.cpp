// Renders the main window into build/screenshots/ when SCREENSHOTS is set.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenuBar>

#include "editorcontrol.h"
#include "maindialog.h"
#include "readerglue.h"
#include "settings.h"
#include "screenshot.h"
#include "statuspanes.h"

TEST(Screenshots, MainWindow) {
  if (!testenv::ScreenshotsWanted()) GTEST_SKIP() << "SCREENSHOTS is not set";
  ReaderSettings().windowState = 0;
  ReaderSettings().frameRectangle = "0,0,820,520";
  CMainDialog dialog;
  dialog.OnInitDialog();
  dialog.Editor()->setPlainText(
      "It was a bright cold day in April, and the clocks were striking thirteen.\n\n"
      "Select a stretch of text and press F6 to hear just that part, or F5 to hear it all.");
  dialog.LanguageCombo()->addItem("English (United States)");
  dialog.VoiceCombo()->addItem("English (America) - espeak-ng");
  EXPECT_TRUE(testenv::Screenshot(&dialog, "main-window"));
  dialog.Exit();
}
