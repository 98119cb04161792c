// The dubbing scheme with the real engines: a preview spoken by espeak-ng, dubbed by SoundTouch
// and played through SDL's dummy output, and a dubbed build.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>

#include <filesystem>
#include <string>

#include "buildaudiodialog.h"
#include "dialogservice.h"
#include "dubbingschemedialog.h"
#include "errortext.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "settings.h"
#include "soundfixtures.h"
#include "speechengine.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Answers the save-file dialog with a preset path instead of showing one.
class SaveAnswer : public plat::ui::DialogService {
 public:
  QString answer;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
};

class SchemeSmoke : public ::testing::Test {
 protected:
  // Real speech is started, and the first newer-kind voice with language id 1033 is taken; without
  // one, every test here fails at this step.
  void SetUp() override {
    ASSERT_EQ(StartSpeech(settings_), 1);
    for (int i = 0; i < settings_.voiceCount && voice_ < 0; ++i)
      if (settings_.Voice(i)->kind == kSpeakNewer && settings_.Voice(i)->languageId == 1033) voice_ = i;
    ASSERT_GE(voice_, 0) << "espeak-ng has no English voice";
    dir_ = testenv::MakeTempDir("schemesmoke");
    temp_ = testenv::MakeTempDir("schemesmoketemp");
    // The test checks that this temporary folder is empty afterwards, which shows that no
    // intermediate file is left behind.
    settings_.temporaryPath = temp_ + "/";
    settings_.schemePath = dir_ + "/Default.sch";
    // The scheme uses Volume 100, Playback 1, Tempo 50 and Pitch 2, with Rate and Scale at 0.
    settings_.dubbingScheme = {voice_, 0, 100, 1, 50, 2, 0};
    // Save dialogs go to the stub until TearDown resets them to nullptr.
    plat::ui::SetDialogs(&save_);
  }
  void TearDown() override {
    plat::ui::SetDialogs(nullptr);
    ShutdownSpeech();
  }

  CSettings settings_;
  SaveAnswer save_;
  std::string dir_, temp_;
  int voice_ = -1;
};

TEST_F(SchemeSmoke, PreviewIsSpokenDubbedAndPlayed) {
  CDubbingSchemeDialog dialog(settings_);
  dialog.previewText = QStringLiteral("This is how the dubbed text will sound.");
  dialog.documentPath = QString::fromStdString(dir_ + "/Story.txt");
  dialog.OnInitDialog();
  plat::ui::ScriptedMessageBoxes boxes;
  dialog.OnPreview();
  QStringList seen;
  // The preview runs asynchronously. Each distinct status text is recorded, and waiting stops at
  // "Done!" or any "Error…" text, for at most 120000 ms.
  ASSERT_TRUE(testenv::SpinUntil(
      [&] {
        if (seen.isEmpty() || seen.back() != dialog.StatusText()) seen << dialog.StatusText();
        return dialog.StatusText() == QStringLiteral("Done!") || dialog.StatusText().startsWith(QStringLiteral("Error"));
      },
      120000))
      << seen.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(dialog.StatusText(), QStringLiteral("Done!")) << seen.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("Playing..."))) << seen.join(QStringLiteral(" | ")).toStdString();
  // A successful preview shows no message box.
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_TRUE(fs::is_empty(temp_));
}

// A single step with the scheme's playback on: tempo +50 leaves two thirds of the length.
TEST_F(SchemeSmoke, ADubbedBuildFollowsTheTempo) {
  settings_.TagsEnabled = 0;
  CReaderRichEdit copy;
  copy.SetTextQuiet(QStringLiteral(
      "The reader builds this text into one wave file, spoken by a real voice and then dubbed to a faster tempo."));
  double seconds[2] = {0, 0};
  // The same text is built twice, with Playback 0 and then 1; only the second build is expected to
  // apply the scheme's tempo.
  for (int playback = 0; playback < 2; ++playback) {
    SCOPED_TRACE(playback);
    settings_.dubbingScheme.Playback = playback;
    save_.answer = QString::fromStdString(dir_ + "/Story" + std::to_string(playback) + ".wav");
    CBuildAudioDialog build(settings_, &copy);
    build.SetStagePacing(1);
    build.voiceIndex = voice_;
    build.dubbingEnabled = 1;
    build.documentPath = QString::fromStdString(dir_ + "/Story.txt");
    build.dubbing = SchemeDubbingHook(settings_, build.documentPath);
    build.OnInitDialog();
    build.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatWave);
    build.QualityCombo()->setCurrentIndex(3);  // 22050 Hz
    int code = -1;
    // The dialog's finished signal records its result, and -1 means not yet finished.
    QObject::connect(&build, &QDialog::finished, [&code](int r) { code = r; });
    plat::ui::ScriptedMessageBoxes boxes;
    build.OnOK();
    ASSERT_TRUE(testenv::SpinUntil([&] { return code != -1; }, 120000)) << build.StatusText().toStdString();
    ASSERT_EQ(code, QDialog::Accepted) << LastErrorText();
    fixtures::Sound out;
    ASSERT_TRUE(fixtures::ReadSound(build.outputPath, out));
    EXPECT_EQ(out.info.samplerate, 22050);
    seconds[playback] = static_cast<double>(out.info.frames) / 22050;
    EXPECT_TRUE(fs::is_empty(temp_));
  }
  EXPECT_GT(seconds[0], 3.0);
  // Tempo +50 plays 1.5 times as fast, so a 4.5-second build with playback off should be about 3.0
  // seconds with it on, within 0.05 of the ratio 2/3.
  EXPECT_NEAR(seconds[1] / seconds[0], 2.0 / 3.0, 0.05);
}

}  // namespace
