// The compression dialog with the real engine program beside the tests' programs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "errortext.h"
#include "lasterror.h"
#include "messagebox.h"
#include "mp3compressdialog.h"
#include "regsettings.h"
#include "sessionend.h"
#include "soundfixtures.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// How many of the programs this process started still run (one that has ended but is not yet
// waited for does not count).
int ProgramsRunning() {
  int running = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::istringstream children(testenv::ReadFile(task.path().string() + "/children"));
    for (long long pid = 0; children >> pid;) {
      const std::string stat = testenv::ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const auto name = stat.rfind(')');
      if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z') ++running;
    }
  }
  return running;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class Compress : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::MakeTempDir("compress");
    wave_ = dir_ + "/Story.wav";
    mp3_ = dir_ + "/Story.mp3";
    output_ = dir_ + "/out/Story.mp3";
    fs::create_directory(dir_ + "/out");
  }
  void Wave(double seconds) {
    ASSERT_TRUE(fixtures::WriteSound(wave_, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                     static_cast<std::int64_t>(seconds * 44100), fixtures::Sine(440, 44100)));
  }
  CMp3CompressDialog& Open(const std::string& programFolder = PARLANTO_BIN_DIR "/") {
    dialog_ = std::make_unique<CMp3CompressDialog>(programFolder);
    dialog_->SetPacing(20);
    dialog_->WaveFileName = wave_;
    dialog_->MP3FileName = mp3_;
    dialog_->OutputFileName = output_;
    QObject::connect(dialog_.get(), &QDialog::finished, [this](int r) {
      ++ends_;
      code_ = r;
    });
    dialog_->OnInitDialog();
    return *dialog_;
  }
  bool Ended(int ms = 45000) { return testenv::SpinUntil([this] { return ends_ > 0; }, ms); }
  bool JobValuesGone() const {
    for (const char* v : {"WaveFileName", "MP3FileName", "OutputFileName"})
      if (!RegReadValue("Parlanto\\Path", v).empty()) return false;
    return RegReadValue("Parlanto\\Running", "Dravelin Caller").empty();
  }

  std::string dir_, wave_, mp3_, output_;
  std::unique_ptr<CMp3CompressDialog> dialog_;
  int ends_ = 0;
  int code_ = -1;
};

}  // namespace

// What an earlier engine left in the store is not taken for this job's.
TEST_F(Compress, EncodesThroughTheEngineDespiteAnEarlierEnginesLeftovers) {
  RegWriteValue("Parlanto\\Running", "Dravelin Error Message", "an earlier failure", REG_SZ);
  RegWriteValue("Parlanto\\Running", "Dravelin", "123456", REG_SZ);
  Wave(3);
  CMp3CompressDialog& d = Open();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(code_, QDialog::Accepted) << LastErrorText();
  EXPECT_EQ(d.StatusText().toStdString(), "Done!");
  ASSERT_TRUE(fs::exists(output_));
  EXPECT_FALSE(fs::exists(wave_));
  EXPECT_FALSE(fs::exists(mp3_));
  EXPECT_TRUE(JobValuesGone());
  fixtures::Sound decoded;
  ASSERT_TRUE(fixtures::ReadSound(output_, decoded));
  EXPECT_EQ(decoded.info.samplerate, 44100);
  EXPECT_EQ(decoded.info.channels, 2);
  EXPECT_NEAR(static_cast<double>(decoded.info.frames) / 44100, 3.0, 0.1);
  EXPECT_NEAR(fixtures::MeasureFrequency(decoded.samples, 2, 44100), 440, 5);
}

TEST_F(Compress, AnEmptyWaveIsMovedWithoutTheEngine) {
  testenv::WriteFile(wave_, "");
  Open(dir_ + "/no-engine-here/");
  ASSERT_TRUE(Ended());
  // The engine is looked for first, as its absence would fail every other job.
  EXPECT_EQ(code_, QDialog::Rejected);
  ends_ = 0;
  Open();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(code_, QDialog::Accepted);
  EXPECT_TRUE(fs::exists(output_));
  EXPECT_EQ(fs::file_size(output_), 0u);
}

TEST_F(Compress, FailuresEndWithTheirReason) {
  {
    SCOPED_TRACE("no engine program");
    Wave(1);
    Open(dir_ + "/");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(code_, QDialog::Rejected);
    EXPECT_EQ(LastErrorText(), Trimmed(SystemErrorText(ERROR_FILE_NOT_FOUND)) + " " + dir_ + "/dravelin");
  }
  {
    SCOPED_TRACE("no wave: a failure, not a success without a file");
    ends_ = 0;
    fs::remove(wave_);
    plat::ui::ScriptedMessageBoxes boxes;
    Open();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(code_, QDialog::Rejected);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.toStdString().rfind("Error occurs while opening " + wave_ + ": ", 0), 0u);
    EXPECT_FALSE(fs::exists(output_));
  }
  {
    SCOPED_TRACE("the engine's own failure");
    ends_ = 0;
    Wave(1);
    output_ = dir_ + "/missing-folder/Story.mp3";
    Open();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(code_, QDialog::Rejected);
    EXPECT_EQ(LastErrorText().rfind("Can't access output path " + dir_ + "/missing-folder: ", 0), 0u) << LastErrorText();
    EXPECT_EQ(RegReadValue("Parlanto\\Running", "Dravelin Error Message"), "");
    EXPECT_TRUE(JobValuesGone());
  }
}

// Cancel asks while the engine works, stops it, and deletes the wave and the partial MP3.
TEST_F(Compress, CancelStopsTheEngineAndDeletesItsFiles) {
  Wave(240);
  CMp3CompressDialog& d = Open();
  ASSERT_TRUE(testenv::SpinUntil([&] { return d.Percent() > 0 || ends_ > 0; }, 45000));
  ASSERT_EQ(ends_, 0);
  {
    plat::ui::ScriptedMessageBoxes no({IDNO});
    d.OnCancel();
    ASSERT_EQ(no.calls.size(), 1u);
    EXPECT_EQ(no.calls[0].text.toStdString(), "Compression is processing, do you really want to exit?");
  }
  EXPECT_EQ(ends_, 0);
  plat::ui::ScriptedMessageBoxes yes({IDYES});
  d.OnCancel();
  ASSERT_TRUE(Ended(10000));
  EXPECT_EQ(code_, QDialog::Rejected);
  EXPECT_EQ(LastErrorText(), Trimmed(SystemErrorText(ERROR_CANCELLED)));
  EXPECT_FALSE(fs::exists(wave_));
  EXPECT_FALSE(fs::exists(mp3_));
  EXPECT_FALSE(fs::exists(output_));
}

// An engine that ends while Cancel asks has written its file, but the output is put in place
// only after the dialog: Yes still stops the job, No lets it end as it would have.
TEST_F(Compress, AnEngineThatEndsWhileCancelAsksWaitsForTheAnswer) {
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    ends_ = 0;
    fs::remove(output_);
    Wave(60);
    CMp3CompressDialog& d = Open();
    ASSERT_TRUE(testenv::SpinUntil([&] { return d.StatusText().startsWith("Generating") || ends_ > 0; }, 45000));
    ASSERT_EQ(ends_, 0);
    int asked = 0;
    bool engineEnded = false;
    plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall& call) {
      ++asked;
      EXPECT_EQ(call.text.toStdString(), "Compression is processing, do you really want to exit?");
      engineEnded = testenv::SpinUntil([&] { return !d.EngineAlive(); }, 45000);
      return answer;
    });
    d.OnCancel();
    if (answer == IDNO) Ended();
    plat::ui::SetMessageBoxHook({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(engineEnded);
    EXPECT_EQ(ends_, 1);
    if (answer == IDYES) {
      EXPECT_EQ(code_, QDialog::Rejected);
      EXPECT_EQ(LastErrorText(), Trimmed(SystemErrorText(ERROR_CANCELLED)));
      EXPECT_FALSE(fs::exists(wave_));
      EXPECT_FALSE(fs::exists(mp3_));
    } else {
      EXPECT_EQ(code_, QDialog::Accepted) << LastErrorText();
      EXPECT_TRUE(fs::exists(output_));
    }
  }
}

// At a logout or kill the dialog is cancelled for the user: the engine is stopped without a
// question nobody could answer. Run in a child process, as the signal marks it as ending.
TEST_F(Compress, ASessionEndStopsTheEngineWithoutAsking) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Wave(240);
  CMp3CompressDialog& d = Open();
  EXPECT_EXIT(
      {
        const bool encoding = testenv::SpinUntil([&] { return d.Percent() > 0 || ends_ > 0; }, 45000) && ends_ == 0;
        plat::ui::ScriptedMessageBoxes boxes;
        plat::ui::EndSessionOnSignals([] {});
        ::raise(SIGTERM);
        d.reject();
        const bool stopped = Ended(10000) && code_ == QDialog::Rejected && boxes.calls.empty() &&
                             !fs::exists(mp3_) && !fs::exists(output_);
        std::exit(encoding && stopped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A cancel before the engine has shown itself asks nothing, and no engine puts a file in place
// afterwards.
TEST_F(Compress, CancelBeforeTheEngineStartsLeavesNoJob) {
  Wave(5);
  CMp3CompressDialog& d = Open();
  plat::ui::ScriptedMessageBoxes boxes;
  d.OnCancel();
  ASSERT_TRUE(Ended(10000));
  EXPECT_EQ(code_, QDialog::Rejected);
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(LastErrorText(), Trimmed(SystemErrorText(ERROR_CANCELLED)));
  // Once no engine this test started still runs, none can put a file in place any more.
  ASSERT_TRUE(testenv::SpinUntil([] { return ProgramsRunning() == 0; }, 10000));
  EXPECT_FALSE(fs::exists(wave_));
  EXPECT_FALSE(fs::exists(output_));
  EXPECT_TRUE(JobValuesGone());
}

// The job travels to the engine through the settings store: where the store is damaged or cannot
// be written, the build fails saying so and naming the store, and no engine is started to find
// nothing there.
TEST_F(Compress, AStoreThatCannotCarryTheJobIsNamedAndNoEngineStarts) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  const std::string damaged = testenv::WriteFile(dir_ + "/registry.sqlite", "not a settings store");
  Wave(1);
  setenv("HALVORN_REGISTRY", damaged.c_str(), 1);
  Open();
  const bool ended = Ended();
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
  ASSERT_TRUE(ended);
  EXPECT_EQ(code_, QDialog::Rejected);
  const std::string said = "The job could not be handed to the MP3 engine through the settings file " + damaged + ": ";
  EXPECT_EQ(LastErrorText().rfind(said, 0), 0u) << LastErrorText();
  EXPECT_GT(LastErrorText().size(), said.size());
  EXPECT_EQ(ProgramsRunning(), 0);
  EXPECT_FALSE(fs::exists(output_));
  EXPECT_EQ(testenv::ReadFile(damaged), "not a settings store");
}
