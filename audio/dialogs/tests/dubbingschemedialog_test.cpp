// The scheme dialog over the deterministic speech engines and sound device: what it shows, how its
// controls keep in step, its scheme files, its preview, and the build it sets up. The real
// engines are in buildsmoke_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <string>
#include <thread>

#include "buildaudiodialog.h"
#include "dialogservice.h"
#include "audioout.h"
#include "dubbingschemedialog.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "errortext.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "schemefile.h"
#include "settings.h"
#include "soundfixtures.h"
#include "speechengine.h"
#include "testenv.h"
#include "utilities.h"

namespace fs = std::filesystem;
namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;

namespace {

// File dialogs answer from queues; an empty queue is a cancel.
class FileAnswers : public plat::ui::DialogService {
 public:
  std::deque<QString> open, save;
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&, bool) override {
    if (open.empty()) return {};
    QString a = open.front();
    open.pop_front();
    return {a};
  }
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                       const QString&, const NameCheck&) override {
    if (save.empty()) return {};
    QString a = save.front();
    save.pop_front();
    return a;
  }
};

// Puts text into an edit as a paste would (replacing what is there), so that its edit handler runs.
void Paste(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->textEdited(text);
}

void Choose(QComboBox* combo, const QString& text) {
  const int row = combo->findText(text);
  ASSERT_GE(row, 0) << text.toStdString();
  combo->setCurrentIndex(row);
  emit combo->activated(row);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

class SchemeDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    engine5_ = fake5::Install();
    fake4::Install();
    device_ = &FakeDevice::Install();
    ASSERT_EQ(StartSpeech(settings_), 1);
    dir_ = testenv::MakeTempDir("schemes");
    temp_ = testenv::MakeTempDir("schemetemp");
    settings_.temporaryPath = temp_ + "/";
    settings_.schemePath = testenv::WriteFile(dir_ + "/Default.sch", "[Scheme]\nVolume=100\n");
    ASSERT_EQ(LoadScheme(settings_.dubbingScheme, settings_, settings_.defaultLanguage, settings_.schemePath), 1);
    english_ = FindVoice("Fake English", kFindVoiceName);
    german_ = FindVoice("Fake German", kFindVoiceName);
    plat::ui::SetDialogs(&files_);
  }
  void TearDown() override {
    dialog_.reset();
    plat::ui::SetDialogs(nullptr);
    StopSpeaking();
    ShutdownSpeech();
    FakeDevice::Uninstall();
    fake5::Uninstall();
    fake4::Uninstall();
  }

  CDubbingSchemeDialog& Open(const QString& preview = QStringLiteral("one two three")) {
    dialog_ = std::make_unique<CDubbingSchemeDialog>(settings_);
    dialog_->previewText = preview;
    dialog_->documentPath = QString::fromStdString(dir_ + "/Story.txt");
    dialog_->OnInitDialog();
    return *dialog_;
  }
  bool StatusIs(const char* text, int ms = 20000) {
    return plat::audio::fake::PumpUntil([&] { return dialog_->StatusText() == QString::fromUtf8(text); }, ms);
  }

  CSettings settings_;
  FileAnswers files_;
  std::shared_ptr<fake5::FakeEngine> engine5_;
  FakeDevice* device_ = nullptr;
  std::unique_ptr<CDubbingSchemeDialog> dialog_;
  std::string dir_, temp_;
  int english_ = -1, german_ = -1;
};

// The scheme's own voice is shown even when its language has another, with the scheme's rate and
// volume rather than the language's.
TEST_F(SchemeDialog, OpensOnTheSchemeAsItStands) {
  settings_.dubbingScheme = {english_, 3, 44, 1, 20, -2, 30};
  CDubbingSchemeDialog& d = Open(QStringLiteral("Some text to build"));
  EXPECT_EQ(d.LanguageCombo()->currentText(), QString::fromStdString(GetLanguageName(1033)));
  EXPECT_EQ(d.VoiceCombo()->currentText(), QStringLiteral("Fake English"));
  EXPECT_EQ(d.RateSlider()->value(), 3);
  EXPECT_EQ(d.VolumeSlider()->value(), 44);
  EXPECT_TRUE(d.PlaybackCheck()->isChecked());
  EXPECT_EQ(d.TempoEdit()->text(), QStringLiteral("20"));
  EXPECT_EQ(d.PitchEdit()->text(), QStringLiteral("-2"));
  EXPECT_EQ(d.SpeedEdit()->text(), QStringLiteral("30"));
  EXPECT_TRUE(d.TempoSlider()->isEnabled());
  EXPECT_EQ(d.PreviewEdit()->text(), QStringLiteral("Some text to build"));
  EXPECT_EQ(d.SchemeLabelText(), QStringLiteral("Current scheme: Default"));
  const DubbingScheme shown = d.DialogValues();
  EXPECT_EQ(shown.voice, english_);
  EXPECT_EQ(shown.Scale, 30);

  // Another language brings its own voice, rate and volume, and lists only its voices.
  settings_.Language(FindVoice("1031", kFindLanguage))->rate = -4;
  Choose(d.LanguageCombo(), QString::fromStdString(GetLanguageName(1031)));
  EXPECT_EQ(d.VoiceCombo()->count(), 1);
  EXPECT_EQ(d.VoiceCombo()->currentText(), QStringLiteral("Fake German"));
  EXPECT_EQ(d.RateSlider()->value(), -4);
  EXPECT_EQ(d.DialogValues().voice, german_);
  // OK makes the dialog's values the scheme; nothing is written.
  const std::string before = testenv::ReadFile(settings_.schemePath);
  d.OnOK();
  EXPECT_EQ(settings_.dubbingScheme.voice, german_);
  EXPECT_EQ(settings_.dubbingScheme.Rate, -4);
  EXPECT_EQ(settings_.dubbingScheme.Tempo, 20);
  EXPECT_EQ(testenv::ReadFile(settings_.schemePath), before);
}

TEST_F(SchemeDialog, PlaybackCheckEnablesTheThreePairs) {
  CDubbingSchemeDialog& d = Open();
  QWidget* const pairs[] = {d.TempoSlider(), d.PitchSlider(), d.SpeedSlider(),
                            d.TempoEdit(),   d.PitchEdit(),   d.SpeedEdit()};
  for (bool on : {false, true, false}) {
    if (d.PlaybackCheck()->isChecked() != on) d.PlaybackCheck()->click();
    for (QWidget* w : pairs) EXPECT_EQ(w->isEnabled(), on);
  }
}

// A track bar follows its edit only for a number in its range; moving any track bar writes all
// three edits from their track bars.
TEST_F(SchemeDialog, TrackBarsAndEditsKeepInStep) {
  CDubbingSchemeDialog& d = Open();
  d.PlaybackCheck()->click();
  struct Case {
    QLineEdit* edit;
    QSlider* slider;
    const char* typed;
    int expected;
  } cases[] = {
      {d.TempoEdit(), d.TempoSlider(), "40", 40},   {d.TempoEdit(), d.TempoSlider(), "200", 40},
      {d.TempoEdit(), d.TempoSlider(), "0", 0},     {d.TempoEdit(), d.TempoSlider(), "-95", -95},
      {d.TempoEdit(), d.TempoSlider(), "", -95},    {d.TempoEdit(), d.TempoSlider(), "abc", -95},
      {d.TempoEdit(), d.TempoSlider(), "-96", -95}, {d.PitchEdit(), d.PitchSlider(), "12", 12},
      {d.PitchEdit(), d.PitchSlider(), "31", 12},   {d.PitchEdit(), d.PitchSlider(), "-", 12},
      {d.SpeedEdit(), d.SpeedSlider(), "250", 250}, {d.SpeedEdit(), d.SpeedSlider(), "251", 250},
  };
  for (const Case& c : cases) {
    Paste(c.edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(c.slider->value(), c.expected) << c.typed;
    // The edit keeps what is being typed.
    EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.typed));
  }
  d.PitchSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(d.TempoEdit()->text(), QStringLiteral("-95"));
  EXPECT_EQ(d.PitchEdit()->text(), QStringLiteral("13"));
  EXPECT_EQ(d.SpeedEdit()->text(), QStringLiteral("250"));
}

// Save names the file (".sch" added to a bare name) and the label follows; Load and Reset bring a
// file's values back into the controls; Cancel keeps the values loaded but not the file name.
TEST_F(SchemeDialog, LoadSaveResetAndCancel) {
  plat::ui::ScriptedMessageBoxes boxes;
  const std::string atOpening = settings_.schemePath;
  CDubbingSchemeDialog& d = Open();
  Choose(d.LanguageCombo(), QString::fromStdString(GetLanguageName(1031)));
  d.RateSlider()->setValue(6);
  d.PlaybackCheck()->click();
  d.TempoSlider()->setValue(50);
  files_.save.push_back(QString::fromStdString(dir_ + "/mine"));
  d.OnSaveScheme();
  const std::string mine = dir_ + "/mine.sch";
  EXPECT_EQ(settings_.schemePath, mine);
  EXPECT_EQ(d.SchemeLabelText(), QStringLiteral("Current scheme: mine"));
  const std::string written = testenv::ReadFile(mine);
  EXPECT_NE(written.find("Token=Fake German\nRate=6\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Tempo=50\n"), std::string::npos) << written;

  d.TempoSlider()->setValue(-10);
  d.RateSlider()->setValue(0);
  d.OnReset();
  EXPECT_EQ(d.TempoSlider()->value(), 50);
  EXPECT_EQ(d.RateSlider()->value(), 6);

  const std::string other =
      testenv::WriteFile(dir_ + "/other.sch", "[Scheme]\nToken=Fake French\nRate=-2\nVolume=30\nPlayback=0\n");
  files_.open.push_back(QString::fromStdString(other));
  d.OnLoadScheme();
  EXPECT_EQ(d.VoiceCombo()->currentText(), QStringLiteral("Fake French"));
  EXPECT_EQ(d.RateSlider()->value(), -2);
  EXPECT_EQ(d.VolumeSlider()->value(), 30);
  EXPECT_FALSE(d.TempoSlider()->isEnabled());
  EXPECT_EQ(d.SchemeLabelText(), QStringLiteral("Current scheme: other"));

  // What cannot be read or written is said, and changes neither the scheme nor its file name.
  files_.open.push_back(QString::fromStdString(dir_));
  files_.save.push_back(QString::fromStdString(dir_ + "/no/such/folder.sch"));
  d.OnLoadScheme();
  d.OnSaveScheme();
  ASSERT_EQ(boxes.calls.size(), 2u);
  EXPECT_TRUE(boxes.calls[0].text.startsWith(QString::fromStdString("Error occurs while opening " + dir_ + ": ")))
      << boxes.calls[0].text.toStdString();
  EXPECT_TRUE(boxes.calls[1].text.startsWith(QStringLiteral("Error occurs while writing "))) << boxes.calls[1].text.toStdString();
  EXPECT_EQ(settings_.schemePath, other);
  EXPECT_EQ(settings_.dubbingScheme.Rate, -2);
  EXPECT_FALSE(fs::exists(dir_ + "/no"));

  // A pipe, loaded or saved, is said to be one, and is neither waited on nor replaced.
  const std::string pipe = dir_ + "/pipe.sch";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  files_.open.push_back(QString::fromStdString(pipe));
  files_.save.push_back(QString::fromStdString(pipe));
  d.OnLoadScheme();
  d.OnSaveScheme();
  ASSERT_EQ(boxes.calls.size(), 4u);
  const QString pipeText = QStringLiteral(": The name is a pipe (FIFO), not a regular file.");
  EXPECT_EQ(boxes.calls[2].text, QString::fromStdString("Error occurs while opening " + pipe) + pipeText);
  EXPECT_EQ(boxes.calls[3].text, QString::fromStdString("Error occurs while writing " + pipe) + pipeText);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(settings_.schemePath, other);

  d.OnCancel();
  EXPECT_EQ(settings_.schemePath, atOpening);
  EXPECT_EQ(settings_.dubbingScheme.voice, FindVoice("Fake French", kFindVoiceName));
}

// Without playback settings the spoken text is played as it is; with them it is dubbed first.
// Either way the preview's files are gone once it has played.
TEST_F(SchemeDialog, PreviewSpeaksDubsAndPlays) {
  QString text;
  for (int i = 0; i < 30; ++i) text += QStringLiteral("word ");
  settings_.dubbingScheme = {english_, 0, 100, 0, 100, 0, 0};
  std::uint64_t frames[2] = {0, 0};
  for (int playback = 0; playback < 2; ++playback) {
    SCOPED_TRACE(playback);
    settings_.dubbingScheme.Playback = playback;
    CDubbingSchemeDialog& d = Open(text);
    d.OnPreview();
    ASSERT_TRUE(StatusIs("Playing...")) << d.StatusText().toStdString();
    EXPECT_TRUE(d.Previewing());
    ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return d.StatusText() == QStringLiteral("Done!"); }, 20000));
    frames[playback] = device_->Last()->WrittenFrames();
    EXPECT_FALSE(d.Previewing());
    EXPECT_TRUE(FilesIn(temp_).empty());
    ASSERT_EQ(engine5_->Calls().size(), static_cast<std::size_t>(playback + 1));
    EXPECT_EQ(engine5_->Calls().back().text, text.toStdString());
  }
  // Tempo +100 halves the time.
  EXPECT_NEAR(static_cast<double>(frames[1]) / static_cast<double>(frames[0]), 0.5, 0.05);

  // The older engine speaks from this thread and says when its file is complete.
  settings_.dubbingScheme.voice = FindVoice("fake2", kFindVoiceName);
  CDubbingSchemeDialog& d = Open(text);
  d.OnPreview();
  ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return d.StatusText() == QStringLiteral("Done!"); }, 20000))
      << d.StatusText().toStdString();
  EXPECT_EQ(device_->Last()->Format().rate, 16000u);
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// A spoken file that refuses the preview's sound (a full disk; here a lowered size limit) is said
// as such, with either engine, and nothing of it is played as if it were the whole text.
TEST_F(SchemeDialog, APreviewWhoseFileRefusesItsSoundSaysSo) {
  struct Limit {
    std::uint64_t old = plat::audio::WaveFileWriter::dataLimit.exchange(2000);
    ~Limit() { plat::audio::WaveFileWriter::dataLimit = old; }
  } limit;
  QString text;
  for (int i = 0; i < 30; ++i) text += QStringLiteral("word ");
  for (const char* voice : {"Fake English", "fake2"}) {
    SCOPED_TRACE(voice);
    settings_.dubbingScheme = {FindVoice(voice, kFindVoiceName), 0, 100, 0, 100, 0, 0};
    CDubbingSchemeDialog& d = Open(text);
    std::vector<QString> seen;
    d.OnPreview();
    ASSERT_TRUE(plat::audio::fake::PumpUntil([&] {
      if (seen.empty() || seen.back() != d.StatusText()) seen.push_back(d.StatusText());
      return !d.Previewing() && d.StatusText() != QStringLiteral("Converting...");
    }, 20000));
    const std::string status = d.StatusText().toStdString();
    EXPECT_EQ(status.rfind("Error occurs while writing " + temp_ + "/", 0), 0u) << status;
    EXPECT_NE(status.find(": The file size exceeds the limit allowed and cannot be saved."), std::string::npos) << status;
    for (const QString& shown : seen) EXPECT_NE(shown, QStringLiteral("Playing..."));
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
}

// A second preview, or closing, stops whatever the first one does; a stopped play's late notice
// does not touch the next preview's file, and nothing is left in the temporary folder.
TEST_F(SchemeDialog, ASecondPreviewOrClosingStopsTheFirst) {
  settings_.dubbingScheme.voice = english_;
  CDubbingSchemeDialog& d = Open();
  d.OnPreview();
  ASSERT_TRUE(StatusIs("Playing..."));
  const auto firstSink = device_->Last();
  engine5_->SetDelayPerWordMs(200);
  d.OnPreview();
  EXPECT_EQ(firstSink->StopCount(), 1);
  // The first play's end notice is handled only once the new preview is writing its file.
  const std::string spoken = d.SpokenPreviewPath().toStdString();
  for (int i = 0; i < 500 && !fs::exists(spoken); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(spoken));
  plat::audio::fake::Pump(100);
  EXPECT_TRUE(d.Previewing());
  engine5_->SetDelayPerWordMs(0);
  ASSERT_TRUE(StatusIs("Playing..."));
  EXPECT_TRUE(fs::exists(d.SpokenPreviewPath().toStdString()));

  int code = -1;
  QObject::connect(&d, &QDialog::finished, [&code](int r) { code = r; });
  d.reject();
  EXPECT_EQ(code, QDialog::Rejected);
  EXPECT_FALSE(d.Previewing());
  plat::audio::fake::Pump(100);
  EXPECT_TRUE(FilesIn(temp_).empty());

  // Closing while the engine still speaks.
  engine5_->SetDelayPerWordMs(200);
  CDubbingSchemeDialog& again = Open();
  again.OnPreview();
  EXPECT_EQ(again.StatusText(), QStringLiteral("Converting..."));
  again.reject();
  EXPECT_FALSE(again.Previewing());
  plat::audio::fake::Pump(100);
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// With the document's folder as the temporary folder, the user's files of the preview's names
// stay as they are, whether the preview plays to its end, is dubbed or is stopped.
TEST_F(SchemeDialog, APreviewLeavesTheUsersFilesOfItsNamesAlone) {
  settings_.temporaryPath = dir_ + "/";
  const std::vector<std::string> userNames = {"Story.wav", "Story_Playback.wav"};
  for (const std::string& name : userNames) testenv::WriteFile(dir_ + "/" + name, "user's " + name);
  settings_.dubbingScheme = {english_, 0, 100, 1, 50, 0, 0};
  CDubbingSchemeDialog& d = Open();
  d.OnPreview();
  ASSERT_TRUE(plat::audio::fake::PlayUntil([&] { return d.StatusText() == QStringLiteral("Done!"); }, 20000))
      << d.StatusText().toStdString();
  engine5_->SetDelayPerWordMs(200);
  d.OnPreview();
  d.reject();
  plat::audio::fake::Pump(100);
  for (const std::string& name : userNames) EXPECT_EQ(testenv::ReadFile(dir_ + "/" + name), "user's " + name);
  std::vector<std::string> left = FilesIn(dir_);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Default.sch", "Story.wav", "Story_Playback.wav"}));
}

TEST_F(SchemeDialog, PreviewWithoutATemporaryFolderIsRefused) {
  plat::ui::ScriptedMessageBoxes boxes;
  settings_.temporaryPath = temp_ + "/gone/";
  CDubbingSchemeDialog& d = Open();
  d.OnPreview();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.startsWith(QString::fromStdString("Can't access temporary path " + temp_ + "/gone: ")))
      << boxes.calls[0].text.toStdString();
  EXPECT_EQ(d.StatusText(), boxes.calls[0].text);
  EXPECT_TRUE(engine5_->Calls().empty());
}

// The build dialog with the scheme's hook: Settings opens this dialog at the chosen quality, and
// a dubbed build to MP3 hands the dubbed wave to the engine, spoken with the scheme's voice.
TEST_F(SchemeDialog, TheBuildDialogUsesTheScheme) {
  settings_.TagsEnabled = 0;
  settings_.dubbingScheme = {german_, 5, 80, 1, 50, 0, 0};
  CReaderRichEdit copy;
  QString text;
  for (int i = 0; i < 30; ++i) text += QStringLiteral("wort ");
  copy.SetTextQuiet(text);
  FileAnswers answers;
  plat::ui::SetDialogs(&answers);

  double seconds[2] = {0, 0};
  for (int dubbed = 0; dubbed < 2; ++dubbed) {
    CBuildAudioDialog build(settings_, &copy);
    build.SetStagePacing(1);
    build.voiceIndex = english_;
    build.dubbingEnabled = dubbed;
    build.documentPath = QString::fromStdString(dir_ + "/Story.txt");
    build.dubbing = SchemeDubbingHook(settings_, build.documentPath);
    build.OnInitDialog();
    build.QualityCombo()->setCurrentIndex(3);  // 22050 Hz
    EXPECT_EQ(build.SettingsButton()->isEnabled(), dubbed == 1);
    if (dubbed) {
      int format = 0;
      QString preview;
      QTimer::singleShot(0, [&] {
        auto* scheme = qobject_cast<CDubbingSchemeDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(scheme, nullptr);
        format = settings_.CurrentOutputFormat;
        preview = scheme->PreviewEdit()->text();
        scheme->reject();
      });
      build.SettingsButton()->click();
      EXPECT_EQ(format, 23);
      EXPECT_EQ(preview, text.left(80));
      EXPECT_EQ(settings_.CurrentOutputFormat, settings_.defaultOutputFormat);
    }
    answers.save.push_back(QString::fromStdString(dir_ + "/Out" + std::to_string(dubbed) + ".mp3"));
    int code = -1;
    QObject::connect(&build, &QDialog::finished, [&code](int r) { code = r; });
    build.OnOK();
    ASSERT_TRUE(testenv::SpinUntil([&] { return code != -1; }, 20000)) << build.StatusText().toStdString();
    ASSERT_EQ(code, QDialog::Accepted) << LastErrorText();
    ASSERT_EQ(build.result, CBuildAudioDialog::kResultBuilt);
    fixtures::Sound wave;
    ASSERT_TRUE(fixtures::ReadSound(build.waveName, wave));
    seconds[dubbed] = static_cast<double>(wave.info.frames) / wave.info.samplerate;
    const auto call = engine5_->Calls().back();
    EXPECT_EQ(call.params.voice, dubbed ? "fake/de" : "fake/en-us");
    build.RemoveBuildFiles();
  }
  EXPECT_NEAR(seconds[1] / seconds[0], 2.0 / 3.0, 0.05);
}

}  // namespace
