/*
 * Tests CWarningDialog's answers and what each answer hands to the store callback, the translation
 * of its texts through a language file, the see-through area of its picture, and the CSettings
 * constructor that saves to the settings store. Modal runs are driven by a zero-delay QTimer,
 * which fires inside exec()'s event loop and clicks a button, sends a key or closes the dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "languagetable.h"
#include "regsettings.h"
#include "settings.h"
#include "testenv.h"
#include "transparentpicture.h"
#include "warningdialog.h"

TEST(WarningDialog, YesStoresTheCheckBoxAndNoStoresNothing) {
  enum Answer { Yes, No, Escape, Close };
  struct Case {
    Answer answer;
    bool untick;
    int result;
    std::optional<int> stored;
  };
  // Only Yes stores anything: 0 when the box is left checked and 1 when it was unticked. Every
  // other way out leaves stored empty.
  const Case cases[] = {
      {Yes, false, QDialog::Accepted, 0},  // the box starts checked: do not show again
      {Yes, true, QDialog::Accepted, 1},
      {No, false, QDialog::Rejected, std::nullopt},
      {No, true, QDialog::Rejected, std::nullopt},
      {Escape, false, QDialog::Rejected, std::nullopt},
      {Close, true, QDialog::Rejected, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << k.answer << " untick " << k.untick);
    std::optional<int> stored;
    // The callback writes into the loop's stored by reference, so stored stays nullopt unless
    // accept() runs.
    CWarningDialog dialog(nullptr, [&](int v) { stored = v; });
    dialog.SetMessageText("Reading will start now.");
    // The timer fires only once exec() is running, and by then exec() has called OnInitDialog, so
    // the box is already checked.
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_TRUE(dialog.Checked());
      if (k.untick) dialog.CheckBox()->click();
      switch (k.answer) {
        case Yes: dialog.YesButton()->click(); break;
        case No: dialog.NoButton()->click(); break;
        case Escape: {
          // QDialog reacts to Escape by rejecting, so this case expects Rejected.
          QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QCoreApplication::sendEvent(&dialog, &esc);
          break;
        }
        // Closing a modal QDialog rejects it.
        case Close: dialog.close(); break;
      }
    });
    EXPECT_EQ(dialog.exec(), k.result);
    EXPECT_EQ(stored, k.stored);
  }
}

TEST(WarningDialog, TextsAreTranslatedTheMessageIncluded) {
  const std::string dir = testenv::MakeTempDir("lang");
  // Each line pairs an English text with its translation between bars. The message itself is
  // included so the test can check it gets translated.
  testenv::WriteFile(dir + "/Language/1031.lng",
                     "|Warning||Warnung|\n|&Yes||&Ja|\n|&No||&Nein|\n"
                     "|Reading will start now.||Das Lesen beginnt.|\n");
  ASSERT_EQ(LoadLanguageFileFrom(dir, "1031"), 1);
  CWarningDialog dialog(nullptr, {});
  dialog.SetMessageText("Reading will start now.");
  // Calling OnInitDialog directly translates the texts without a modal run.
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.windowTitle(), "Warnung");
  EXPECT_EQ(dialog.YesButton()->text(), "&Ja");
  EXPECT_EQ(dialog.NoButton()->text(), "&Nein");
  bool found = false;
  // The message label has no accessor, so it is found among the dialog's labels by its translated
  // text.
  for (QLabel* l : dialog.findChildren<QLabel*>()) found = found || l->text() == "Das Lesen beginnt.";
  EXPECT_TRUE(found);
  EXPECT_TRUE(dialog.YesButton()->isDefault());
  // Unloading afterwards lets later tests see the English texts again.
  UnloadLanguageFile();
}

TEST(WarningDialog, PictureIsSeeThroughAroundTheSign) {
  const QImage bitmap = CWarningDialog::WarningBitmap(32);
  // Composing a 32-pixel bitmap should turn its magenta into alpha 0. Both counts being non-zero
  // shows there is a see-through border and a drawn sign.
  const QImage drawn = CTransparentPicture::Compose(bitmap, QSize(32, 32));
  int clear = 0, solid = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) (qAlpha(drawn.pixel(x, y)) == 0 ? clear : solid)++;
  EXPECT_GT(clear, 0);
  EXPECT_GT(solid, 0);
}

// Yes with the box left checked stores 0. The test checks it in three places: the settings object,
// the raw stored value, and a freshly loaded CSettings.
TEST(WarningDialog, YesSavesTheSettingInTheActionGroup) {
  CSettings settings;
  settings.showWarning = 1;
  CWarningDialog dialog(nullptr, settings);
  dialog.SetMessageText("Go on?");
  QTimer::singleShot(0, &dialog, [&] { dialog.YesButton()->click(); });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(settings.showWarning, 0);
  EXPECT_EQ(RegReadValue("Parlanto\\Action", "Show Warning"), "0");
  CSettings reloaded;
  reloaded.Load(CSettings::kActions);
  EXPECT_EQ(reloaded.showWarning, 0);
}
