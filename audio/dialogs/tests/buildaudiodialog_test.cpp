// The build dialog over the deterministic speech engines: what it speaks, what it leaves, how it
// stops. Real engines are in buildsmoke_test.cpp.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "buildaudiodialog.h"
#include "dialogservice.h"
#include "dubbing.h"
#include "errortext.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "files.h"
#include "lasterror.h"
#include "longtext.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "sessionend.h"
#include "settings.h"
#include "soundfixtures.h"
#include "speechengine.h"
#include "statuslabel.h"
#include "testenv.h"
#include "wavelimits.h"

namespace fs = std::filesystem;
namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;

namespace {

// The save dialog answers with a fixed name.
class SaveAnswer : public plat::ui::DialogService {
 public:
  QString answer;
  int asked = 0;
  QString proposed;
  QString suffix;  // the extension the dialog adds to a name typed without one
  QString refusal;  // what the build told the dialog of the answer, before any question
  QString SaveFileName(QWidget*, const QString&, const QString& path, const QString&, const QString& defaultSuffix,
                       const NameCheck& refuse) override {
    ++asked;
    proposed = path;
    suffix = defaultSuffix;
    refusal = refuse ? refuse(answer) : QString();
    return answer;
  }
};

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The one folder a running build has made inside the temporary folder ("" when none).
std::string WorkFolderIn(const std::string& temp) {
  const std::vector<std::string> names = FilesIn(temp);
  return names.size() == 1 && fs::is_directory(temp + "/" + names[0]) ? temp + "/" + names[0] : std::string();
}

// Sees every event delivered to an object just before the object handles it.
class DeliveryHook : public QObject {
 public:
  DeliveryHook(QObject* target, std::function<void(QEvent*)> seen) : target_(target), seen_(std::move(seen)) {
    target_->installEventFilter(this);
  }
  ~DeliveryHook() override { target_->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    seen_(event);
    return false;
  }

 private:
  QObject* target_;
  std::function<void(QEvent*)> seen_;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class BuildDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    engine5_ = fake5::Install();
    engine4_ = fake4::Install();
    ASSERT_EQ(StartSpeech(settings_), 1);
    dir_ = testenv::MakeTempDir("build");
    temp_ = testenv::MakeTempDir("buildtemp");
    settings_.temporaryPath = temp_ + "/";
    settings_.TagsEnabled = 1;
    plat::ui::SetDialogs(&save_);
    save_.answer = QString::fromStdString(dir_ + "/Story.wav");
  }
  void TearDown() override {
    dialog_.reset();
    plat::ui::SetDialogs(nullptr);
    StopSpeaking();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
  }

  // A dialog over the text, opened with the given choices; Start is the test's to press.
  CBuildAudioDialog& Open(const QString& text, int format, int qualityRow, int what = 0) {
    copy_.SetTextQuiet(text);
    dialog_ = std::make_unique<CBuildAudioDialog>(settings_, &copy_);
    dialog_->SetStagePacing(1);
    dialog_->voiceIndex = FindVoice("Fake English", kFindVoiceName);
    dialog_->documentPath = QString::fromStdString(dir_ + "/Story.tmf");
    dialog_->OnInitDialog();
    dialog_->FormatCombo()->setCurrentIndex(format);
    dialog_->QualityCombo()->setCurrentIndex(qualityRow);
    if (what >= 0) dialog_->WhatCombo()->setCurrentIndex(what);
    QObject::connect(dialog_.get(), &QDialog::finished, [this](int r) {
      ++ends_;
      code_ = r;
    });
    return *dialog_;
  }
  bool Ended(int ms = 20000) { return testenv::SpinUntil([this] { return ends_ > 0; }, ms); }
  // An output named in dir_ that holds "the old one" and that the save dialog answers with, for a
  // build yet to end.
  std::string OldOutput(const std::string& name) {
    const std::string output = testenv::WriteFile(dir_ + name, "the old one");
    save_.answer = QString::fromStdString(output);
    ends_ = 0;
    return output;
  }
  std::vector<std::string> Spoken() const {
    std::vector<std::string> texts;
    for (const auto& call : engine5_->Calls()) texts.push_back(call.text);
    return texts;
  }

  CSettings settings_;
  CReaderRichEdit copy_;
  SaveAnswer save_;
  std::shared_ptr<fake5::FakeEngine> engine5_;
  std::shared_ptr<fake4::FakeEngine> engine4_;
  std::unique_ptr<CBuildAudioDialog> dialog_;
  std::string dir_, temp_;
  int ends_ = 0;
  int code_ = -1;
};

}  // namespace

// Voice tags change what follows, the audio tag's file takes its place in the order, every
// step is brought to the chosen quality, and nothing of the build stays in the temporary folder.
TEST_F(BuildDialog, ATaggedBuildToWaveLinksEveryStepInOrder) {
  fs::create_directory(dir_ + "/clips");
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/clips/bell.wav", 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050,
                                   fixtures::Sine(440, 22050)));
  const QString text = QStringLiteral(
      "One two <voice value=\"Fake German\" rate=\"15\" volume=\"080\"/>drei <audio src=\"clips/bell.wav\"/>vier");
  plat::ui::ScriptedMessageBoxes boxes;
  CBuildAudioDialog& d = Open(text, CBuildAudioDialog::kFormatWave, 2 /* 16000 Hz */);
  d.OnOK();
  ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
  EXPECT_EQ(code_, QDialog::Accepted);
  EXPECT_EQ(d.result, CBuildAudioDialog::kResultBuilt);
  EXPECT_EQ(d.outputPath, dir_ + "/Story.wav");

  ASSERT_EQ(engine5_->Calls().size(), 3u);
  EXPECT_EQ(engine5_->Calls()[0].text, "One two ");
  EXPECT_EQ(engine5_->Calls()[0].params.voice, "fake/en-us");
  EXPECT_EQ(engine5_->Calls()[1].text, "drei ");
  EXPECT_EQ(engine5_->Calls()[1].params.voice, "fake/de");
  EXPECT_EQ(engine5_->Calls()[1].params.rate, 5);
  EXPECT_EQ(engine5_->Calls()[2].params.voice, "fake/de");

  fixtures::Sound out;
  ASSERT_TRUE(fixtures::ReadSound(d.outputPath, out));
  EXPECT_EQ(out.info.samplerate, 16000);
  EXPECT_EQ(out.info.channels, 1);
  EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  // Words: 100 samples per letter and 50 after each word at 8000 Hz; the clip lasts a second.
  const double words = (350 + 350 + 450 + 450) / 8000.0;
  EXPECT_NEAR(static_cast<double>(out.info.frames) / 16000, words + 1.0, 0.02);
  // The clip's tone sits between "drei" and "vier".
  const std::size_t from = static_cast<std::size_t>((1150.0 / 8000 + 0.1) * 16000);
  const std::vector<double> clip(out.samples.begin() + from, out.samples.begin() + from + 12800);
  EXPECT_NEAR(fixtures::MeasureFrequency(clip, 1, 16000), 440, 5);

  EXPECT_TRUE(FilesIn(temp_).empty()) << FilesIn(temp_).front();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text.toStdString(), d.outputPath + " built successfully!");
  EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_EQ(settings_.buildOutputFormat, 19);
  EXPECT_EQ(settings_.defaultConversionFormat, 1);
  EXPECT_EQ(settings_.CurrentOutputFormat.load(), settings_.defaultOutputFormat);
}

// For MP3 the dialog ends with the wave waiting in the temporary folder for the engine.
TEST_F(BuildDialog, AnMp3BuildLeavesTheWaveForTheEngine) {
  settings_.TagsEnabled = 0;
  save_.answer = QString::fromStdString(dir_ + "/Story.mp3");
  CBuildAudioDialog& d = Open(QStringLiteral("Hello <b> world"), CBuildAudioDialog::kFormatMp3, 0 /* 8000 Hz */);
  d.OnOK();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(code_, QDialog::Accepted);
  EXPECT_EQ(d.result, CBuildAudioDialog::kResultBuilt);
  EXPECT_EQ(d.outputFormatIndex, CBuildAudioDialog::kFormatMp3);
  const std::string work = WorkFolderIn(temp_);
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(d.waveName, work + "/Story.wav");
  EXPECT_EQ(d.mp3Name, work + "/Story.mp3");
  EXPECT_EQ(FilesIn(work), std::vector<std::string>{"Story.wav"});
  EXPECT_FALSE(fs::exists(d.outputPath));
  // Tags off: the text is spoken as it stands.
  EXPECT_EQ(Spoken(), std::vector<std::string>{"Hello <b> world"});
  fixtures::Sound wave;
  ASSERT_TRUE(fixtures::ReadSound(d.waveName, wave));
  EXPECT_EQ(wave.info.samplerate, 8000);
  EXPECT_EQ(wave.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
  EXPECT_EQ(save_.proposed.toStdString(), dir_ + "/Story.mp3");
}

TEST_F(BuildDialog, ConvertWhatChoosesTheTextFromTheReadingCopy) {
  settings_.TagsEnabled = 0;
  save_.answer = QString::fromStdString(dir_ + "/Story.mp3");
  struct Case {
    int what;
    const char* spoken;
  } cases[] = {{0, "First part. Second part."}, {1, "Second part."}, {2, "Second"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ends_ = 0;
    copy_.SetTextQuiet(QStringLiteral("First part. Second part."));
    copy_.SetSelQuiet(12, 18);
    CBuildAudioDialog& d = Open(QStringLiteral("First part. Second part."), CBuildAudioDialog::kFormatMp3, 5, -1);
    copy_.SetSelQuiet(12, 18);
    d.OnInitDialog();
    // A selection offers "Selected" and takes it first.
    EXPECT_EQ(d.WhatCombo()->count(), 3);
    EXPECT_EQ(d.WhatCombo()->currentIndex(), 2);
    d.WhatCombo()->setCurrentIndex(c.what);
    const std::size_t before = engine5_->Calls().size();
    d.OnOK();
    ASSERT_TRUE(Ended());
    ASSERT_EQ(engine5_->Calls().size(), before + 1);
    EXPECT_EQ(engine5_->Calls().back().text, c.spoken);
  }
}

// An audio tag naming what is not a regular file is passed over as reading passes it over: a
// pipe or a device would otherwise hold the build at Start for good.
TEST_F(BuildDialog, AudioTagsOfPipesDevicesAndFoldersAreSkipped) {
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.wav").c_str(), 0600), 0);
  fs::create_directory(dir_ + "/folder.wav");
  for (const char* src : {"pipe.wav", "/dev/zero", "folder.wav", "missing.wav"}) {
    SCOPED_TRACE(src);
    ends_ = 0;
    plat::ui::ScriptedMessageBoxes boxes;
    const std::size_t before = engine5_->Calls().size();
    CBuildAudioDialog& d = Open(QStringLiteral("Hi <audio src=\"%1\"/>there").arg(QString::fromUtf8(src)),
                                CBuildAudioDialog::kFormatWave, 2);
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    EXPECT_EQ(code_, QDialog::Accepted);
    EXPECT_EQ(d.result, CBuildAudioDialog::kResultBuilt);
    EXPECT_EQ(engine5_->Calls().size(), before + 2);
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
}

// Stop asks first; No keeps the build going, Yes stops the worker, deletes every temporary file
// and nothing the stopped stage had queued arrives afterwards. An output the user agreed to
// replace is still there.
TEST_F(BuildDialog, AStopWhileSpeakingLeavesNothingAndNoLateReport) {
  testenv::WriteFile(dir_ + "/Story.wav", "the old one");
  engine5_->SetDelayPerWordMs(40);
  QString text;
  for (int i = 0; i < 200; ++i) text += QStringLiteral("word ");
  CBuildAudioDialog& d = Open(text, CBuildAudioDialog::kFormatWave, 5);
  d.OnOK();
  ASSERT_TRUE(testenv::SpinUntil([&] { return fs::exists(WorkFolderIn(temp_) + "/Story_Step1_Speech.wav"); }));
  {
    plat::ui::ScriptedMessageBoxes no({IDNO});
    d.OnStop();
    ASSERT_EQ(no.calls.size(), 1u);
    EXPECT_EQ(no.calls[0].text.toStdString(), "Performing audio file generation, do you really want to stop?");
    EXPECT_EQ(no.calls[0].type, static_cast<std::uint32_t>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  }
  EXPECT_EQ(ends_, 0);
  EXPECT_TRUE(d.Building());
  plat::ui::ScriptedMessageBoxes yes({IDYES});
  d.OnStop();
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(code_, QDialog::Rejected);
  EXPECT_EQ(d.result, CBuildAudioDialog::kResultNone);
  EXPECT_EQ(LastErrorText(), Trimmed(SystemErrorText(ERROR_CANCELLED)));
  EXPECT_TRUE(FilesIn(temp_).empty());
  // The stop joined the workers and silenced the speech: what they reported is queued already.
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(yes.calls.size(), 1u);
  EXPECT_TRUE(FilesIn(temp_).empty());
  EXPECT_EQ(testenv::ReadFile(dir_ + "/Story.wav"), "the old one");
}

// An output the user agreed to replace keeps its mode: a private file stays private; and its
// group, whose members keep what they may do with it. An output that is a link stays one: the
// file it names is replaced. A new output gets the mode of any file the user makes.
TEST_F(BuildDialog, AReplacedOutputKeepsItsMode) {
  testenv::ScopedUmask mask(022);
  struct Row {
    bool old;
    unsigned mode;  // the old file's, and what the output has after
    bool otherGroup;
    bool linked;  // the output is a link to a file in another folder
  };
  // The last: a link to no file yet, which makes the file it names.
  const Row rows[] = {{true, 0600, false, false}, {true, 0640, false, false}, {false, 0644, false, false},
                      {true, 0664, true, false},  {true, 0664, true, true},   {false, 0644, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.old ? "replacing a file of mode " + std::to_string(row.mode) + (row.linked ? " through a link" : "")
                         : std::string("a new file"));
    // Another group only where the test may give one (as root).
    if (row.otherGroup && ::getuid() != 0) continue;
    const std::string output = dir_ + "/Story.wav";
    const std::string file = row.linked ? testenv::MakeTempDir() + "/Named.wav" : output;
    ::unlink(output.c_str());
    if (row.linked) {
      ASSERT_EQ(::symlink(file.c_str(), output.c_str()), 0);
    }
    if (row.old) {
      testenv::WriteFile(file, "the old one");
      ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
      if (row.otherGroup) {
        ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), 65534), 0);
      }
    }
    ends_ = 0;
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QStringLiteral("One two"), CBuildAudioDialog::kFormatWave, 0);
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    ASSERT_EQ(d.result, CBuildAudioDialog::kResultBuilt) << LastErrorText();
    EXPECT_NE(testenv::ReadFile(file), "the old one");
    EXPECT_EQ(testenv::ModeOf(file), row.mode);
    struct stat st {};
    ASSERT_EQ(::lstat(output.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), row.linked);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, row.otherGroup ? 65534u : ::getgid());
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"Story.wav"});
    if (row.linked) {
      EXPECT_EQ(FilesIn(plat::files::FolderPart(file)), std::vector<std::string>{"Named.wav"});
    }
  }
}

// The finished wave goes beside the output on a worker, a copy when the temporary folder is on
// another file system, and is written to the disk there; only then does it take the output's
// name, keeping the old file's mode. A stop while it is placed (as its report arrives) keeps the
// old output and leaves nothing beside it.
TEST_F(BuildDialog, TheWaveIsPlacedOnAWorkerAndAStopThenKeepsTheOldOutput) {
  const std::string shm = "/dev/shm/parlanto-place-" + std::to_string(::getpid());
  const bool otherFileSystem = fs::is_directory("/dev/shm") && fs::create_directories(shm);
  struct Case {
    const char* what;
    bool otherFileSystem;
    bool stop;
  } cases[] = {
      {"same file system, stopped", false, true},
      {"same file system, placed", false, false},
      {"another file system, stopped", true, true},
      {"another file system, placed", true, false},
  };
  for (const Case& c : cases) {
    if (c.otherFileSystem && !otherFileSystem) continue;
    SCOPED_TRACE(c.what);
    const std::string temp = c.otherFileSystem ? shm : temp_;
    settings_.temporaryPath = temp + "/";
    const std::string output = OldOutput("/Story.wav");
    ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
    plat::ui::ScriptedMessageBoxes boxes({IDYES});
    CBuildAudioDialog& d = Open(QStringLiteral("One two"), CBuildAudioDialog::kFormatWave, 0);
    bool placing = false, stopped = false;
    DeliveryHook hook(&d, [&](QEvent* event) {
      if (event->type() != QEvent::MetaCall || placing || !d.Building()) return;
      if (!fs::exists(output) || FilesIn(dir_).size() < 2) return;
      // The wave is beside the output under a hidden name: this call is the placing's report.
      placing = true;
      if (!c.stop) return;
      stopped = true;
      d.OnCancel();
    });
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    ASSERT_TRUE(testenv::HandleQueuedCalls());
    EXPECT_EQ(ends_, 1);
    EXPECT_TRUE(placing);
    EXPECT_EQ(stopped, c.stop);
    if (c.stop) {
      EXPECT_EQ(d.result, CBuildAudioDialog::kResultNone);
      EXPECT_EQ(testenv::ReadFile(output), "the old one");
    } else {
      EXPECT_EQ(d.result, CBuildAudioDialog::kResultBuilt) << LastErrorText();
      EXPECT_NE(testenv::ReadFile(output), "the old one");
    }
    EXPECT_EQ(testenv::ModeOf(output), 0640u);
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"Story.wav"});
    EXPECT_TRUE(FilesIn(temp).empty());
  }
  fs::remove_all(shm);
}

// An output the user agreed to replace is replaced only while it is a file: a pipe put under its
// name during the build stays, and the build fails saying what the name is.
TEST_F(BuildDialog, APipeThatTookTheOutputsNameDuringTheBuildStays) {
  const std::string output = testenv::WriteFile(dir_ + "/Story.wav", "the old one");
  engine5_->SetDelayPerWordMs(5);
  QString text;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("word ");
  plat::ui::ScriptedMessageBoxes boxes;
  CBuildAudioDialog& d = Open(text, CBuildAudioDialog::kFormatWave, 5);
  d.OnOK();
  ASSERT_TRUE(testenv::SpinUntil([&] { return fs::exists(WorkFolderIn(temp_) + "/Story_Step1_Speech.wav"); }));
  ASSERT_EQ(::unlink(output.c_str()), 0);
  ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(d.result, CBuildAudioDialog::kResultNone);
  EXPECT_EQ(LastErrorText(), "Can not create output file " + output + ": " + Trimmed(SystemErrorText(ERROR_NAME_IS_PIPE)));
  EXPECT_TRUE(fs::is_fifo(output));
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"Story.wav"});
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// At a logout or kill the open dialog is cancelled for the user: the build stops without a
// question nobody could answer, and leaves nothing. Run in a child process, as the signal marks
// the whole process as ending.
TEST_F(BuildDialog, ASessionEndStopsTheBuildWithoutAsking) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  engine5_->SetDelayPerWordMs(40);
  QString text;
  for (int i = 0; i < 200; ++i) text += QStringLiteral("word ");
  CBuildAudioDialog& d = Open(text, CBuildAudioDialog::kFormatWave, 5);
  EXPECT_EXIT(
      {
        plat::ui::ScriptedMessageBoxes boxes;
        plat::ui::EndSessionOnSignals([] {});
        d.OnOK();
        testenv::SpinUntil([&] { return fs::exists(WorkFolderIn(temp_) + "/Story_Step1_Speech.wav"); });
        const bool building = d.Building();
        ::raise(SIGTERM);
        d.reject();
        const bool clean = ends_ == 1 && boxes.calls.empty() && !d.Building() && FilesIn(temp_).empty() &&
                           !fs::exists(dir_ + "/Story.wav");
        std::exit(building && clean ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(BuildDialog, AStopWhileLinkingLeavesNothingAndNoLateReport) {
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/long.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000 * 5,
                                   fixtures::Sine(440, 48000)));
  CBuildAudioDialog& d = Open(QStringLiteral("Hi <audio src=\"long.wav\"/>there"), CBuildAudioDialog::kFormatWave, 6);
  // However fast the link stage is, the stop comes before its report is handled: Exit is pressed
  // as the first call queued to the dialog after the stage has begun is delivered (the report is
  // such a call, so there is always one). The stage's status may already show its percentage by
  // then, on a loaded machine.
  plat::ui::ScriptedMessageBoxes yes({IDYES});
  bool stopped = false;
  DeliveryHook hook(&d, [&](QEvent* event) {
    if (event->type() != QEvent::MetaCall || stopped || !d.StatusText().startsWith("Linking")) return;
    stopped = true;
    EXPECT_EQ(ends_, 0);
    d.OnCancel();  // Exit: asks as Stop does, and leaves with IDOK
  });
  d.OnOK();
  ASSERT_TRUE(testenv::SpinUntil([&] { return stopped || ends_ > 0; }, 30000)) << d.StatusText().toStdString();
  ASSERT_TRUE(stopped) << "the build ended before linking: " << d.StatusText().toStdString();
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(code_, QDialog::Accepted);
  EXPECT_EQ(d.result, CBuildAudioDialog::kResultNone);
  EXPECT_TRUE(FilesIn(temp_).empty());
  // The stop joined the workers and silenced the speech: what they reported is queued already.
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(yes.calls.size(), 1u);
  EXPECT_TRUE(FilesIn(temp_).empty());
  EXPECT_FALSE(fs::exists(d.outputPath));
}

// Sound a wave file cannot hold fails the build where that becomes known, with the limit in the
// message: a tagged build at the step that passes it (the steps after it are never spoken), a
// single step before it is resampled. Never "built successfully" for a cut file.
TEST_F(BuildDialog, SoundAWaveCannotHoldFailsTheBuildWhereItIsKnown) {
  const QString text = QStringLiteral(
      "One <voice value=\"Fake English\" rate=\"10\" volume=\"100\"/>two "
      "<voice value=\"Fake English\" rate=\"10\" volume=\"100\"/>three");
  struct Case {
    const char* what;
    int tags, format;
    std::size_t spoken;  // steps spoken before the build fails
  } cases[] = {
      // Each word is 1400 bytes at 16000 Hz: the second passes the limit.
      {"tags on, WAVE", 1, CBuildAudioDialog::kFormatWave, 2},
      {"tags on, MP3", 1, CBuildAudioDialog::kFormatMp3, 2},
      {"tags off, WAVE", 0, CBuildAudioDialog::kFormatWave, 1},
      {"tags off, MP3", 0, CBuildAudioDialog::kFormatMp3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.TagsEnabled = c.tags;
    save_.answer = QString::fromStdString(dir_ + (c.format == CBuildAudioDialog::kFormatMp3 ? "/Story.mp3" : "/Story.wav"));
    ends_ = 0;
    const std::size_t before = engine5_->Calls().size();
    plat::ui::ScriptedMessageBoxes boxes;
    fixtures::WaveLimit limit(2000);
    CBuildAudioDialog& d = Open(text, c.format, 2 /* 16000 Hz */);
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    EXPECT_EQ(code_, QDialog::Rejected);
    EXPECT_NE(d.result, CBuildAudioDialog::kResultBuilt);
    // Said of the user's output, not of a work file in the temporary folder.
    EXPECT_EQ(LastErrorText().rfind(d.outputPath + " would pass the 2000 bytes of sound a wave file can hold: ", 0), 0u)
        << LastErrorText();
    EXPECT_EQ(d.StatusText().toStdString(), LastErrorText());
    EXPECT_EQ(engine5_->Calls().size() - before, c.spoken);
    for (const auto& call : boxes.calls) EXPECT_EQ(call.text.indexOf("built successfully"), -1);
    EXPECT_FALSE(fs::exists(d.outputPath));
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
}

// While Stop asks, the stage at work runs to its end but the build goes no further: neither the
// next stage nor putting the output in place. Yes then stops it with the old file as it was and
// nothing of the build left; No lets it go on to its end.
TEST_F(BuildDialog, AStageThatEndsWhileStopIsAskedWaitsForTheAnswer) {
  enum Ending { kSpeech, kDubbing };
  struct Case {
    const char* what;
    Ending ending;  // the stage that ends while the question is open
    int format;
    int answer;
  } cases[] = {
      // The next stage waits.
      {"speech, WAVE, Yes", kSpeech, CBuildAudioDialog::kFormatWave, IDYES},
      {"speech, WAVE, No", kSpeech, CBuildAudioDialog::kFormatWave, IDNO},
      // Putting the wave in place waits.
      {"dubbing, WAVE, Yes", kDubbing, CBuildAudioDialog::kFormatWave, IDYES},
      {"dubbing, WAVE, No", kDubbing, CBuildAudioDialog::kFormatWave, IDNO},
      // Handing the wave to the encoder waits.
      {"dubbing, MP3, Yes", kDubbing, CBuildAudioDialog::kFormatMp3, IDYES},
      {"dubbing, MP3, No", kDubbing, CBuildAudioDialog::kFormatMp3, IDNO},
  };
  engine5_->SetDelayPerWordMs(20);
  QString text;
  for (int i = 0; i < 20; ++i) text += QStringLiteral("word ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool mp3 = c.format == CBuildAudioDialog::kFormatMp3;
    const std::string output = OldOutput(mp3 ? "/Story.mp3" : "/Story.wav");
    settings_.TagsEnabled = c.ending == kSpeech ? 1 : 0;
    CBuildAudioDialog& d = Open(text, c.format, 3);
    std::atomic<bool> dubbing{false}, asked{false};
    if (c.ending == kDubbing) {
      d.dubbingEnabled = 1;
      d.DubbingCheck()->setChecked(true);
      d.dubbing.playbackOn = [] { return true; };
      // The dubbing ends only once the question is open.
      d.dubbing.dubWave = [&](const std::string& in, const std::string& out, std::uint64_t*) {
        dubbing = true;
        for (int ms = 0; ms < 20000 && !asked; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fs::copy_file(in, out);
        return 1;
      };
    }
    std::vector<QString> texts;
    bool held = false;
    plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall& call) {
      texts.push_back(call.text);
      if (!call.text.contains(QStringLiteral("really want to stop"))) return int(IDOK);
      asked = true;
      // The answer comes once the stage has ended (or, were it not held, the build).
      testenv::SpinUntil([&] { return d.Held() || ends_ > 0; }, 20000);
      held = d.Held();
      return c.answer;
    });
    d.OnOK();
    if (c.ending == kSpeech)
      ASSERT_TRUE(testenv::SpinUntil([&] { return fs::exists(WorkFolderIn(temp_) + "/Story_Step1_Speech.wav"); }));
    else
      ASSERT_TRUE(testenv::SpinUntil([&] { return dubbing.load(); }));
    d.OnStop();
    if (c.answer == IDNO) Ended();
    plat::ui::SetMessageBoxHook({});
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Performing audio file generation, do you really want to stop?");
    EXPECT_TRUE(held);
    EXPECT_EQ(ends_, 1);
    if (c.answer == IDYES) {
      EXPECT_EQ(code_, QDialog::Rejected);
      EXPECT_EQ(d.result, CBuildAudioDialog::kResultNone);
      EXPECT_EQ(LastErrorText(), Trimmed(SystemErrorText(ERROR_CANCELLED)));
      EXPECT_EQ(texts.size(), 1u);  // no "built successfully!"
      EXPECT_TRUE(testenv::ReadFile(output) == "the old one") << "the old file was replaced";
    } else {
      EXPECT_EQ(code_, QDialog::Accepted);
      EXPECT_EQ(d.result, CBuildAudioDialog::kResultBuilt);
      if (mp3) {
        // The wave waits for the encoder; the old MP3 stays until the encoded one replaces it.
        EXPECT_TRUE(fs::exists(d.waveName));
        EXPECT_TRUE(testenv::ReadFile(output) == "the old one") << "the old file was replaced";
        d.RemoveBuildFiles();
      } else {
        EXPECT_NE(testenv::ReadFile(output), "the old one");
      }
    }
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{fs::path(output).filename().string()});
    EXPECT_TRUE(FilesIn(temp_).empty());
    fs::remove(output);
  }
}

// A speech file that refuses the step's sound part way (here past a lowered size limit, as a
// step past 4 GB does) fails the build with the limit's message, from either engine and for
// either format: never "built successfully" for a cut step, and an old output stays as it was.
TEST_F(BuildDialog, ASpeechFileThatRefusesItsSoundFailsTheBuild) {
  settings_.TagsEnabled = 0;
  QString words;
  for (int i = 0; i < 20; ++i) words += QStringLiteral("word ");
  struct Case {
    const char* what;
    const char* voice;
    int format;
    const char* output;
  } cases[] = {
      {"newer engine, WAVE", "Fake English", CBuildAudioDialog::kFormatWave, "/Story.wav"},
      {"newer engine, MP3", "Fake English", CBuildAudioDialog::kFormatMp3, "/Story.mp3"},
      {"older engine, WAVE", "fake2", CBuildAudioDialog::kFormatWave, "/Story.wav"},
      {"older engine, MP3", "fake2", CBuildAudioDialog::kFormatMp3, "/Story.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = OldOutput(c.output);
    plat::ui::ScriptedMessageBoxes boxes;
    // 20 words of 4 letters: 9000 samples at 8000 Hz, 18000 at 16000 Hz; far more than 4000 bytes.
    fixtures::WaveLimit limit(4000);
    fixtures::SpeechFileLimit speechLimit(4000);
    CBuildAudioDialog& d = Open(words, c.format, 2 /* 16000 Hz */);
    d.voiceIndex = FindVoice(c.voice, kFindVoiceName);
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    EXPECT_EQ(code_, QDialog::Rejected);
    EXPECT_NE(d.result, CBuildAudioDialog::kResultBuilt);
    EXPECT_EQ(LastErrorText(), output + " would pass the 4000 bytes of sound a wave file can hold: " +
                                   Trimmed(SystemErrorText(ERROR_ARITHMETIC_OVERFLOW)));
    for (const auto& call : boxes.calls) EXPECT_EQ(call.text.indexOf("built successfully"), -1);
    EXPECT_EQ(testenv::ReadFile(output), "the old one");
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
}

// A sparse wave of `dataBytes` bytes of 8000 Hz mono 16-bit silence whose header sizes are cut
// to 32 bits as a writer that does not check them cuts them: its length costs no disk.
std::string SparseWave(const std::string& path, std::uint64_t dataBytes) {
  auto le32 = [](std::uint64_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string fmt = le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) +
                          std::string("\x02\x00\x10\x00", 4);
  const std::string head = "RIFF" + le32(36 + dataBytes) + "WAVE" + "fmt " + fmt + "data" + le32(dataBytes);
  testenv::WriteFile(path, head);
  EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + dataBytes)), 0);
  return path;
}

// An audio tag naming a file that is there but cannot be read as sound fails the build, naming
// that file and what is wrong with it, as the encoder programs say it; it is never built without
// its sound. A wave longer than its header can describe is refused before anything is copied, as
// reading refuses it. The old output stays as it was.
TEST_F(BuildDialog, AnAudioTagsFileThatCannotBeReadFailsTheBuildNamingIt) {
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/cut.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000,
                                   fixtures::Sine(440, 8000)));
  ASSERT_EQ(::truncate((dir_ + "/cut.wav").c_str(), 30), 0);
  testenv::WriteFile(dir_ + "/notes.wav", "not a sound at all, only words");
  SparseWave(dir_ + "/huge.wav", 0x100000000ull + 16000);
  struct Case {
    std::string file;  // as the tag names it, and its full name
    std::string full;
    std::string context;  // before the reason
    std::uint32_t reason;
  } cases[] = {
      {"cut.wav", dir_ + "/cut.wav", "Error occurs while opening " + dir_ + "/cut.wav", ERROR_SOUND_HEADER_CUT},
      {"notes.wav", dir_ + "/notes.wav", "Error occurs while opening " + dir_ + "/notes.wav", ERROR_BAD_FORMAT},
      {"huge.wav", dir_ + "/huge.wav", WaveLimitContext(dir_ + "/huge.wav"), ERROR_ARITHMETIC_OVERFLOW},
      // A regular file whose reading fails part way.
      {"/proc/self/mem", "/proc/self/mem", "Error occurs while opening /proc/self/mem", ERROR_IO_DEVICE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string output = testenv::WriteFile(dir_ + "/Story.wav", "the old one");
    ends_ = 0;
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QStringLiteral("Hi <audio src=\"%1\"/>there").arg(QString::fromStdString(c.file)),
                                CBuildAudioDialog::kFormatWave, 2);
    d.OnOK();
    // Nothing of the refused wave is copied: the build's folder never holds more than a header.
    std::uintmax_t copied = 0;
    testenv::SpinUntil([&] {
      const std::string work = WorkFolderIn(temp_);
      if (!work.empty())
        for (const auto& e : fs::directory_iterator(work)) copied = std::max(copied, e.file_size());
      return ends_ > 0 || !d.Building();
    });
    EXPECT_FALSE(d.Building());
    EXPECT_NE(d.result, CBuildAudioDialog::kResultBuilt);
    EXPECT_EQ(LastErrorText(), c.context + ": " + Trimmed(SystemErrorText(c.reason)));
    if (c.reason == ERROR_ARITHMETIC_OVERFLOW) {
      EXPECT_EQ(copied, 0u);
    }
    for (const auto& call : boxes.calls) EXPECT_EQ(call.text.indexOf("built successfully"), -1);
    EXPECT_EQ(testenv::ReadFile(output), "the old one");
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
}

// A long audio tag's file is copied while the window goes on answering, and a stop (or Exit)
// during the copy is served at once: the copy ends between two blocks, the old output stays and
// nothing of the build is left. The wave is sparse: only what the copy writes costs disk.
TEST_F(BuildDialog, AStopDuringTheCopyOfALongAudioFileIsServedAtOnce) {
  const std::uint64_t bytes = 1ull << 30;
  SparseWave(dir_ + "/big.wav", bytes);
  const struct {
    const char* what;
    bool exit;
  } cases[] = {{"Stop", false}, {"Exit", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = OldOutput("/Story.wav");
    CBuildAudioDialog& d =
        Open(QStringLiteral("Big. <audio src=\"big.wav\"/> After."), CBuildAudioDialog::kFormatWave, 0);
    d.OnOK();
    // Start has come back with the copy under way, not done.
    ASSERT_TRUE(d.Building()) << d.StatusText().toStdString();
    const std::string work = WorkFolderIn(temp_);
    ASSERT_FALSE(work.empty());
    auto copiedBytes = [&] {
      std::uintmax_t n = 0;
      for (const auto& e : fs::directory_iterator(work)) n = std::max(n, e.file_size());
      return n;
    };
    EXPECT_LT(copiedBytes(), bytes);
    // The window's own calls run while the copy goes on.
    bool served = false;
    QMetaObject::invokeMethod(&d, [&] { served = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(testenv::SpinUntil([&] { return served; }));
    EXPECT_TRUE(d.Building());
    EXPECT_LT(copiedBytes(), bytes);
    EXPECT_TRUE(d.StopButton()->isEnabled());

    plat::ui::ScriptedMessageBoxes yes({IDYES});
    QElapsedTimer stopping;
    stopping.start();
    if (c.exit)
      d.OnCancel();
    else
      d.OnStop();
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_EQ(ends_, 1);
    EXPECT_EQ(d.result, CBuildAudioDialog::kResultNone);
    EXPECT_EQ(yes.calls.size(), 1u);
    EXPECT_TRUE(FilesIn(temp_).empty());
    ASSERT_TRUE(testenv::HandleQueuedCalls());
    EXPECT_EQ(ends_, 1);
    EXPECT_TRUE(Spoken().empty());
    EXPECT_EQ(testenv::ReadFile(output), "the old one");
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"Story.wav", "big.wav"}));
  }
}

// The end of a build checks that its result holds all the sound its steps made: a step whose
// sound was cut after it was made (here its file, between its resampling and the link) fails
// the build naming the step, for either format, and the old output stays as it was.
TEST_F(BuildDialog, AResultMissingSoundAStepMadeFailsTheBuild) {
  engine5_->SetDelayPerWordMs(40);
  const QString text = QStringLiteral(
      "One two <voice value=\"Fake English\" rate=\"10\" volume=\"100\"/>three four five six seven eight");
  struct Case {
    const char* what;
    int format;
    const char* output;
  } cases[] = {{"WAVE", CBuildAudioDialog::kFormatWave, "/Story.wav"},
               {"MP3", CBuildAudioDialog::kFormatMp3, "/Story.mp3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = OldOutput(c.output);
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(text, c.format, 2 /* 16000 Hz */);
    d.OnOK();
    // Step 3 is being spoken: step 1 is made and waits for the link.
    std::string work;
    ASSERT_TRUE(testenv::SpinUntil([&] {
      work = WorkFolderIn(temp_);
      return !work.empty() && fs::exists(work + "/Story_Step3_Speech.wav");
    }));
    const std::string step1 = work + "/Story_Step1_Resampled.wav";
    fixtures::Sound made;
    ASSERT_TRUE(fixtures::ReadSound(step1, made));
    const auto frames = static_cast<std::uintmax_t>(made.info.frames);
    const std::uintmax_t dataStart = fs::file_size(step1) - frames * 2;
    fs::resize_file(step1, dataStart + frames / 2 * 2);
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    EXPECT_EQ(code_, QDialog::Rejected);
    EXPECT_NE(d.result, CBuildAudioDialog::kResultBuilt);
    EXPECT_EQ(LastErrorText(), "Step 1 is cut short in the built sound: " + std::to_string(frames / 2) + " of its " +
                                   std::to_string(frames) + " frames are there");
    for (const auto& call : boxes.calls) EXPECT_EQ(call.text.indexOf("built successfully"), -1);
    EXPECT_EQ(testenv::ReadFile(output), "the old one");
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
}

// A dubbed step is measured by what the dubbing says it wrote (its tempo changes the length): a
// dubbed file that holds less fails the build as a step that fell short.
TEST_F(BuildDialog, ADubbedStepThatHoldsLessThanItMadeFailsTheBuild) {
  settings_.TagsEnabled = 0;
  const std::string output = testenv::WriteFile(dir_ + "/Story.wav", "the old one");
  QString text;
  for (int i = 0; i < 30; ++i) text += QStringLiteral("word ");
  CBuildAudioDialog& d = Open(text, CBuildAudioDialog::kFormatWave, 3 /* 22050 Hz */);
  d.dubbingEnabled = 1;
  d.DubbingCheck()->setChecked(true);
  d.dubbing.playbackOn = [] { return true; };
  std::uint64_t dubbed = 0;
  d.dubbing.dubWave = [&dubbed](const std::string& in, const std::string& out, std::uint64_t* frames) {
    const int ok = DubWaveFile(in, out, 50, 0, 0, frames);
    dubbed = *frames;
    fs::resize_file(out, fs::file_size(out) - 4 * 100);  // 100 stereo frames lost on the way
    return ok;
  };
  plat::ui::ScriptedMessageBoxes boxes;
  d.OnOK();
  ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
  EXPECT_EQ(code_, QDialog::Rejected);
  ASSERT_GT(dubbed, 100u);
  EXPECT_EQ(LastErrorText(), "Step 1 is cut short in the built sound: " + std::to_string(dubbed - 100) + " of its " +
                                 std::to_string(dubbed) + " frames are there");
  EXPECT_EQ(testenv::ReadFile(output), "the old one");
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// An output that cannot be made is reported with its name and leaves nothing behind, whether
// the folder is refused at Start or the file at the end.
TEST_F(BuildDialog, AnOutputThatCannotBeMadeIsAClearErrorAndLeavesNothing) {
  for (const std::string& output : {std::string("/nonexistent-folder/Story.wav"), std::string("/proc/Story.wav")}) {
    SCOPED_TRACE(output);
    ends_ = 0;
    save_.answer = QString::fromStdString(output);
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QStringLiteral("Hello there."), CBuildAudioDialog::kFormatWave, 3);
    d.OnOK();
    testenv::SpinUntil([&] { return ends_ > 0 || !d.Building(); });
    const std::string expected = "Can not create output file " + output + ": ";
    if (ends_ == 0) {
      // Refused at Start: the error box, the dialog idle and ready for another name.
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text.toStdString().rfind(expected, 0), 0u) << boxes.calls[0].text.toStdString();
      EXPECT_TRUE(d.StartButton()->isEnabled());
    } else {
      EXPECT_EQ(code_, QDialog::Rejected);
      EXPECT_EQ(LastErrorText().rfind(expected, 0), 0u) << LastErrorText();
    }
    EXPECT_TRUE(FilesIn(temp_).empty());
    EXPECT_FALSE(fs::exists(output));
  }
}

// An output name that is a pipe, a device or a folder, or a link into a folder that is missing,
// is refused at Start, saying what it is, and stays as it was: nothing is spoken, and nothing
// waits for a reader of the pipe.
TEST_F(BuildDialog, AnOutputThatIsNoRegularFileIsRefusedByWhatItIs) {
  const std::string dir = testenv::MakeTempDir("out");
  ASSERT_EQ(::mkfifo((dir + "/pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.wav").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("gone/nothere.wav", (dir + "/lost.wav").c_str()), 0);
  // A device node of our own, where we may make one (as root).
  const bool device = ::mknod((dir + "/null.wav").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  struct Case {
    std::string output;
    std::uint32_t error;
    mode_t type;
  } cases[] = {{dir + "/pipe.wav", ERROR_NAME_IS_PIPE, S_IFIFO},
               {dir + "/folder.wav", ERROR_NAME_IS_FOLDER, S_IFDIR},
               {dir + "/null.wav", ERROR_NAME_IS_DEVICE, S_IFCHR},
               {dir + "/lost.wav", ERROR_LINK_FOLDER_MISSING, S_IFLNK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    if (c.type == S_IFCHR && !device) continue;
    ends_ = 0;
    save_.answer = QString::fromStdString(c.output);
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QStringLiteral("Hello there."), CBuildAudioDialog::kFormatWave, 3);
    d.OnOK();
    EXPECT_FALSE(d.Building());
    ASSERT_EQ(boxes.calls.size(), 1u);
    std::string reason = SystemErrorText(c.error);
    reason.resize(reason.size() - 2);
    EXPECT_EQ(boxes.calls[0].text.toStdString(), "Can not create output file " + c.output + ": " + reason);
    EXPECT_TRUE(d.StartButton()->isEnabled());
    EXPECT_TRUE(FilesIn(temp_).empty());
    struct stat st {};
    ASSERT_EQ(::lstat(c.output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
}

// An output that is what the build reads (its document, or an audio tag's sound), by its name, a
// link to it or a hard link to it, or a name that settles to one of those, is refused before the
// dialog asks about replacing it and before any work: the message names the output and says what
// it is, nothing is spoken, and the file stays as it was.
TEST_F(BuildDialog, AnOutputThatIsWhatTheBuildReadsIsRefusedBeforeAnything) {
  const std::string document = testenv::WriteFile(dir_ + "/Story.tmf", "Hello <audio src=\"bell.wav\"/>there");
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/bell.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 800,
                                   fixtures::Sine(440, 8000)));
  const std::string bell = testenv::ReadFile(dir_ + "/bell.wav");
  for (const char* name : {"Story.tmf", "bell.wav"}) {
    const std::string stem = fs::path(name).stem().string(), extension = fs::path(name).extension().string();
    ASSERT_EQ(::symlink(name, (dir_ + "/" + stem + "-link" + extension).c_str()), 0);
    ASSERT_EQ(::link((dir_ + "/" + name).c_str(), (dir_ + "/" + stem + "-hard" + extension).c_str()), 0);
  }
  const std::string theDocument = Trimmed(SystemErrorText(ERROR_NAME_IS_DOCUMENT_READ));
  const std::string aSound = Trimmed(SystemErrorText(ERROR_NAME_IS_SOUND_READ));
  struct Row {
    const char* typed;
    int format;
    const char* output;  // what the typed name settles to
    const std::string& reason;
  };
  const Row rows[] = {
      {"Story.tmf", CBuildAudioDialog::kFormatMp3, "Story.tmf", theDocument},
      {"Story-link.tmf", CBuildAudioDialog::kFormatWave, "Story-link.tmf", theDocument},
      {"Story-hard.tmf", CBuildAudioDialog::kFormatMp3, "Story-hard.tmf", theDocument},
      {"bell.wav", CBuildAudioDialog::kFormatWave, "bell.wav", aSound},
      {"bell-link.wav", CBuildAudioDialog::kFormatMp3, "bell-link.wav", aSound},
      {"bell-hard.wav", CBuildAudioDialog::kFormatWave, "bell-hard.wav", aSound},
      {"bell.aiff", CBuildAudioDialog::kFormatWave, "bell.wav", aSound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    save_.answer = QString::fromStdString(dir_ + "/" + row.typed);
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QString::fromStdString(testenv::ReadFile(document)), row.format, 0);
    d.OnOK();
    const std::string refusal = "Can not create output file " + dir_ + "/" + row.output + ": " + row.reason;
    EXPECT_EQ(save_.refusal.toStdString(), refusal);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.toStdString(), refusal);
    EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_FALSE(d.Building());
    EXPECT_TRUE(d.StartButton()->isEnabled());
    EXPECT_TRUE(Spoken().empty());
    EXPECT_TRUE(FilesIn(temp_).empty());
    EXPECT_EQ(testenv::ReadFile(document), "Hello <audio src=\"bell.wav\"/>there");
    EXPECT_EQ(testenv::ReadFile(dir_ + "/bell.wav"), bell);
  }
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"Story-hard.tmf", "Story-link.tmf", "Story.tmf", "bell-hard.wav",
                                                     "bell-link.wav", "bell.wav"}));
}

// The temporary folder may be the document's and the output's folder, holding the user's files
// of the very names a build uses: none of them is taken, replaced or deleted, and the output is
// replaced only by a finished file.
TEST_F(BuildDialog, UserFilesOfTheBuildsNamesBesideItAreLeftAlone) {
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/bell.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000,
                                   fixtures::Sine(440, 8000)));
  const std::vector<std::string> userNames = {"Story.wav", "Story.mp3", "Story_Playback.wav",
                                              "Story_Step1_Speech.wav", "Story_Step1_Resampled.wav",
                                              "Story_Step2_Speech.wav", "Story_Step1_Resampled_Temp1.wav"};
  struct Row {
    int format;
    int tags;
    const char* output;
  };
  const Row rows[] = {
      {CBuildAudioDialog::kFormatWave, 1, "Story.wav"},
      {CBuildAudioDialog::kFormatWave, 0, "Story.wav"},
      {CBuildAudioDialog::kFormatMp3, 1, "Story.mp3"},
      {CBuildAudioDialog::kFormatMp3, 0, "Story.mp3"},
  };
  settings_.temporaryPath = dir_ + "/";
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.output) + (row.tags ? " with tags" : " without tags"));
    for (const std::string& name : userNames) testenv::WriteFile(dir_ + "/" + name, "user's " + name);
    settings_.TagsEnabled = row.tags;
    ends_ = 0;
    save_.answer = QString::fromStdString(dir_ + "/" + row.output);  // exists: the user agreed to replace it
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QStringLiteral("One <audio src=\"bell.wav\"/>two"), row.format, 0);
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    ASSERT_EQ(d.result, CBuildAudioDialog::kResultBuilt) << LastErrorText();
    for (const std::string& name : userNames) {
      if (row.format == CBuildAudioDialog::kFormatWave && name == row.output) continue;
      EXPECT_EQ(testenv::ReadFile(dir_ + "/" + name), "user's " + name) << name;
    }
    if (row.format == CBuildAudioDialog::kFormatWave) {
      fixtures::Sound out;
      EXPECT_TRUE(fixtures::ReadSound(dir_ + "/Story.wav", out));
    } else {
      // The wave waits for the engine in the build's own folder.
      EXPECT_EQ(plat::files::FolderPart(d.waveName), plat::files::FolderPart(d.mp3Name));
      EXPECT_NE(plat::files::FolderPart(d.waveName), dir_ + "/");
      d.RemoveBuildFiles();
    }
    std::vector<std::string> expected = userNames;
    expected.push_back("bell.wav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir_), expected);
  }
}

// A step that cannot be written (here the copy of an audio tag's file, cut short by a file size
// limit as by a full disk) fails the build with what and why; it is never built without it.
TEST_F(BuildDialog, AnAudioFileThatCannotBeCopiedFailsTheBuild) {
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/long.wav", 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050 * 3,
                                   fixtures::Sine(440, 22050)));
  plat::ui::ScriptedMessageBoxes boxes;
  CBuildAudioDialog& d = Open(QStringLiteral("One <audio src=\"long.wav\"/>two"), CBuildAudioDialog::kFormatWave, 3);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const struct rlimit small = {64 * 1024, old.rlim_max};
  auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  d.OnOK();
  // The copy runs on a worker: the limit holds until it has failed.
  testenv::SpinUntil([&] { return !d.Building(); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_EQ(boxes.calls.size(), 1u);
  const std::string expected =
      "Error occurs while copying " + dir_ + "/long.wav: " + Trimmed(SystemErrorText(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(Trimmed(boxes.calls[0].text.toStdString()), expected);
  EXPECT_EQ(d.StatusText().toStdString(), LastErrorText());
  EXPECT_FALSE(d.Building());
  EXPECT_EQ(ends_, 0);
  EXPECT_TRUE(Spoken().empty());
  EXPECT_FALSE(fs::exists(dir_ + "/Story.wav"));
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// A step whose resampling the temporary folder cannot take (here a file size limit, as a full
// disk: the copy fits, the sound at 48000 Hz does not) fails the build at once, naming the step
// and the work file, and leaves nothing in the folder.
TEST_F(BuildDialog, AResamplingTheDiskCannotTakeNamesItsStepAndFile) {
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/short.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050,
                                   fixtures::Sine(440, 22050)));
  CBuildAudioDialog& d = Open(QStringLiteral("One <audio src=\"short.wav\"/>two"), CBuildAudioDialog::kFormatWave, 6);
  {
    testenv::FileSizeLimit full(64 * 1024);
    d.OnOK();
    ASSERT_TRUE(Ended());
  }
  const std::string said = LastErrorText();
  EXPECT_EQ(said.rfind("Error occurs while resampling step 2 into " + temp_, 0), 0u) << said;
  const std::string reason = ".wav: " + Trimmed(SystemErrorText(ERROR_FILE_TOO_LARGE));
  ASSERT_GT(said.size(), reason.size());
  EXPECT_EQ(said.substr(said.size() - reason.size()), reason);
  EXPECT_EQ(code_, QDialog::Rejected);
  EXPECT_FALSE(fs::exists(dir_ + "/Story.wav"));
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// A step whose speech file the temporary folder cannot take even in its header (a file size
// limit, as a full disk) fails the build naming that work file and the reason, from either engine
// (the newer one's build ends, the older one's says it from the open dialog).
TEST_F(BuildDialog, ASpeechFileTheDiskCannotTakeIsNamedWithTheReason) {
  settings_.TagsEnabled = 0;
  for (const char* voice : {"Fake English", "fake2"}) {
    SCOPED_TRACE(voice);
    ends_ = 0;
    CBuildAudioDialog& d = Open(QStringLiteral("Hello there"), CBuildAudioDialog::kFormatWave, 3);
    d.voiceIndex = FindVoice(voice, kFindVoiceName);
    ASSERT_GE(d.voiceIndex, 0);
    plat::ui::ScriptedMessageBoxes boxes;
    {
      testenv::FileSizeLimit full(16);
      d.OnOK();
      ASSERT_TRUE(testenv::SpinUntil([&] { return ends_ > 0 || !boxes.calls.empty(); }, 20000));
    }
    const std::string said = LastErrorText();
    EXPECT_EQ(said.rfind("Error occurs while writing " + temp_ + "/", 0), 0u) << said;
    const std::string reason = ".wav: " + Trimmed(SystemErrorText(ERROR_FILE_TOO_LARGE));
    ASSERT_GT(said.size(), reason.size());
    EXPECT_EQ(said.substr(said.size() - reason.size()), reason) << said;
    EXPECT_FALSE(fs::exists(dir_ + "/Story.wav"));
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
}

// The engine's texts name the hidden file beside the output that it was to write; the user is
// shown the output's name in its place, alone or in its path.
TEST_F(BuildDialog, EngineTextsNameTheOutputNotTheHiddenFile) {
  CBuildAudioDialog& d = Open(QStringLiteral("x"), CBuildAudioDialog::kFormatMp3, 0);
  d.outputPath = dir_ + "/full.mp3";
  d.encoderOutput = dir_ + "/.full.mp3.e5oRFK";
  const std::pair<std::string, std::string> rows[] = {
      {"Can not create output file .full.mp3.e5oRFK: There is not enough space on the disk.",
       "Can not create output file full.mp3: There is not enough space on the disk."},
      {"Error occurs while writing " + dir_ + "/.full.mp3.e5oRFK: x", "Error occurs while writing " + dir_ + "/full.mp3: x"},
      {"The operation was canceled by the user.", "The operation was canceled by the user."},
  };
  for (const auto& [engine, shown] : rows) EXPECT_EQ(d.NamingTheOutput(engine), shown);
  d.encoderOutput.clear();
}

TEST_F(BuildDialog, AMissingTemporaryFolderIsRefusedAtStart) {
  settings_.temporaryPath = dir_ + "/gone/";
  plat::ui::ScriptedMessageBoxes boxes;
  CBuildAudioDialog& d = Open(QStringLiteral("Hello"), CBuildAudioDialog::kFormatWave, 3);
  d.OnOK();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text.toStdString().rfind("Can't access temporary path " + dir_ + "/gone: ", 0), 0u)
      << boxes.calls[0].text.toStdString();
  EXPECT_EQ(save_.asked, 0);
  EXPECT_FALSE(d.Building());
}

// A name typed without extension gets the format's: the save dialog is given it to add, and
// where a dialog leaves the name as typed, replacing the file with the extension is asked here.
TEST_F(BuildDialog, TheDefaultExtensionIsAddedAndItsFileNotReplacedUnasked) {
  testenv::WriteFile(dir_ + "/Taken.wav", "keep me");
  struct Case {
    const char* typed;
    int answer;
    const char* output;  // "" when no build starts
    int questions;
  } cases[] = {{"Fresh", IDYES, "Fresh.wav", 0}, {"Taken", IDNO, "", 1}, {"Taken", IDYES, "Taken.wav", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ends_ = 0;
    save_.answer = QString::fromStdString(dir_ + "/" + c.typed);
    plat::ui::ScriptedMessageBoxes boxes({c.answer});
    CBuildAudioDialog& d = Open(QStringLiteral("Hello"), CBuildAudioDialog::kFormatWave, 3);
    d.OnOK();
    if (*c.output) {
      ASSERT_TRUE(Ended());
      EXPECT_EQ(d.outputPath, dir_ + "/" + c.output);
      EXPECT_NE(testenv::ReadFile(d.outputPath), "keep me");
    } else {
      EXPECT_FALSE(d.Building());
      EXPECT_EQ(testenv::ReadFile(dir_ + "/Taken.wav"), "keep me");
    }
    int asked = 0;
    for (const auto& call : boxes.calls) asked += call.text.contains(QStringLiteral("already exists")) ? 1 : 0;
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(save_.suffix, QStringLiteral("wav"));
  }
}

// The file holds what its name says, whichever format the box showed: the suite's programs read
// a sound file by its extension.
TEST_F(BuildDialog, ANameWithASoundFormatsExtensionGetsWhatItSays) {
  settings_.TagsEnabled = 0;
  const int mp3 = CBuildAudioDialog::kFormatMp3, wave = CBuildAudioDialog::kFormatWave;
  struct Case {
    int chosen;
    const char* typed;
    int built;
    const char* output;
  } cases[] = {
      // The other format's extension: the build follows it, and the box shows it.
      {mp3, "One.wav", wave, "One.wav"},
      {mp3, "TWO.WAV", wave, "TWO.WAV"},
      {wave, "Three.mp3", mp3, "Three.mp3"},
      // A format the build does not make: the chosen one's extension takes its place.
      {wave, "Four.aiff", wave, "Four.wav"},
      {mp3, "Five.mp2", mp3, "Five.mp3"},
      // Any other name is kept as typed.
      {wave, "Six.text", wave, "Six.text"},
      {mp3, "Seven.v2", mp3, "Seven.v2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ends_ = 0;
    save_.answer = QString::fromStdString(dir_ + "/" + c.typed);
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QStringLiteral("Hello"), c.chosen, 3);
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    EXPECT_EQ(d.result, CBuildAudioDialog::kResultBuilt);
    EXPECT_EQ(d.outputPath, dir_ + "/" + c.output);
    EXPECT_EQ(d.outputFormatIndex, c.built);
    EXPECT_EQ(d.FormatCombo()->currentIndex(), c.built);
    EXPECT_EQ(settings_.defaultConversionFormat, c.built);
    if (c.built == wave) {
      EXPECT_EQ(testenv::ReadFile(d.outputPath).substr(0, 4), "RIFF");
    } else {
      // The wave waits for the engine, which writes the MP3 under a hidden name beside the output.
      EXPECT_EQ(plat::files::FolderPart(d.encoderOutput), dir_ + "/");
      EXPECT_FALSE(fs::exists(d.outputPath));
    }
    if (std::string(c.typed) != c.output) {
      EXPECT_FALSE(fs::exists(dir_ + "/" + c.typed));
    }
    d.RemoveBuildFiles();
  }
}

// A name that gets another extension is another file, which the save dialog did not ask about.
TEST_F(BuildDialog, ANameChangedToTheFormatsExtensionIsNotReplacedUnasked) {
  settings_.TagsEnabled = 0;
  const std::string taken = testenv::WriteFile(dir_ + "/Taken.wav", "keep me");
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    ends_ = 0;
    save_.answer = QString::fromStdString(dir_ + "/Taken.aiff");
    plat::ui::ScriptedMessageBoxes boxes({answer});
    CBuildAudioDialog& d = Open(QStringLiteral("Hello"), CBuildAudioDialog::kFormatWave, 3);
    d.OnOK();
    ASSERT_GE(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.toStdString(), taken + " already exists.\nDo you want to replace it?");
    if (answer == IDNO) {
      EXPECT_FALSE(d.Building());
      EXPECT_EQ(testenv::ReadFile(taken), "keep me");
    } else {
      ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
      EXPECT_EQ(d.outputPath, taken);
      EXPECT_EQ(testenv::ReadFile(taken).substr(0, 4), "RIFF");
    }
  }
}

// With tags off, a filled dubbing hook dubs the single step after resampling: a tempo of +50%
// leaves two thirds of the length.
TEST_F(BuildDialog, TheDubbingHookDubsASingleStep) {
  settings_.TagsEnabled = 0;
  QString text;
  for (int i = 0; i < 30; ++i) text += QStringLiteral("word ");
  double seconds[2] = {0, 0};
  for (int dubbed = 0; dubbed < 2; ++dubbed) {
    SCOPED_TRACE(dubbed);
    ends_ = 0;
    save_.answer = QString::fromStdString(dir_ + "/Dub" + std::to_string(dubbed) + ".wav");
    CBuildAudioDialog& d = Open(text, CBuildAudioDialog::kFormatWave, 3 /* 22050 Hz */);
    d.dubbingEnabled = dubbed;
    d.DubbingCheck()->setChecked(dubbed != 0);
    d.dubbing.playbackOn = [] { return true; };
    d.dubbing.dubWave = [](const std::string& in, const std::string& out, std::uint64_t* frames) {
      return DubWaveFile(in, out, 50, 0, 0, frames);
    };
    plat::ui::ScriptedMessageBoxes boxes;
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    ASSERT_EQ(code_, QDialog::Accepted) << LastErrorText();
    fixtures::Sound out;
    ASSERT_TRUE(fixtures::ReadSound(d.outputPath, out));
    EXPECT_EQ(out.info.samplerate, 22050);
    EXPECT_EQ(out.info.channels, 2);
    seconds[dubbed] = static_cast<double>(out.info.frames) / 22050;
    EXPECT_TRUE(FilesIn(temp_).empty());
  }
  EXPECT_NEAR(seconds[1] / seconds[0], 2.0 / 3.0, 0.05);
}

// A dubbed file that cannot take the wave's place fails the build naming that file, not the wave.
TEST_F(BuildDialog, ADubbedFileThatCannotBePlacedIsNamed) {
  settings_.TagsEnabled = 0;
  CBuildAudioDialog& d = Open(QStringLiteral("word word word"), CBuildAudioDialog::kFormatWave, 3);
  d.dubbingEnabled = 1;
  d.DubbingCheck()->setChecked(true);
  d.dubbing.playbackOn = [] { return true; };
  d.dubbing.dubWave = [](const std::string&, const std::string&, std::uint64_t*) { return 1; };  // says done, wrote nothing
  plat::ui::ScriptedMessageBoxes boxes;
  d.OnOK();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(code_, QDialog::Rejected);
  const std::string reason = Trimmed(SystemErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(LastErrorText().rfind("Error occurs while opening " + temp_ + "/", 0), 0u) << LastErrorText();
  EXPECT_NE(LastErrorText().find("_Playback.wav: " + reason), std::string::npos) << LastErrorText();
  EXPECT_FALSE(fs::exists(dir_ + "/Story.wav"));
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// The older engine speaks from the user-interface thread; its notices drive the step.
TEST_F(BuildDialog, TheOlderEngineSpeaksItsStepsToo) {
  CBuildAudioDialog& d = Open(QStringLiteral("Hello <voice value=\"fake2\" rate=\"10\" volume=\"100\"/>there"),
                              CBuildAudioDialog::kFormatWave, 1 /* 11025 Hz */);
  plat::ui::ScriptedMessageBoxes boxes;
  d.OnOK();
  ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
  EXPECT_EQ(code_, QDialog::Accepted);
  ASSERT_EQ(engine4_->Calls().size(), 1u);
  EXPECT_EQ(engine4_->Calls()[0].voice, "fake2");
  EXPECT_EQ(engine4_->Calls()[0].text, "there");
  fixtures::Sound out;
  ASSERT_TRUE(fixtures::ReadSound(d.outputPath, out));
  EXPECT_EQ(out.info.samplerate, 11025);
  // "Hello" from the newer engine, "there" from the older one (16000 Hz, 100 samples a letter).
  EXPECT_NEAR(static_cast<double>(out.info.frames) / 11025, 550.0 / 8000 + 550.0 / 16000, 0.02);
  EXPECT_TRUE(FilesIn(temp_).empty());
}

// An output of the longest name its folder takes is built, WAVE or MP3, with tags and an audio
// tag: the work files' names, and the hidden one the result waits in beside the output, stay
// within what the folder takes.
TEST_F(BuildDialog, AnOutputOfTheLongestNameTheFolderTakesIsBuilt) {
  ASSERT_TRUE(fixtures::WriteSound(dir_ + "/bell.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 800,
                                   fixtures::Sine(440, 8000)));
  const long most = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(most, 10);
  for (const int format : {CBuildAudioDialog::kFormatWave, CBuildAudioDialog::kFormatMp3}) {
    const std::string output =
        dir_ + "/" + std::string(static_cast<std::size_t>(most) - 4, 'n') + (format == CBuildAudioDialog::kFormatMp3 ? ".mp3" : ".wav");
    SCOPED_TRACE(plat::files::NamePart(output).size());
    save_.answer = QString::fromStdString(output);
    ends_ = 0;
    plat::ui::ScriptedMessageBoxes boxes;
    CBuildAudioDialog& d = Open(QStringLiteral("One <audio src=\"bell.wav\"/>two"), format, 0);
    d.OnOK();
    ASSERT_TRUE(Ended()) << d.StatusText().toStdString();
    ASSERT_EQ(d.result, CBuildAudioDialog::kResultBuilt) << LastErrorText();
    if (format == CBuildAudioDialog::kFormatMp3) {
      // What the engine would make, put in place as the Build command puts it.
      ASSERT_FALSE(d.encoderOutput.empty());
      EXPECT_EQ(plat::files::FolderPart(d.encoderOutput), dir_ + "/");
      testenv::WriteFile(d.encoderOutput, "mp3 data");
      ASSERT_TRUE(d.PlaceEncodedOutput()) << LastErrorText();
      EXPECT_EQ(testenv::ReadFile(output), "mp3 data");
      d.RemoveBuildFiles();
    } else {
      fixtures::Sound out;
      EXPECT_TRUE(fixtures::ReadSound(output, out));
    }
    EXPECT_TRUE(FilesIn(temp_).empty());
    ::unlink(output.c_str());
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"bell.wav"});
  }
}

// The step's note ("Copying ...") and the scheme's name, each naming a file of a long name, leave
// the dialog as wide as it was; a status naming a long path (a temporary folder that has gone)
// leaves it as large as it was, the dubbing group too, and ends in "..." with the whole text as
// its tip.
TEST_F(BuildDialog, ALongNameNeverWidensTheDialog) {
  CBuildAudioDialog& d = Open("One.", 0, 0);
  QLabel *note = nullptr, *scheme = nullptr;
  for (QLabel* label : d.findChildren<QLabel*>()) {
    if (label->text().startsWith("Note: ")) note = label;
    if (qobject_cast<QGroupBox*>(label->parentWidget()) && label->text().isEmpty()) scheme = label;
  }
  ASSERT_NE(note, nullptr);
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(testenv::Widening(note, "Copying " + testenv::LongPath() + "..."), "");
  EXPECT_EQ(testenv::Widening(scheme, QString("a-long-scheme-name-").repeated(12) + ".sch"), "");

  const QSize size = d.size();
  auto* group = d.findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  const int groupHeight = group->height();
  settings_.temporaryPath = (testenv::LongPath() + "/gone/").toStdString();
  plat::ui::ScriptedMessageBoxes boxes;
  d.OnOK();
  ASSERT_EQ(boxes.calls.size(), 1u);
  QApplication::processEvents();
  EXPECT_EQ(d.size(), size);
  EXPECT_EQ(group->height(), groupHeight);
  plat::ui::StatusLabel* status = nullptr;
  for (auto* line : d.findChildren<plat::ui::StatusLabel*>())
    if (!line->text().isEmpty() && line->text() == d.StatusText()) status = line;
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), boxes.calls[0].text);
  EXPECT_TRUE(status->IsCut());
  EXPECT_EQ(status->ShownToolTip(), boxes.calls[0].text);
}
