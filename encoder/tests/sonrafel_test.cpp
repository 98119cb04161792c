#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "dialogservice.h"
#include "encodemp3.h"
#include "files.h"
#include "lasterror.h"
#include "messagebox.h"
#include "sonrafeldlg.h"
#include "soundfixtures.h"
#include "statuslabel.h"
#include "testenv.h"
#include "wavelimits.h"

namespace fs = std::filesystem;

namespace {

struct ScriptedDialogs : plat::ui::DialogService {
  QStringList files;
  QString folder;
  QList<QUrl> opened;
  bool launcher = true;  // false: the desktop has nothing that opens files
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&, bool) override { return files; }
  QString BrowseForFolder(QWidget*, const QString&, const QString&) override { return folder; }
  bool OpenUrl(const QUrl& url) override {
    opened << url;
    return launcher;
  }
};

struct Installed {
  ScriptedDialogs dialogs;
  Installed() { plat::ui::SetDialogs(&dialogs); }
  ~Installed() { plat::ui::SetDialogs(nullptr); }
};

bool SpinUntil(const std::function<bool()>& done, int ms = 30000) { return testenv::SpinUntil(done, ms); }

std::string Text(std::uint32_t code) {
  std::string t = SystemErrorText(code);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

std::string MakeWave(const std::string& path, int seconds) {
  fixtures::Pcm pcm;
  pcm.frames = static_cast<std::uint32_t>(44100 * seconds);
  return testenv::WriteFile(path, fixtures::Wave(pcm));
}

}  // namespace

TEST(CSonrafelDlg, ConvertsTheQueueIntoTheChosenFolder) {
  Installed s;
  const std::string in = testenv::MakeTempDir("in"), out = testenv::MakeTempDir("my.music");
  const std::string a = MakeWave(in + "/b-side.wav", 2), b = MakeWave(in + "/a-side.wav", 1);
  const std::string song = MakeWave(in + "/song", 1);  // no extension
  CSonrafelDlg dlg;
  EXPECT_FALSE(dlg.Button(1010)->isEnabled());
  s.dialogs.files = {QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(song)};
  dlg.OnAdd();
  s.dialogs.folder = QString::fromStdString(out);
  dlg.OnBrowse();
  EXPECT_EQ(dlg.OutputFolder(), out + "/");
  ASSERT_TRUE(dlg.Button(1010)->isEnabled());
  dlg.Button(1010)->click();
  EXPECT_TRUE(dlg.Button(1006)->isEnabled());
  EXPECT_FALSE(dlg.Button(1003)->isEnabled());
  ASSERT_TRUE(SpinUntil([&] { return dlg.List()->count() == 0 && ConvertingFlag.load() == 0; }));
  SpinUntil([&] { return dlg.StatusText() == "Ready."; }, 1000);
  EXPECT_EQ(dlg.StatusText(), "Ready.");
  for (auto [name, seconds] : {std::pair{"a-side.mp3", 1}, {"b-side.mp3", 2}, {"song.mp3", 1}}) {
    SCOPED_TRACE(name);
    fixtures::Decoded d = fixtures::DecodeMp3(testenv::ReadFile(out + "/" + name));
    EXPECT_EQ(d.rate, 44100);
    EXPECT_GE(d.samples, 44100LL * seconds);
    const fixtures::ToneMatch tones = fixtures::MatchTones(d, 44100 * seconds);
    for (int ch : {0, 1}) EXPECT_GT(tones.correlation[ch], 0.99) << "channel " << ch;
  }
  EXPECT_TRUE(fs::exists(a));  // inputs stay
  EXPECT_FALSE(dlg.Button(1006)->isEnabled());
}

TEST(CSonrafelDlg, AddKeepsOneEntryPerExactPathAndRemoveTakesTheSelection) {
  Installed s;
  CSonrafelDlg dlg;
  s.dialogs.files = {"/x/One.wav", "/x/two.wav"};
  dlg.OnAdd();
  s.dialogs.files = {"/x/one.wav", "/x/two.wav"};
  dlg.OnAdd();
  ASSERT_EQ(dlg.List()->count(), 3);  // sorted, the other letter case is another file
  dlg.List()->item(0)->setSelected(true);
  EXPECT_TRUE(dlg.Button(1004)->isEnabled());
  dlg.List()->item(2)->setSelected(true);
  EXPECT_FALSE(dlg.Button(1004)->isEnabled());  // play needs exactly one
  EXPECT_TRUE(dlg.Button(1005)->isEnabled());
  dlg.OnRemove();
  ASSERT_EQ(dlg.List()->count(), 1);
  EXPECT_EQ(dlg.List()->item(0)->text(), "/x/one.wav");
  dlg.List()->setCurrentRow(0);
  dlg.OnPlay();
  ASSERT_EQ(s.dialogs.opened.size(), 1);
  EXPECT_EQ(s.dialogs.opened[0].toLocalFile(), "/x/one.wav");

  // A desktop without a launcher: Play says so, naming the file, instead of doing nothing.
  s.dialogs.launcher = false;
  plat::ui::ScriptedMessageBoxes boxes;
  dlg.OnPlay();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.contains("/x/one.wav")) << boxes.calls[0].text.toStdString();
  EXPECT_TRUE(boxes.calls[0].text.contains(QString::fromStdString(Text(ERROR_NO_ASSOCIATION))))
      << boxes.calls[0].text.toStdString();
}

TEST(CSonrafelDlg, StartFailuresStopTheQueueWithTheirText) {
  Installed s;
  struct Case {
    const char* what;
    std::string expected;  // {out} and {in} replaced
  };
  const Case cases[] = {
      {"input gone", "Error occurs while opening {out}/gone.wav: " + Text(ERROR_FILE_NOT_FOUND)},
      {"output folder gone", "Can't access output path {out}/gone: " + Text(ERROR_FILE_NOT_FOUND)},
      // An input may carry any name: its MP3 is never written over it, nor through a link over
      // another input the queue has still to read.
      {"input is its own output", "Can not create output file {out}/same.mp3: " + Text(ERROR_NAME_IS_SOUND_READ)},
      {"output links to a listed input", "Can not create output file {out}/in.mp3: " + Text(ERROR_NAME_IS_SOUND_READ)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = testenv::MakeTempDir("out");
    std::string input = out + "/gone.wav";
    CSonrafelDlg dlg;
    dlg.SetOutputFolder(out);
    std::string expected = c.expected;
    if (std::string(c.what) == "output folder gone") {
      input = MakeWave(out + "/in.wav", 1);
      dlg.SetOutputFolder(out + "/gone");
    } else if (std::string(c.what) == "input is its own output") {
      input = MakeWave(out + "/same.mp3", 1);
    }
    s.dialogs.files = {QString::fromStdString(input)};
    std::string later;
    if (std::string(c.what) == "output links to a listed input") {
      input = MakeWave(testenv::MakeTempDir("in") + "/in.wav", 1);
      later = MakeWave(plat::files::FolderPart(input) + "later.wav", 1);
      ASSERT_EQ(::symlink(later.c_str(), (out + "/in.mp3").c_str()), 0);
      s.dialogs.files = {QString::fromStdString(input), QString::fromStdString(later)};
    }
    dlg.OnAdd();
    dlg.OnStart();
    if (auto at = expected.find("{out}"); at != std::string::npos) expected.replace(at, 5, out);
    EXPECT_EQ(dlg.StatusText().toStdString(), expected);
    EXPECT_EQ(dlg.List()->count(), later.empty() ? 1 : 2);
    EXPECT_EQ(ConvertingFlag.load(), 0);
    EXPECT_TRUE(dlg.Button(1010)->isEnabled());
    for (const std::string& read : {input, later}) {
      if (!read.empty() && fs::exists(read)) {
        EXPECT_GT(fs::file_size(read), 44100u) << read;
      }
    }
  }
}

// Between the worker's end and the handling of its report, Start stays disabled: a Start there
// would drop the report and encode the first file a second time.
TEST(CSonrafelDlg, StartStaysDisabledUntilTheReportIsHandled) {
  Installed s;
  const std::string in = testenv::MakeTempDir("in"), out = testenv::MakeTempDir("out");
  std::atomic<int> encoded{0};
  CSonrafelDlg dlg([&](const std::string&, const std::string& mp3, bool*) {
    ++encoded;
    testenv::WriteFile(mp3, "mp3 data");
    return true;
  });
  dlg.SetOutputFolder(out);
  s.dialogs.files = {QString::fromStdString(MakeWave(in + "/a.wav", 1)), QString::fromStdString(MakeWave(in + "/b.wav", 1))};
  dlg.OnAdd();
  dlg.OnStart();
  // The worker ends; its report waits in the event queue.
  for (int i = 0; i < 20000 && ConvertingFlag.load() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ConvertingFlag.load(), 0);
  dlg.List()->item(1)->setSelected(true);  // anything that refreshes the buttons
  EXPECT_FALSE(dlg.Button(1010)->isEnabled());
  EXPECT_FALSE(dlg.Button(1003)->isEnabled());
  dlg.Button(1010)->click();
  dlg.OnStart();
  ASSERT_TRUE(SpinUntil([&] { return dlg.List()->count() == 0 && !dlg.Button(1006)->isEnabled(); }));
  EXPECT_EQ(encoded.load(), 2);
  EXPECT_EQ(dlg.StatusText(), "Ready.");
}

TEST(CSonrafelDlg, StopEndsTheWorkerAndKeepsTheItem) {
  Installed s;
  const std::string out = testenv::MakeTempDir("out");
  const std::string input = MakeWave(testenv::MakeTempDir("in") + "/long.wav", 60);
  CSonrafelDlg dlg;
  dlg.SetOutputFolder(out);
  s.dialogs.files = {QString::fromStdString(input)};
  dlg.OnAdd();
  dlg.OnStart();
  ASSERT_TRUE(SpinUntil([&] { return EncodePercent.load() > 0; }));
  {
    plat::ui::ScriptedMessageBoxes boxes({IDNO});
    dlg.close();  // asks first; No keeps it converting
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(ConvertingFlag.load(), 1);
  }
  dlg.OnStop();
  EXPECT_EQ(ConvertingFlag.load(), 0);
  EXPECT_EQ(dlg.StatusText().toStdString(), Text(ERROR_CANCELLED));
  EXPECT_EQ(dlg.List()->count(), 1);
  EXPECT_TRUE(fs::exists(out + "/long.mp3"));  // the partly written file stays
  EXPECT_TRUE(dlg.Button(1010)->isEnabled());
  QCoreApplication::processEvents();
  EXPECT_EQ(dlg.StatusText().toStdString(), Text(ERROR_CANCELLED));  // no late report
}

TEST(CSonrafelDlg, EnterAndEscapeDoNothing) {
  CSonrafelDlg dlg;
  dlg.show();
  for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &press);
    EXPECT_TRUE(dlg.isVisible());
  }
}

TEST(CSonrafelDlg, FreeSpaceAndOutputNames) {
  struct Space {
    std::uint64_t bytes;
    const char* text;
  };
  const Space spaces[] = {
      {1024, "Free space available in Driver C: is 1024 bytes"},
      {1025, "Free space available in Driver C: is 1.000977K bytes"},
      {1048576, "Free space available in Driver C: is 1024.000000K bytes"},
      {1073741824, "Free space available in Driver C: is 1024.000000M bytes"},
      {3221225472ULL, "Free space available in Driver C: is 3.000000G bytes"},
  };
  for (const Space& s : spaces) EXPECT_EQ(CSonrafelDlg::FreeSpaceText("Driver C:", true, s.bytes), s.text);
  EXPECT_EQ(CSonrafelDlg::FreeSpaceText("/gone/", false, 0), "Can't access /gone/");

  EXPECT_EQ(CSonrafelDlg::Mp3NameFor("/my.music/", "/in/song"), "/my.music/song.mp3");
  EXPECT_EQ(CSonrafelDlg::Mp3NameFor("/out/", "/in.d/a.b.wav"), "/out/a.b.mp3");
  EXPECT_EQ(CSonrafelDlg::Mp3NameFor("/out/", "plain.WAV"), "/out/plain.mp3");
}

// Where the MP3 files go when the user has chosen nothing: never a folder the user cannot write.
TEST(CSonrafelDlg, DefaultOutputFolderIsOneTheUserCanWrite) {
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  const std::string home = testenv::MakeTempDir("home"), build = testenv::MakeTempDir("build");
  const std::string config = home + "/.config";
  fs::create_directories(config);
  qputenv("HOME", QByteArray::fromStdString(home));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
  const std::string installed = home + "/not-there/lib/parlanto";  // stands for a folder of root's
  // Installed for this user alone: a program folder the user may write to.
  const std::string own = home + "/.local/lib/parlanto";
  fs::create_directories(own);
  const struct {
    const char* userDirs;  // user-dirs.dirs, as xdg-user-dirs writes it; nullptr: none
    const char* musicMade;  // the music folder made below home; nullptr: none
    std::string program;
    std::string expected;
  } rows[] = {
      // A build folder the user owns keeps its files beside the programs.
      {nullptr, nullptr, build, build},
      // An installed suite: the desktop's music folder, by its configured name.
      {"XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", "Tunes", installed, home + "/Tunes"},
      // No configured name: the usual one.
      {nullptr, "Music", installed, home + "/Music"},
      // A music folder that is not there: home.
      {"XDG_MUSIC_DIR=\"$HOME/Gone\"\n", nullptr, installed, home},
      // Installed for this user alone: the music folder all the same, never the program folder.
      {nullptr, "Music", own, home + "/Music"},
      {nullptr, nullptr, own, home},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    fs::remove(config + "/user-dirs.dirs");
    for (const char* made : {"Tunes", "Music"}) fs::remove(home + "/" + made);
    if (row.userDirs) testenv::WriteFile(config + "/user-dirs.dirs", row.userDirs);
    if (row.musicMade) fs::create_directories(home + "/" + row.musicMade);
    EXPECT_EQ(CSonrafelDlg::DefaultOutputFolder(row.program), row.expected);
  }
  qputenv("HOME", oldHome);
  if (hadConfig)
    qputenv("XDG_CONFIG_HOME", oldConfig);
  else
    qunsetenv("XDG_CONFIG_HOME");
}

// A logout or kill ends the converter as Exit does, with no question.
TEST(SonrafelProgram, SigtermEndsTheConverter) {
  QProcess converter;
  converter.start(PARLANTO_BIN_DIR "/sonrafel", {});
  ASSERT_TRUE(converter.waitForStarted(10000));
  ASSERT_TRUE(testenv::SpinUntil([&] {
    return converter.state() == QProcess::NotRunning || testenv::CatchesSignal(converter.processId(), SIGTERM);
  }, 30000));
  ASSERT_EQ(converter.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(converter.processId()), SIGTERM);
  ASSERT_TRUE(testenv::SpinUntil([&] { return converter.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(converter.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(converter.exitCode(), 0);
}

namespace {

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Each MP3 is written under a hidden name and takes its own only when complete: a failed or
// stopped file never replaces an earlier one of that name, and is kept only where none was.
TEST(CSonrafelDlg, AnEarlierMp3StaysUnlessTheNewOneIsComplete) {
  Installed s;
  testenv::ScopedUmask mask(022);
  struct Case {
    const char* what;
    bool old;       // an MP3 of that name is there before
    int outcome;    // 1 complete, 0 failed, -1 stopped
    const char* left;  // what song.mp3 holds afterwards ("" none)
    bool link = false;  // song.mp3 is a link to no file yet, in a folder of the output folder
  };
  const Case cases[] = {
      {"complete over old", true, 1, "new and complete"},
      {"failed over old", true, 0, "the good old one"},
      {"stopped over old", true, -1, "the good old one"},
      {"failed, none before", false, 0, "half"},
      {"stopped, none before", false, -1, "half"},
      // The file the link names is made, complete or not, and the link stays.
      {"complete through a link to no file yet", false, 1, "new and complete", true},
      {"stopped through a link to no file yet", false, -1, "half", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = testenv::MakeTempDir("in"), out = testenv::MakeTempDir("out");
    if (c.old) testenv::WriteFile(out + "/song.mp3", "the good old one");
    if (c.link) {
      fs::create_directory(out + "/kept");
      fs::create_symlink("kept/song.mp3", out + "/song.mp3");
    }
    bool sawOldMeanwhile = true;
    CSonrafelDlg dlg([&](const std::string&, const std::string& mp3, bool*) {
      sawOldMeanwhile = !c.old || testenv::ReadFile(out + "/song.mp3") == "the good old one";
      testenv::WriteFile(mp3, "half");
      if (c.outcome < 0) {
        for (int ms = 0; ms < 30000 && ConvertingFlag.load() != 0; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SetLastError(kEncodeLoopError), false;
      }
      if (c.outcome == 0) return SetLastError(ERROR_DISK_FULL), false;
      testenv::WriteFile(mp3, "new and complete");
      return true;
    });
    dlg.SetOutputFolder(out);
    s.dialogs.files = {QString::fromStdString(MakeWave(in + "/song.wav", 1))};
    dlg.OnAdd();
    dlg.OnStart();
    if (c.outcome < 0) {
      const std::string hidden = c.link ? out + "/kept" : out;
      ASSERT_TRUE(SpinUntil([&] { return NamesIn(hidden).size() == (c.old ? 2u : 1u); }));
      dlg.OnStop();
    } else {
      ASSERT_TRUE(SpinUntil([&] { return !dlg.Button(1006)->isEnabled(); }));
    }
    EXPECT_TRUE(sawOldMeanwhile);
    EXPECT_EQ(dlg.List()->count(), c.outcome == 1 ? 0 : 1);
    // A full disk is said of the MP3 file by the name it was to have.
    if (c.outcome == 0) {
      EXPECT_EQ(dlg.StatusText().toStdString(), "Can not create output file " + out + "/song.mp3: " + Text(ERROR_DISK_FULL));
    }
    if (c.link) {
      EXPECT_EQ(fs::read_symlink(out + "/song.mp3"), "kept/song.mp3");
      EXPECT_EQ(NamesIn(out + "/kept"), std::vector<std::string>{"song.mp3"});
      EXPECT_EQ(testenv::ReadFile(out + "/song.mp3"), c.left);
    } else if (*c.left) {
      EXPECT_EQ(NamesIn(out), std::vector<std::string>{"song.mp3"});
      EXPECT_EQ(testenv::ReadFile(out + "/song.mp3"), c.left);
      // Complete or not, a file the user keeps is not private.
      EXPECT_EQ(testenv::ModeOf(out + "/song.mp3"), 0644u);
    } else {
      EXPECT_TRUE(NamesIn(out).empty());
    }
  }
}

// A file encoded while Exit asks does not take its name, nor does the next file start, before the
// answer: Yes stops there with an earlier MP3 as it was, No goes on through the list.
TEST(CSonrafelDlg, AFileEncodedWhileExitAsksWaitsForTheAnswer) {
  Installed s;
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    const std::string in = testenv::MakeTempDir("in"), out = testenv::MakeTempDir("out");
    testenv::WriteFile(out + "/a.mp3", "the good old one");
    std::atomic<bool> encoding{false}, asked{false};
    std::atomic<int> encoded{0};
    CSonrafelDlg dlg([&](const std::string&, const std::string& mp3, bool*) {
      encoding = true;
      // The file is done only once the question is open.
      for (int ms = 0; ms < 30000 && !asked; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      testenv::WriteFile(mp3, "new and complete");
      ++encoded;
      return true;
    });
    dlg.SetOutputFolder(out);
    s.dialogs.files = {QString::fromStdString(MakeWave(in + "/a.wav", 1)), QString::fromStdString(MakeWave(in + "/b.wav", 1))};
    dlg.OnAdd();
    bool held = false;
    plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall& call) {
      EXPECT_EQ(call.text, "Conversion is processing, do you really want to exit?");
      asked = true;
      SpinUntil([&] { return dlg.Held() || dlg.List()->count() < 2; });
      held = dlg.Held();
      return answer;
    });
    dlg.OnStart();
    ASSERT_TRUE(SpinUntil([&] { return encoding.load(); }));
    dlg.close();
    plat::ui::SetMessageBoxHook({});
    EXPECT_TRUE(held);
    if (answer == IDYES) {
      EXPECT_EQ(ConvertingFlag.load(), 0);
      EXPECT_EQ(encoded.load(), 1);
      EXPECT_EQ(dlg.List()->count(), 2);
      EXPECT_EQ(dlg.StatusText().toStdString(), Text(ERROR_CANCELLED));
      EXPECT_EQ(NamesIn(out), std::vector<std::string>{"a.mp3"});
      EXPECT_EQ(testenv::ReadFile(out + "/a.mp3"), "the good old one");
    } else {
      ASSERT_TRUE(SpinUntil([&] { return dlg.List()->count() == 0 && !dlg.Button(1006)->isEnabled(); }));
      EXPECT_EQ(encoded.load(), 2);
      EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"a.mp3", "b.mp3"}));
      EXPECT_EQ(testenv::ReadFile(out + "/a.mp3"), "new and complete");
    }
  }
}

// All files go to one folder: a second file that would become the same MP3 name is refused at
// Add, with a message naming it, instead of overwriting the first within the run.
TEST(CSonrafelDlg, AFileThatWouldBecomeAListedFilesMp3IsRefused) {
  Installed s;
  CSonrafelDlg dlg;
  s.dialogs.files = {"/a/talk.wav", "/b/talk.wav", "/a/Talk.wav", "/a/talk.aiff", "/c/other.wav"};
  plat::ui::ScriptedMessageBoxes boxes;
  dlg.OnAdd();
  std::vector<std::string> listed;
  for (int i = 0; i < dlg.List()->count(); ++i) listed.push_back(dlg.List()->item(i)->text().toStdString());
  EXPECT_EQ(listed, (std::vector<std::string>{"/a/Talk.wav", "/a/talk.wav", "/c/other.wav"}));
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text.toStdString(),
            "/b/talk.wav was not added: another file in the list becomes talk.mp3 as well.\n"
            "/a/talk.aiff was not added: another file in the list becomes talk.mp3 as well.");
  // Adding the same path again is no clash.
  s.dialogs.files = {"/c/other.wav"};
  dlg.OnAdd();
  EXPECT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(dlg.List()->count(), 3);
}

// A pipe, a device or a folder chosen as a wave, or a file the user may not read, is refused by
// Add with its name and what it is: Start would only refuse it later.
TEST(CSonrafelDlg, AddRefusesWhatIsNoFileToReadNamingIt) {
  const std::string in = testenv::MakeTempDir("in");
  const std::string pipe = in + "/pipe.wav", folder = in + "/folder.wav", locked = in + "/locked.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  MakeWave(locked, 1);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const std::string wave = MakeWave(in + "/song.wav", 1);
  Installed s;
  CSonrafelDlg dlg;
  s.dialogs.files = {QString::fromStdString(pipe), "/dev/zero", QString::fromStdString(folder),
                     QString::fromStdString(locked), QString::fromStdString(wave)};
  plat::ui::ScriptedMessageBoxes boxes;
  dlg.OnAdd();
  ASSERT_EQ(dlg.List()->count(), ::getuid() == 0 ? 2 : 1);  // root reads any file
  EXPECT_EQ(dlg.List()->item(::getuid() == 0 ? 1 : 0)->text().toStdString(), wave);
  ASSERT_EQ(boxes.calls.size(), 1u);
  std::string expected = pipe + " was not added: " + Text(ERROR_NAME_IS_PIPE) + "\n/dev/zero was not added: " +
                         Text(ERROR_NAME_IS_DEVICE) + "\n" + folder + " was not added: " + Text(ERROR_NAME_IS_FOLDER);
  if (::getuid() != 0) expected += "\n" + locked + " was not added: " + Text(ERROR_ACCESS_DENIED);
  EXPECT_EQ(boxes.calls[0].text.toStdString(), expected);
  EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
}

// A wave that became a pipe, a device or a folder after it was added, or a wave of a kind that is
// not read, fails at once with a text that names it and says what is wrong: nothing waits for a
// writer, and Stop or Exit are not held up.
TEST(CSonrafelDlg, InputThatIsNoWaveToReadFailsSayingWhatItIs) {
  const std::string in = testenv::MakeTempDir("in");
  fixtures::Pcm pcm;
  pcm.frames = 4410;
  const std::string floats = testenv::WriteFile(in + "/float.wav", fixtures::Wave(pcm, {}, {}, false, 3));
  const std::string cut = testenv::WriteFile(in + "/cut.wav", fixtures::Wave(pcm).substr(0, 30));
  // More than 4 GiB of sound, its header's sizes wrapped; sparse, so it costs no disk.
  const std::string huge = testenv::WriteFile(in + "/huge.wav", fixtures::Wave(pcm));
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(44 + 0x100000000ull + 4)), 0);
  // What is wrong with a wave's content is said with the wave's name.
  const auto opening = [](const std::string& file) { return "Error occurs while opening " + file + ": "; };
  // What the name becomes between Add and Start.
  const auto pipe = [](const std::string& p) { return ::unlink(p.c_str()) == 0 && ::mkfifo(p.c_str(), 0600) == 0; };
  const auto folder = [](const std::string& p) { return ::unlink(p.c_str()) == 0 && ::mkdir(p.c_str(), 0700) == 0; };
  const auto device = [](const std::string& p) {
    return ::unlink(p.c_str()) == 0 && ::mknod(p.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  };
  struct Case {
    std::string input;
    std::uint32_t error;
    std::string context;
    std::function<bool(const std::string&)> after = {};
  } cases[] = {{in + "/pipe.wav", ERROR_NAME_IS_PIPE, opening(in + "/pipe.wav"), pipe},
               {in + "/device.wav", ERROR_NAME_IS_DEVICE, opening(in + "/device.wav"), device},
               {in + "/folder.wav", ERROR_NAME_IS_FOLDER, opening(in + "/folder.wav"), folder},
               {floats, ERROR_UNSUPPORTED_WAVE_KIND, opening(floats)},
               {cut, ERROR_SOUND_HEADER_CUT, opening(cut)},
               {huge, ERROR_ARITHMETIC_OVERFLOW, WaveLimitContext(huge) + ": "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.after) MakeWave(c.input, 1);
    Installed s;
    const std::string out = testenv::MakeTempDir("out");
    CSonrafelDlg dlg;
    dlg.SetOutputFolder(out);
    s.dialogs.files = {QString::fromStdString(c.input)};
    dlg.OnAdd();
    if (c.after && !c.after(c.input)) continue;  // a device node needs root
    dlg.OnStart();
    ASSERT_TRUE(SpinUntil([&] { return !dlg.Button(1006)->isEnabled(); }, 10000));
    EXPECT_EQ(dlg.StatusText().toStdString(), c.context + Text(c.error));
    EXPECT_EQ(dlg.List()->count(), 1);
    EXPECT_TRUE(NamesIn(out).empty());
  }
}

// An MP3 name in the output folder that is a pipe, a device or a folder is refused before
// anything is encoded, saying what it is, and left as it is.
TEST(CSonrafelDlg, AnOutputNameThatIsNoRegularFileIsRefusedAndKept) {
  const std::string in = testenv::MakeTempDir("in");
  const std::string wave = MakeWave(in + "/song.wav", 1);
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    std::uint32_t error;
    mode_t type;
  } cases[] = {
      {"pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, ERROR_NAME_IS_PIPE, S_IFIFO},
      {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, ERROR_NAME_IS_FOLDER, S_IFDIR},
      // A device node of our own (we may make one as root).
      {"device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0; },
       ERROR_NAME_IS_DEVICE, S_IFCHR},
      // The link is why nothing can be written: the folder it leads to is missing.
      {"link into a missing folder", [](const std::string& p) { return ::symlink("gone/song.mp3", p.c_str()) == 0; },
       ERROR_LINK_FOLDER_MISSING, S_IFLNK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = testenv::MakeTempDir("out");
    const std::string mp3 = out + "/song.mp3";
    if (!c.make(mp3)) continue;
    Installed s;
    CSonrafelDlg dlg;
    dlg.SetOutputFolder(out);
    s.dialogs.files = {QString::fromStdString(wave)};
    dlg.OnAdd();
    dlg.OnStart();
    EXPECT_FALSE(dlg.Button(1006)->isEnabled());
    EXPECT_EQ(dlg.StatusText().toStdString(), "Can not create output file " + mp3 + ": " + Text(c.error));
    EXPECT_EQ(dlg.List()->count(), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(mp3.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    EXPECT_EQ(NamesIn(out), std::vector<std::string>{"song.mp3"});
  }
}

// A refusal naming a wave in a deep folder, and the free-space line naming that folder, leave the
// window as wide as it was: every button stays in sight. The refusal names the whole path with its
// reason, and where the line is cut its tooltip holds all of it.
TEST(CSonrafelDlg, ALongFolderPathNeverWidensTheWindow) {
  std::string folder = testenv::MakeTempDir("in");
  while (folder.size() < 400) folder += "/a-long-folder-name";
  fs::create_directories(folder);
  fixtures::Pcm pcm;
  pcm.frames = 4410;
  const std::string floats = testenv::WriteFile(folder + "/float.wav", fixtures::Wave(pcm, {}, {}, false, 3));
  Installed s;
  CSonrafelDlg dlg;
  dlg.show();
  ASSERT_TRUE(SpinUntil([&] { return dlg.isVisible(); }, 10000));
  const int width = dlg.width();
  dlg.SetOutputFolder(folder);
  s.dialogs.files = {QString::fromStdString(floats)};
  dlg.OnAdd();
  dlg.OnStart();
  ASSERT_TRUE(SpinUntil([&] { return !dlg.Button(1006)->isEnabled(); }, 10000));
  const QString said = dlg.StatusText();
  EXPECT_TRUE(said.startsWith("Error occurs while opening " + QString::fromStdString(floats) + ": "))
      << said.toStdString();
  QCoreApplication::processEvents();
  bool cut = false;
  for (auto* line : dlg.findChildren<plat::ui::StatusLabel*>())
    if (line->text() == said && line->IsCut()) {
      cut = true;
      EXPECT_EQ(line->ShownToolTip(), said);
    }
  EXPECT_TRUE(cut);
  EXPECT_EQ(dlg.width(), width);
  EXPECT_LE(dlg.minimumSizeHint().width(), width);
  for (int id : {1, 1002, 1006, 1010}) {
    SCOPED_TRACE(id);
    QPushButton* button = dlg.Button(id);
    EXPECT_LE(button->mapTo(&dlg, QPoint(button->width(), 0)).x(), dlg.width());
  }
}
