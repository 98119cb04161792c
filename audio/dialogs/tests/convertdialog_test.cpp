#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convertdialog.h"
#include "dialogservice.h"
#include "encodemp3.h"
#include "errortext.h"
#include "lasterror.h"
#include "longtext.h"
#include "messagebox.h"
#include "mp3compressdialog.h"
#include "resample.h"
#include "soundfixtures.h"
#include "sessionend.h"
#include "soundinput.h"
#include "testenv.h"
#include "wavelimits.h"

namespace {

namespace fs = std::filesystem;
using plat::ui::ScriptedMessageBoxes;

bool RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(45000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Sound files made by the reference tools, once per test program.
class ConvertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QStandardPaths::findExecutable("sox").isEmpty() || QStandardPaths::findExecutable("lame").isEmpty())
      return;
    dir_ = testenv::MakeTempDir("convert");
    const QString d = QString::fromStdString(dir_);
    ready_ = RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", d + "/tone.wav", "synth", "1", "sine", "440",
                         "sine", "660"}) &&
             RunTool("lame", {"--quiet", d + "/tone.wav", d + "/tone.mp3"}) &&
             RunTool("lame", {"--quiet", "--decode", d + "/tone.mp3", d + "/reference.wav"}) &&
             RunTool("sox", {d + "/tone.wav", d + "/tone.aiff"}) &&
             RunTool("sox", {d + "/tone.wav", "-t", "raw", "-e", "signed-integer", "-b", "16", d + "/tone.raw"}) &&
             RunTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", d + "/mono.wav", "synth", "0.5", "sine", "300"}) &&
             RunTool("lame", {"--quiet", d + "/mono.wav", d + "/mono.mp3"}) &&
             RunTool("sox", {"-n", "-r", "8000", "-c", "1", "-b", "16", d + "/short.wav", "synth", "0.01", "sine", "440"}) &&
             RunTool("lame", {"--quiet", "-t", "-b", "8", d + "/short.wav", d + "/short.mp3"});
    if (!ready_) return;
    QFile::copy(d + "/tone.mp3", d + "/LOUD.MP3");
    QFile::copy(d + "/tone.aiff", d + "/tone.sound");
    testenv::WriteFile(dir_ + "/notes.mp3", "Dear diary, this is not a song.\n");
    testenv::WriteFile(dir_ + "/notes.aiff", "Dear diary, this is not a song either.\n");
    testenv::WriteFile(dir_ + "/notes.txt", "Nor is this.\n");
    // One MPEG-2.5 frame (576 samples) alone, and a frame cut short.
    const std::string short3 = testenv::ReadFile(dir_ + "/short.mp3");
    testenv::WriteFile(dir_ + "/oneframe.mp3", short3.substr(0, 72));
    testenv::WriteFile(dir_ + "/cut.mp3", short3.substr(0, 50));
    // A pipe nobody writes to: opening it the ordinary way would wait for good.
    ::mkfifo((dir_ + "/pipe.mp3").c_str(), 0600);
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "sox and lame are needed to make the sound files";
    ConvertingFlag = 0;
    ConvertPercent = 0;
  }
  void TearDown() override { SoundInputType = kSoundByHeader; }

  static std::string In(const std::string& name) { return dir_ + "/" + name; }
  // Converts as the dialog's worker does, with the kind the name gives.
  static int Decode(const std::string& input, const std::string& output) {
    SoundInputType = SoundInputKindOf(input);
    ConvertingFlag = 1;
    const int r = DecodeMp3ToWave(input, output);
    ConvertingFlag = 0;
    SoundInputType = kSoundByHeader;
    return r;
  }
  // The canonical header's sizes agree with the file.
  static void ExpectHonestHeader(const std::string& path) {
    const std::string bytes = testenv::ReadFile(path);
    ASSERT_GE(bytes.size(), 44u);
    auto le32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                        static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(40), bytes.size() - 44);
  }

  static inline std::string dir_;
  static inline bool ready_ = false;
};

TEST(SoundInputKind, FollowsTheExtensionWhateverItsCase) {
  struct Case {
    const char* path;
    int kind;
  };
  const Case cases[] = {
      {"/m/song.mp3", kSoundMpegLayer3}, {"/m/SONG.MP3", kSoundMpegLayer3}, {"/m/a.Mp2", kSoundMpegLayer2},
      {"/m/a.mp1", kSoundMpegLayer1},    {"/m/a.RAW", kSoundRaw},           {"/m/a.aiff", kSoundAiff},
      // Read by their header.
      {"/m/a.aif", kSoundByHeader},      {"/m/a.wav", kSoundByHeader},      {"/m/noext", kSoundByHeader},
      {"/m.mp3/noext", kSoundByHeader},  {"/m/a.mp3.txt", kSoundByHeader},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundInputKindOf(c.path), c.kind) << c.path;
}

// Each kind of input becomes a 16-bit wave of the input's rate and channels, as long as the
// sound it holds.
TEST_F(ConvertTest, EachKindBecomesAWaveOfItsFormatAndLength) {
  fixtures::Sound tone, reference;
  ASSERT_TRUE(fixtures::ReadSound(In("tone.wav"), tone));
  ASSERT_TRUE(fixtures::ReadSound(In("reference.wav"), reference));
  struct Case {
    const char* input;
    int rate, channels;
    bool exact;  // the very samples of tone.wav
  };
  const Case cases[] = {
      {"tone.mp3", 44100, 2, false}, {"LOUD.MP3", 44100, 2, false}, {"mono.mp3", 16000, 1, false},
      {"tone.aiff", 44100, 2, true}, {"tone.raw", 44100, 2, true},
      {"tone.sound", 44100, 2, true},  // no known extension: an AIFF by its header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string out = testenv::MakeTempDir("out") + "/out.wav";
    SetLastError(0);
    ASSERT_EQ(Decode(In(c.input), out), 0) << GetLastError();
    ExpectHonestHeader(out);
    fixtures::Sound got;
    ASSERT_TRUE(fixtures::ReadSound(out, got));
    EXPECT_EQ(got.info.samplerate, c.rate);
    EXPECT_EQ(got.info.channels, c.channels);
    EXPECT_EQ(got.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    if (c.exact) {
      EXPECT_EQ(got.ints, tone.ints);
    } else if (c.rate == 44100) {
      // The decoder's delay is dropped: the sound starts where the encoder's reference decode
      // starts, and only the encoder's padding may follow it.
      ASSERT_GE(got.info.frames, reference.info.frames);
      EXPECT_LE(got.info.frames, reference.info.frames + 2 * 1152);
      EXPECT_TRUE(std::equal(reference.ints.begin(), reference.ints.end(), got.ints.begin()));
    } else {
      EXPECT_GE(got.info.frames, 8000);
      EXPECT_LE(got.info.frames, 8000 + 2 * 1152);
      EXPECT_NEAR(fixtures::MeasureFrequency(got.samples, 1, 16000), 300.0, 3.0);
    }
  }
}

TEST_F(ConvertTest, MpegShorterThanOneFrameCompletesWithoutAPercent) {
  const std::string out = testenv::MakeTempDir("out") + "/short.wav";
  ConvertPercent = 0;
  ASSERT_EQ(Decode(In("oneframe.mp3"), out), 0);
  EXPECT_EQ(ConvertPercent.load(), 0);
  ExpectHonestHeader(out);
  fixtures::Sound got;
  ASSERT_TRUE(fixtures::ReadSound(out, got));
  EXPECT_EQ(got.info.samplerate, 8000);
  EXPECT_EQ(got.info.channels, 1);
}

// Input that is not what its name says fails, and no wave is left behind; so does a wave that
// cannot be written to its end.
TEST_F(ConvertTest, FailuresLeaveNoWave) {
  struct Case {
    const char* input;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"notes.mp3", ERROR_BAD_FORMAT}, {"notes.aiff", ERROR_BAD_FORMAT}, {"cut.mp3", ERROR_BAD_FORMAT},
      {"notes.txt", ERROR_UNSUPPORTED_TYPE},  // neither its header nor its name says raw
      {"missing.mp3", ERROR_FILE_NOT_FOUND},
      {"pipe.mp3", ERROR_NAME_IS_PIPE},  // said as what it is, not as a broken MP3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string out = testenv::MakeTempDir("out") + "/out.wav";
    EXPECT_NE(Decode(In(c.input), out), 0);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(fs::exists(out));
  }
  const std::string out = testenv::MakeTempDir("out") + "/full.wav";
  {
    fixtures::FileSizeLimit disk(20000);
    EXPECT_NE(Decode(In("tone.mp3"), out), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  }
  EXPECT_FALSE(fs::exists(out));
}

// Answers the save dialog with a fixed name and keeps the name it proposed.
struct SaveAnswer : plat::ui::DialogService {
  QString answer;
  QString proposed;
  int asked = 0;
  QString suffix;  // the extension the dialog adds to a name typed without one
  QString refusal;  // what the conversion told the dialog of the answer, before any question
  QString SaveFileName(QWidget*, const QString&, const QString& path, const QString&,
                       const QString& defaultSuffix, const NameCheck& refuse) override {
    ++asked;
    proposed = path;
    suffix = defaultSuffix;
    refusal = refuse ? refuse(answer) : QString();
    return answer;
  }
};

// Counts the queued calls delivered to an object (a worker's report is one).
class CallsDelivered : public QObject {
 public:
  explicit CallsDelivered(QObject* target) : target_(target) { target_->installEventFilter(this); }
  ~CallsDelivered() override { target_->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }

 private:
  QObject* target_;
};

class ConvertDialogTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    plat::ui::SetDialogs(&save_);
  }
  void TearDown() override {
    plat::ui::SetDialogs(nullptr);
    ConvertTest::TearDown();
  }
  // However fast the machine decodes, the dialog's conversion waits once a hundredth of the
  // input is written, until it is stopped (or 45 s have passed); `held` turns true as it waits.
  static void HoldMidway(CConvertDialog& dialog, std::atomic<bool>& held) {
    dialog.SetBlockWritten([&held] {
      if (held.load() || ConvertPercent.load() < 1) return;
      held = true;
      for (int ms = 0; ms < 45000 && ConvertingFlag.load() != 0; ++ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  // An MPEG file of `parts` two-second tones one after another, made in folder under name (the
  // tone's own files go again); empty when sox or lame failed.
  static std::string ToneMp3(const std::string& folder, const std::string& name, int parts) {
    const QString d = QString::fromStdString(folder);
    if (!RunTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", d + "/part.wav", "synth", "2", "sine", "500"}) ||
        !RunTool("lame", {"--quiet", "-t", d + "/part.wav", d + "/part.mp3"}))
      return {};
    const std::string part = testenv::ReadFile(folder + "/part.mp3");
    std::string mp3;
    for (int i = 0; i < parts; ++i) mp3 += part;
    fs::remove(folder + "/part.wav");
    fs::remove(folder + "/part.mp3");
    return testenv::WriteFile(folder + "/" + name, mp3);
  }
  SaveAnswer save_;
};

TEST_F(ConvertDialogTest, ConvertsToTheChosenWaveAndSaysSo) {
  const std::string folder = testenv::MakeTempDir("dlg");
  struct Case {
    const char* input;
    std::string answer;  // as the save dialog returns it
    std::string wave;    // what is written
  };
  const Case cases[] = {
      {"tone.mp3", folder + "/first.wav", folder + "/first.wav"},
      {"LOUD.MP3", folder + "/second", folder + "/second.wav"},  // the default extension
      {"tone.aiff", folder + "/first.wav", folder + "/first.wav"},  // an old wave is replaced
      // A name with another sound format's extension would be refused by the suite as that
      // format: the wave's extension takes its place. Any other name is kept as typed.
      {"tone.mp3", folder + "/third.mp3", folder + "/third.wav"},
      {"tone.raw", folder + "/Fourth.AIFF", folder + "/Fourth.wav"},
      {"tone.mp3", folder + "/fifth.snd", folder + "/fifth.snd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    save_.answer = QString::fromStdString(c.answer);
    CConvertDialog dialog;
    dialog.SetInputName(QString::fromStdString(In(c.input)));
    ScriptedMessageBoxes boxes;
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.OutputName().toStdString(), c.wave);
    if (c.answer != c.wave && fs::path(c.answer).has_extension()) {
      EXPECT_FALSE(fs::exists(c.answer));
    }
    const std::string stem = fs::path(c.input).stem().string();
    EXPECT_EQ(save_.proposed.toStdString(), dir_ + "/" + stem + ".wav");
    EXPECT_EQ(save_.suffix, QStringLiteral("wav"));
    const std::string name = fs::path(c.wave).filename().string();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.toStdString(), name + " converted successfully!");
    EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(dialog.Progress()->value(), 100);
    ExpectHonestHeader(c.wave);
    fixtures::Sound got;
    ASSERT_TRUE(fixtures::ReadSound(c.wave, got));
    EXPECT_GE(got.info.frames, 44100);
  }
}

// What stops a conversion before it starts: the user, or a name that cannot be used.
TEST_F(ConvertDialogTest, RefusalsBeforeConverting) {
  const std::string folder = testenv::MakeTempDir("dlg");
  // Sound read by its header, under a name that stays as typed.
  const std::string input = folder + "/keep.sound";
  fs::copy_file(In("tone.sound"), input);
  const std::string inputBytes = testenv::ReadFile(input);
  struct Case {
    const char* name;
    std::string input;
    std::string answer;  // empty: the save dialog is cancelled
    std::string message; // empty: none
    bool there = false;  // the answer names something that must stay
  };
  const Case cases[] = {
      {"save dialog cancelled", In("tone.mp3"), "", ""},
      // The sound being converted, under its name or another, is never written over, nor asked
      // about; neither is the file a link leads to in a folder that is missing.
      {"output is the input", input, input,
       "Can not create output file " + input + ": The name is a sound file being read, which is never written over."},
      {"output is a hard link to the input", input, folder + "/hard.sound",
       "Can not create output file " + folder + "/hard.sound: The name is a sound file being read, which is never "
       "written over.",
       true},
      {"output is a link into a missing folder", In("tone.mp3"), folder + "/lost.wav",
       "Can not create output file " + folder + "/lost.wav: The name is a symbolic link to a file in a folder that "
       "does not exist, so nothing can be written there.",
       true},
      {"no such folder", In("tone.mp3"), folder + "/gone/x.wav",
       "Can't access output path " + folder + "/gone: The system cannot find the path specified."},
      {"text file named .mp3", In("notes.mp3"), folder + "/notes.wav",
       "notes.mp3 is not a valid MPEG layer 3 file."},
      {"text file of no sound kind", In("notes.txt"), folder + "/notes.wav",
       "notes.txt is not a valid wave or AIFF file."},
      // An input that cannot be opened is named with what is wrong with it.
      {"a pipe as input", In("pipe.mp3"), folder + "/pipe.wav",
       "Error occurs while opening " + In("pipe.mp3") + ": The name is a pipe (FIFO), not a regular file."},
      {"a device as input", "/dev/zero", folder + "/zero.wav",
       "Error occurs while opening /dev/zero: The name is a device, not a regular file."},
      {"a folder as input", folder + "/in-folder.mp3", folder + "/in-folder.wav",
       "Error occurs while opening " + folder + "/in-folder.mp3: The name is a folder, not a file."},
      {"a missing input", folder + "/gone.mp3", folder + "/gone.wav",
       "Error occurs while opening " + folder + "/gone.mp3: The system cannot find the file specified."},
      // What is wrong with a wave is said with its name.
      {"a wave cut after 30 bytes", folder + "/cut.wav", folder + "/cut-out.wav",
       "Error occurs while opening " + folder + "/cut.wav: The file ends inside its header: it was cut short."},
      {"a wave longer than its header can describe", folder + "/huge.wav", folder + "/huge-out.wav",
       WaveLimitContext(folder + "/huge.wav") + ": Arithmetic result exceeded 32 bits."},
      // Names that a finished wave would replace, or that would hold the writer.
      {"a pipe as output", In("tone.mp3"), folder + "/out-pipe.wav",
       "Can not create output file " + folder + "/out-pipe.wav: The name is a pipe (FIFO), not a regular file.", true},
      {"a folder as output", In("tone.mp3"), folder + "/out-folder.wav",
       "Can not create output file " + folder + "/out-folder.wav: The name is a folder, not a file.", true},
      {"a device as output", In("tone.mp3"), folder + "/out-null.wav",
       "Can not create output file " + folder + "/out-null.wav: The name is a device, not a regular file.", true},
      // A dialog that left the name as typed asked about that name, not the wave it becomes.
      {"typed without extension, its wave kept", In("tone.mp3"), folder + "/taken",
       folder + "/taken.wav already exists.\nDo you want to replace it?"},
  };
  testenv::WriteFile(folder + "/taken.wav", "keep me");
  ASSERT_EQ(::link(input.c_str(), (folder + "/hard.sound").c_str()), 0);
  ASSERT_EQ(::symlink("gone/lost.wav", (folder + "/lost.wav").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder + "/out-pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder + "/out-folder.wav").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((folder + "/in-folder.mp3").c_str(), 0700), 0);
  {
    // 16-bit stereo at 44100 Hz; the long one is sparse, its sizes wrapped past 4 GiB.
    const auto le = [](std::uint32_t v, int n) {
      std::string b;
      for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
      return b;
    };
    const std::uint64_t data = 0x100000000ull + 4;
    const std::string head = "RIFF" + le(static_cast<std::uint32_t>(36 + data), 4) + "WAVE" + "fmt " + le(16, 4) +
                             le(1, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2) + "data" +
                             le(static_cast<std::uint32_t>(data), 4);
    testenv::WriteFile(folder + "/cut.wav", head.substr(0, 30));
    const std::string huge = testenv::WriteFile(folder + "/huge.wav", head);
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(head.size() + data)), 0);
  }
  // A device node of our own, where we may make one (as root).
  const bool device = ::mknod((folder + "/out-null.wav").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer == folder + "/out-null.wav" && !device) continue;
    save_.answer = QString::fromStdString(c.answer);
    CConvertDialog dialog;
    dialog.SetInputName(QString::fromStdString(c.input));
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.calls.empty());
    } else {
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text.toStdString(), c.message);
      EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
    const bool readsItself = c.message.find("being read") != std::string::npos;
    EXPECT_EQ(save_.refusal.toStdString(), readsItself ? c.message : std::string());
    if (!c.answer.empty() && c.answer != input && !c.there) {
      EXPECT_FALSE(fs::exists(c.answer));
    }
  }
  // What was there is left as it was.
  EXPECT_TRUE(fs::is_fifo(folder + "/out-pipe.wav"));
  EXPECT_TRUE(fs::is_directory(folder + "/out-folder.wav"));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(folder + "/out-null.wav"));
  }
  EXPECT_EQ(testenv::ReadFile(input), inputBytes);
  EXPECT_EQ(testenv::ReadFile(folder + "/hard.sound"), inputBytes);
  EXPECT_EQ(fs::read_symlink(folder + "/lost.wav"), "gone/lost.wav");
  EXPECT_EQ(testenv::ReadFile(folder + "/taken.wav"), "keep me");
}

// A wave the user agreed to replace is only replaced by a conversion that works; either way no
// other file is left beside it. A disk that cannot take the new wave (here a file size limit) is
// said of the wave by its whole name.
TEST_F(ConvertDialogTest, AnOldWaveGoesOnlyWhenTheNewOneStands) {
  const std::string oldBytes = testenv::ReadFile(In("tone.wav"));
  struct Case {
    const char* input;
    int result;
    bool replaced;
    bool full = false;
  };
  const Case cases[] = {
      {"notes.mp3", QDialog::Rejected, false},
      {"cut.mp3", QDialog::Rejected, false},
      {"mono.mp3", QDialog::Accepted, true},
      {"tone.mp3", QDialog::Rejected, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string folder = testenv::MakeTempDir("replace");
    const std::string wave = folder + "/keep me.wav";
    testenv::WriteFile(wave, oldBytes);
    save_.answer = QString::fromStdString(wave);
    CConvertDialog dialog;
    dialog.SetInputName(QString::fromStdString(In(c.input)));
    ScriptedMessageBoxes boxes;
    {
      std::optional<fixtures::FileSizeLimit> disk;
      if (c.full) disk.emplace(20000);
      EXPECT_EQ(dialog.DoModal(), c.result);
    }
    ASSERT_EQ(boxes.calls.size(), 1u);
    if (c.full) {
      EXPECT_EQ(boxes.calls[0].text.toStdString(),
                "Can not create output file " + wave + ": The file size exceeds the limit allowed and cannot be saved.");
    }
    if (c.replaced) {
      fixtures::Sound got;
      ASSERT_TRUE(fixtures::ReadSound(wave, got));
      EXPECT_EQ(got.info.channels, 1);
    } else {
      EXPECT_TRUE(testenv::ReadFile(wave) == oldBytes) << "the old wave is gone or changed";
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep me.wav"});
  }
}

// Cancel asks first; No lets the conversion run on, Yes stops it and keeps the shorter wave
// decoded so far, with a header that says how long it is.
TEST_F(ConvertDialogTest, CancelMidwayAsksAndKeepsAShorterWave) {
  // Ten minutes of MPEG: one short file's frames many times over.
  const std::string folder = testenv::MakeTempDir("long");
  const QString d = QString::fromStdString(folder);
  ASSERT_FALSE(ToneMp3(folder, "long.mp3", 300).empty());
  const std::string wave = folder + "/long.wav";
  save_.answer = QString::fromStdString(wave);
  testenv::ScopedUmask mask(022);

  CConvertDialog dialog;
  dialog.SetInputName(d + "/long.mp3");
  std::atomic<bool> held{false};
  HoldMidway(dialog, held);
  ScriptedMessageBoxes boxes{IDNO, IDYES};
  bool wentOn = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!held.load()) return;
    poll.stop();
    dialog.CancelButton()->click();  // No
    wentOn = dialog.Converting();
    dialog.CancelButton()->click();  // Yes
  });
  poll.start();
  EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
  EXPECT_TRUE(wentOn);
  ASSERT_EQ(boxes.calls.size(), 2u);
  EXPECT_EQ(boxes.calls[0].text, "Conversion is processing, do you really want to exit?");
  EXPECT_EQ(boxes.calls[0].type & MB_DEFMASK, MB_DEFBUTTON2);
  EXPECT_EQ(LastErrorText(), "The operation was canceled by the user.");
  EXPECT_FALSE(dialog.Converting());
  EXPECT_EQ(CodecContext.load(), nullptr);
  ExpectHonestHeader(wave);
  fixtures::Sound got;
  ASSERT_TRUE(fixtures::ReadSound(wave, got));
  EXPECT_GT(got.info.frames, 0);
  EXPECT_LT(got.info.frames, 600 * 16000);
  // Kept like a complete wave: not private.
  EXPECT_EQ(testenv::ModeOf(wave), 0644u);
  // Nothing arrives for the stopped conversion afterwards: its worker has been joined, so
  // whatever it reported is queued already.
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(boxes.calls.size(), 2u);
}

// A logout or kill while a conversion replaces a wave: the conversion stops without a question
// nobody could answer, says nothing, and the old wave, untouched meanwhile, stays as it was. Run
// in a child process, as the signal marks the whole process as ending.
TEST_F(ConvertDialogTest, ASessionEndStopsAReplacingConversionWithoutAsking) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string folder = testenv::MakeTempDir("ending");
  const QString d = QString::fromStdString(folder);
  ASSERT_FALSE(ToneMp3(folder, "long.mp3", 300).empty());
  const std::string wave = folder + "/keep.wav";
  const std::string oldBytes = testenv::ReadFile(In("tone.wav"));
  testenv::WriteFile(wave, oldBytes);
  save_.answer = QString::fromStdString(wave);
  EXPECT_EXIT(
      {
        ScriptedMessageBoxes boxes;
        plat::ui::EndSessionOnSignals([] {});
        CConvertDialog dialog;
        dialog.SetInputName(d + "/long.mp3");
        std::atomic<bool> held{false};
        HoldMidway(dialog, held);
        bool untouched = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
          if (!held.load()) return;
          poll.stop();
          untouched = testenv::ReadFile(wave) == oldBytes;
          ::raise(SIGTERM);
          dialog.reject();
        });
        poll.start();
        const int result = dialog.DoModal();
        const bool handled = testenv::HandleQueuedCalls();
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const bool clean = handled && result == QDialog::Rejected && boxes.calls.empty() && !dialog.Converting() &&
                           testenv::ReadFile(wave) == oldBytes &&
                           names == (std::vector<std::string>{"keep.wav", "long.mp3"});
        std::exit(untouched && clean ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A conversion that ends while the stop question is open has not put its wave in place yet,
// whether its report was handled meanwhile or is still queued: Yes stops it there (a wave it was
// to replace stays as it was; a new name keeps what was decoded, as any stop does), No lets it
// end as it would have. One that ended before Cancel was handled keeps its outcome.
TEST_F(ConvertDialogTest, ConversionEndingDuringTheStopQuestionWaitsForTheAnswer) {
  // A minute of sound; Cancel always finds it running, as it waits at its first block until the
  // question is open.
  const std::string folder = testenv::MakeTempDir("ending");
  const QString d = QString::fromStdString(folder);
  ASSERT_FALSE(ToneMp3(folder, "tone.mp3", 30).empty());
  enum When { kAsked, kAfterTheEnd };
  struct Case {
    const char* name;
    When when;
    int answer;
    bool handleReport;  // events run meanwhile, so the report can come in before the answer
    bool old;           // a wave of that name is there before
  };
  const Case cases[] = {
      {"Yes, report handled meanwhile, over an old wave", kAsked, IDYES, true, true},
      {"Yes, report still queued, over an old wave", kAsked, IDYES, false, true},
      {"Yes, report handled meanwhile, a new name", kAsked, IDYES, true, false},
      {"No, report handled meanwhile, over an old wave", kAsked, IDNO, true, true},
      {"No, report still queued, a new name", kAsked, IDNO, false, false},
      {"Cancel after the end, report still queued", kAfterTheEnd, IDYES, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = testenv::MakeTempDir("dlg");
    const std::string wave = out + "/tone.wav";
    if (c.old) testenv::WriteFile(wave, "the old one");
    save_.answer = QString::fromStdString(wave);
    CConvertDialog dialog;
    dialog.SetInputName(d + "/tone.mp3");
    // Waits for the worker's end without running events: its report stays queued.
    const auto waitForTheEnd = [&] {
      for (int i = 0; i < 45000 && dialog.Converting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::atomic<bool> asked{false};
    if (c.when == kAsked) {
      dialog.SetBlockWritten([&asked] {
        for (int ms = 0; ms < 45000 && !asked.load(); ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    }
    CallsDelivered reports(&dialog);
    std::vector<QString> texts;
    plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall& call) -> int {
      asked = true;
      texts.push_back(call.text);
      if (texts.size() != 1 || c.when != kAsked) return IDOK;
      // While the question is open, the conversion runs to its end and reports.
      if (c.handleReport) {
        const int before = reports.count;
        EXPECT_TRUE(testenv::SpinUntil([&] { return reports.count > before; }, 45000));
      } else {
        waitForTheEnd();
      }
      return c.answer;
    });
    QTimer::singleShot(0, &dialog, [&] {
      if (c.when == kAfterTheEnd) waitForTheEnd();
      dialog.CancelButton()->click();
    });
    const bool stopped = c.when == kAsked && c.answer == IDYES;
    EXPECT_EQ(dialog.DoModal(), stopped ? QDialog::Rejected : QDialog::Accepted);
    // A queued report of the outcome already settled changes nothing.
    EXPECT_TRUE(testenv::HandleQueuedCalls());
    plat::ui::SetMessageBoxHook({});
    std::vector<QString> expected;
    if (c.when == kAsked) expected.push_back("Conversion is processing, do you really want to exit?");
    if (!stopped) expected.push_back("tone.wav converted successfully!");
    EXPECT_EQ(texts, expected);
    EXPECT_FALSE(dialog.Converting());
    if (stopped) {
      EXPECT_EQ(LastErrorText(), "The operation was canceled by the user.");
    }
    if (stopped && c.old) {
      EXPECT_TRUE(testenv::ReadFile(wave) == "the old one") << "the old wave was replaced";
    } else {
      ExpectHonestHeader(wave);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tone.wav"});
  }
}

}  // namespace

// The conversion's and the compression's status lines, naming a file in a folder of about 250
// characters, leave their dialogs as wide as they were.
TEST(AudioStatusLines, ALongPathNeverWidensTheDialog) {
  const QString text = "Converting " + testenv::LongPath();
  {
    CConvertDialog dialog;
    EXPECT_EQ(testenv::Widening(dialog.Status(), text), "");
  }
  {
    CMp3CompressDialog dialog(PARLANTO_BIN_DIR "/");
    QLabel* status = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text() == dialog.StatusText()) status = label;
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(testenv::Widening(status, text), "");
  }
}
