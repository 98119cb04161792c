// Real builds: espeak-ng speaks the steps, and the MP3 comes from the real engine program; the
// dubbing scheme's preview and a dubbed build.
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
#include "mp3compressdialog.h"
#include "readerrichedit.h"
#include "settings.h"
#include "soundfixtures.h"
#include "speechengine.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the platform's dialogs so that every save dialog returns the path in answer
// without showing a window.
class SaveAnswer : public plat::ui::DialogService {
 public:
  QString answer;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                       const QString&, const NameCheck&) override { return answer; }
};

// Sixteen words with a pause: spoken, they last a few seconds, never less than a word a second
// would take at the fastest nor more than a slow reader would.
const char kText[] =
    "The reader builds this text into a file. <pause value=\"700\"/>It is spoken by a real voice, "
    "then linked.";
// Lower bound for kText's sixteen words at 0.15 s each: 16 × 0.15 = 2.4 s.
constexpr double kShortest = 16 * 0.15;
// Upper bound: 16 words at 0.8 s each plus the 0.7 s pause gives 12.8 + 0.7 = 13.5 s.
constexpr double kLongest = 16 * 0.8 + 0.7;

class BuildSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StartSpeech(settings_), 1);
    // Takes the first English espeak-ng voice; the voice_ < 0 condition ends the scan once one is
    // found.
    for (int i = 0; i < settings_.voiceCount && voice_ < 0; ++i)
      if (settings_.Voice(i)->kind == kSpeakNewer && settings_.Voice(i)->languageId == 1033) voice_ = i;
    ASSERT_GE(voice_, 0) << "espeak-ng has no English voice";
    dir_ = testenv::MakeTempDir("smoke");
    temp_ = testenv::MakeTempDir("smoketemp");
    // temporaryPath carries a trailing slash, and the tests later expect temp_ to be empty again
    // after each build.
    settings_.temporaryPath = temp_ + "/";
    settings_.TagsEnabled = 1;
    // Installed here and removed in TearDown, so a later test never reaches this fixture's save_
    // after it is destroyed.
    plat::ui::SetDialogs(&save_);
  }
  void TearDown() override {
    plat::ui::SetDialogs(nullptr);
    ShutdownSpeech();
  }

  // Builds kText at the quality's row into outputName; the dialog's code.
  int Build(int format, int qualityRow, const std::string& outputName, CBuildAudioDialog** kept = nullptr) {
    // The answer must be set before OnOK, since the dialog asks for the output name while
    // building.
    save_.answer = QString::fromStdString(dir_ + "/" + outputName);
    copy_.SetTextQuiet(QString::fromUtf8(kText));
    dialog_ = std::make_unique<CBuildAudioDialog>(settings_, &copy_);
    dialog_->SetStagePacing(1);
    dialog_->voiceIndex = voice_;
    dialog_->documentPath = QString::fromStdString(dir_ + "/Story.tmf");
    dialog_->OnInitDialog();
    dialog_->FormatCombo()->setCurrentIndex(format);
    dialog_->QualityCombo()->setCurrentIndex(qualityRow);
    // Stays -1 until the finished signal delivers the dialog's result.
    int code = -1;
    QObject::connect(dialog_.get(), &QDialog::finished, [&code](int r) { code = r; });
    // Scripted boxes stop any message box from waiting for a click during the build.
    plat::ui::ScriptedMessageBoxes boxes;
    dialog_->OnOK();
    // Waits up to 45 s; on timeout code stays -1, and the caller's comparison with Accepted fails.
    testenv::SpinUntil([&] { return code != -1; }, 45000);
    // The pointer remains owned by dialog_ and is valid only until the next Build or the fixture's
    // destruction.
    if (kept) *kept = dialog_.get();
    return code;
  }

  CSettings settings_;
  CReaderRichEdit copy_;
  SaveAnswer save_;
  std::unique_ptr<CBuildAudioDialog> dialog_;
  std::string dir_, temp_;
  int voice_ = -1;
};

}  // namespace

TEST_F(BuildSmoke, WaveAtTwoQualities) {
  struct Case {
    int row, rate, channels, subformat;
  } cases[] = {{0, 8000, 1, SF_FORMAT_PCM_U8}, {5, 44100, 2, SF_FORMAT_PCM_16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string name = "Story" + std::to_string(c.rate) + ".wav";
    ASSERT_EQ(Build(CBuildAudioDialog::kFormatWave, c.row, name), QDialog::Accepted) << LastErrorText();
    fixtures::Sound out;
    ASSERT_TRUE(fixtures::ReadSound(dir_ + "/" + name, out));
    EXPECT_EQ(out.info.samplerate, c.rate);
    EXPECT_EQ(out.info.channels, c.channels);
    EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, c.subformat);
    // The duration is frames divided by rate; for example, 88200 frames at 44100 Hz is 2.0 s,
    // which would fail the 2.4 s lower bound.
    const double seconds = static_cast<double>(out.info.frames) / c.rate;
    EXPECT_GT(seconds, kShortest);
    EXPECT_LT(seconds, kLongest);
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

TEST_F(BuildSmoke, Mp3ThroughTheEngine) {
  CBuildAudioDialog* d = nullptr;
  ASSERT_EQ(Build(CBuildAudioDialog::kFormatMp3, 3 /* 22050 Hz */, "Story.mp3", &d), QDialog::Accepted)
      << LastErrorText();
  // Accepted alone does not prove the wave was built; result tells that, and the wave named
  // waveName must already exist for the engine to compress.
  ASSERT_EQ(d->result, CBuildAudioDialog::kResultBuilt);
  fixtures::Sound wave;
  ASSERT_TRUE(fixtures::ReadSound(d->waveName, wave));

  // Runs the engine program found in the build's binary folder on the wave the build left behind.
  CMp3CompressDialog compress(PARLANTO_BIN_DIR "/");
  compress.SetPacing(20);
  compress.WaveFileName = d->waveName;
  compress.MP3FileName = d->mp3Name;
  compress.OutputFileName = d->outputPath;
  int code = -1;
  QObject::connect(&compress, &QDialog::finished, [&code](int r) { code = r; });
  // Starting the dialog starts the compression; its finished signal reports the outcome.
  compress.OnInitDialog();
  ASSERT_TRUE(testenv::SpinUntil([&] { return code != -1; }, 45000));
  ASSERT_EQ(code, QDialog::Accepted) << LastErrorText();

  fixtures::Sound decoded;
  ASSERT_TRUE(fixtures::ReadSound(d->outputPath, decoded));
  EXPECT_EQ(decoded.info.samplerate, 22050);
  EXPECT_EQ(decoded.info.channels, 2);
  // Decoded length must match the wave within 0.05 × 22050 ≈ 1102 frames, about 50 ms.
  EXPECT_NEAR(static_cast<double>(decoded.info.frames), static_cast<double>(wave.info.frames), 0.05 * 22050);
  d->RemoveBuildFiles();  // as the Build command does once the engine is done
  // Only after RemoveBuildFiles is the temporary folder expected to be empty.
  EXPECT_TRUE(fs::is_empty(temp_));
}

// The scheme dialog's preview: spoken by espeak-ng, dubbed by SoundTouch, played through SDL's
// dummy output.
TEST_F(BuildSmoke, SchemePreviewIsSpokenDubbedAndPlayed) {
  settings_.schemePath = dir_ + "/Default.sch";
  settings_.dubbingScheme = {voice_, 0, 100, 1, 50, 2, 0};
  CDubbingSchemeDialog dialog(settings_);
  dialog.previewText = QStringLiteral("This is how the dubbed text will sound.");
  dialog.documentPath = QString::fromStdString(dir_ + "/Story.txt");
  dialog.OnInitDialog();
  plat::ui::ScriptedMessageBoxes boxes;
  dialog.OnPreview();
  QStringList seen;
  ASSERT_TRUE(testenv::SpinUntil(
      [&] {
        // Records each new status text once, so a failure message shows the whole sequence joined
        // by " | ".
        if (seen.isEmpty() || seen.back() != dialog.StatusText()) seen << dialog.StatusText();
        // Stops on "Done!" or on any status beginning with "Error".
        return dialog.StatusText() == QStringLiteral("Done!") || dialog.StatusText().startsWith(QStringLiteral("Error"));
      },
      45000))
      << seen.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(dialog.StatusText(), QStringLiteral("Done!")) << seen.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("Playing..."))) << seen.join(QStringLiteral(" | ")).toStdString();
  // A preview that works shows no message box at all.
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_TRUE(fs::is_empty(temp_));
}

// A single step with the scheme's playback on: tempo +50 leaves two thirds of the length.
TEST_F(BuildSmoke, ADubbedBuildFollowsTheSchemesTempo) {
  // Unlike SetUp, tags are off, and the plain text carries no pause tag.
  settings_.TagsEnabled = 0;
  settings_.dubbingScheme = {voice_, 0, 100, 1, 50, 2, 0};
  CReaderRichEdit copy;
  copy.SetTextQuiet(QStringLiteral(
      "The reader builds this text into one wave file, spoken by a real voice and then dubbed to a faster tempo."));
  double seconds[2] = {0, 0};
  // Pass 0 builds with the scheme's playback off to measure the baseline length; pass 1 builds
  // with it on.
  for (int playback = 0; playback < 2; ++playback) {
    SCOPED_TRACE(playback);
    settings_.dubbingScheme.Playback = playback;
    save_.answer = QString::fromStdString(dir_ + "/Story" + std::to_string(playback) + ".wav");
    // A fresh dialog is made for each pass and destroyed at the end of it, so no state carries
    // over to the next build.
    CBuildAudioDialog build(settings_, &copy);
    build.SetStagePacing(1);
    build.voiceIndex = voice_;
    build.dubbingEnabled = 1;
    build.documentPath = QString::fromStdString(dir_ + "/Story.txt");
    // documentPath must be set first, because the hook is made from it.
    build.dubbing = SchemeDubbingHook(settings_, build.documentPath);
    build.OnInitDialog();
    build.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatWave);
    build.QualityCombo()->setCurrentIndex(3);  // 22050 Hz
    int code = -1;
    QObject::connect(&build, &QDialog::finished, [&code](int r) { code = r; });
    plat::ui::ScriptedMessageBoxes boxes;
    build.OnOK();
    ASSERT_TRUE(testenv::SpinUntil([&] { return code != -1; }, 45000)) << build.StatusText().toStdString();
    ASSERT_EQ(code, QDialog::Accepted) << LastErrorText();
    fixtures::Sound out;
    ASSERT_TRUE(fixtures::ReadSound(build.outputPath, out));
    EXPECT_EQ(out.info.samplerate, 22050);
    seconds[playback] = static_cast<double>(out.info.frames) / 22050;
    EXPECT_TRUE(fs::is_empty(temp_));
  }
  // A baseline over 3 s keeps the ratio from resting on a sound too short to measure.
  EXPECT_GT(seconds[0], 3.0);
  // For example, a 6 s baseline should come out near 4 s; the ±0.05 band allows roughly 3.7 to 4.3
  // s.
  EXPECT_NEAR(seconds[1] / seconds[0], 2.0 / 3.0, 0.05);
}
