#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "dravelindlg.h"
#include "encodemp3.h"
#include "errortext.h"
#include "ipc.h"
#include "lasterror.h"
#include "messagebox.h"
#include "regsettings.h"
#include "soundfixtures.h"
#include "testenv.h"
#include "wavelimits.h"

namespace fs = std::filesystem;
using plat::ipc::WindowHandle;

namespace {

class FakeStore : public IJobStore {
 public:
  std::map<std::string, std::string> values;
  std::string Read(const char* key, const char* value) override {
    auto it = values.find(std::string(key) + "|" + value);
    return it == values.end() ? std::string() : it->second;
  }
  bool Write(const char* key, const char* value, const std::string& text) override {
    values[std::string(key) + "|" + value] = text;
    return true;
  }
  void Delete(const char* key, const char* value) override { values.erase(std::string(key) + "|" + value); }
  bool Has(const char* key, const char* value) { return values.count(std::string(key) + "|" + value) != 0; }
};

class FakeMessenger : public IMessenger {
 public:
  Handler handler;
  std::vector<std::pair<WindowHandle, std::uint32_t>> sent;
  std::vector<WindowHandle> raised;
  WindowHandle OpenWindow(std::initializer_list<std::uint32_t>, Handler h) override {
    handler = std::move(h);
    return 900;
  }
  bool IsWindow(WindowHandle w) override { return w == 700; }
  plat::ipc::LRESULT Send(WindowHandle w, std::uint32_t msg, plat::ipc::WPARAM, plat::ipc::LPARAM) override {
    sent.push_back({w, msg});
    return 0;
  }
  void BringToFront(WindowHandle w) override { raised.push_back(w); }
};

class Files : public IFileSystem {
 public:
  bool failMove = false;
  bool MoveNoReplace(const std::string& from, const std::string& to) override {
    if (failMove) return SetLastError(ERROR_NOT_SAME_DEVICE), false;
    return IFileSystem::MoveNoReplace(from, to);
  }
};

bool SpinUntil(const std::function<bool()>& done, int ms = 20000) { return testenv::SpinUntil(done, ms); }

std::string Text(std::uint32_t code) {
  std::string t = SystemErrorText(code);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

// An encoder that writes a marker into the MP3 file, or fails with the given error.
CEncodeWorker::EncodeFunction FakeEncode(std::uint32_t failWith = 0) {
  return [failWith](const std::string&, const std::string& mp3, bool*) {
    if (failWith) return SetLastError(failWith), false;
    testenv::WriteFile(mp3, "mp3 data");
    return true;
  };
}

}  // namespace

TEST(DravelinDlg, JobsEndAsTheProtocolSays) {
  struct Case {
    const char* what;
    bool writeJob = true;
    bool waveExists = true;
    bool outputFolderExists = true;
    bool oldMp3 = false;
    bool outputExists = false;
    bool mp3IsWave = false;
    bool failMove = false;
    std::uint32_t encodeError = 0;
    // expectations
    int result = IDCANCEL;
    std::string error{};  // with {dir} for the job's folder
    bool outputMade = false;
    bool waveKept = true;
  };
  const std::string fileNotFound = Text(ERROR_FILE_NOT_FOUND);
  const Case cases[] = {
      {.what = "success", .result = IDOK, .outputMade = true, .waveKept = false},
      {.what = "an old temporary MP3 is replaced", .oldMp3 = true, .result = IDOK, .outputMade = true, .waveKept = false},
      {.what = "missing wave", .waveExists = false, .error = "Error occurs while opening {dir}/in.wav: " + fileNotFound,
       .waveKept = false},
      {.what = "missing output folder", .outputFolderExists = false,
       .error = "Can't access output path {dir}/out: " + fileNotFound},
      {.what = "started by hand", .writeJob = false, .waveExists = false, .error = Text(ERROR_PATH_NOT_FOUND), .waveKept = true},
      {.what = "encoding fails", .encodeError = MK_E_INTERMEDIATEINTERFACENOTSUPPORTED,
       .error = "Intermediate operation failed."},
      {.what = "the output exists already", .outputExists = true,
       .error = "Can not create output file {dir}/out/song.mp3: " + Text(ERROR_ALREADY_EXISTS)},
      {.what = "the move fails", .failMove = true,
       .error = "Can not create output file {dir}/out/song.mp3: " + Text(ERROR_NOT_SAME_DEVICE)},
      {.what = "the temporary name is the wave", .mp3IsWave = true,
       .error = "Can not create output file {dir}/in.wav: " + Text(ERROR_NAME_IS_SOUND_READ)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testenv::MakeTempDir("job");
    const std::string wave = dir + "/in.wav", mp3 = c.mp3IsWave ? wave : dir + "/tmp.mp3";
    const std::string output = dir + "/out/song.mp3";
    if (c.waveExists) testenv::WriteFile(wave, "wave");
    if (c.outputFolderExists) fs::create_directories(dir + "/out");
    if (c.oldMp3) testenv::WriteFile(mp3, "old");
    if (c.outputExists) testenv::WriteFile(output, "someone's file");
    FakeStore store;
    if (c.writeJob) {
      store.Write("Parlanto\\Running", "Dravelin Caller", "700");
      store.Write("Parlanto\\Path", "WaveFileName", wave);
      store.Write("Parlanto\\Path", "MP3FileName", mp3);
      store.Write("Parlanto\\Path", "OutputFileName", output);
    }
    FakeMessenger messenger;
    Files files;
    files.failMove = c.failMove;
    SetLastErrorText("");
    CDravelinDlg dlg({&store, &messenger, &files, FakeEncode(c.encodeError)});
    dlg.OnInitDialog();
    ASSERT_TRUE(SpinUntil([&] { return dlg.Ended(); }));
    EXPECT_EQ(dlg.Result(), c.result);
    EXPECT_EQ(store.Read("Parlanto\\Running", "Dravelin"), "900");
    for (const char* v : {"WaveFileName", "MP3FileName", "OutputFileName"}) EXPECT_FALSE(store.Has("Parlanto\\Path", v));
    EXPECT_FALSE(store.Has("Parlanto\\Running", "Dravelin Caller"));
    std::string error = c.error;
    if (auto at = error.find("{dir}"); at != std::string::npos) error.replace(at, 5, dir);
    EXPECT_EQ(store.Read("Parlanto\\Running", "Dravelin Error Message"), error);
    EXPECT_EQ(fs::exists(wave), c.waveKept && c.writeJob && c.waveExists);
    // The MP3 file is in place or gone: one that could not take its place is of no use.
    if (!c.mp3IsWave) {
      EXPECT_FALSE(fs::exists(mp3));
    }
    if (c.outputMade) {
      EXPECT_EQ(testenv::ReadFile(output), "mp3 data");
    } else if (c.outputExists) {
      EXPECT_EQ(testenv::ReadFile(output), "someone's file");
    } else {
      EXPECT_FALSE(fs::exists(output));
    }
    if (c.writeJob) {
      ASSERT_EQ(messenger.raised.size(), 1u);
      EXPECT_EQ(messenger.raised[0], 700u);
    }
  }
}

// A wave the encoder cannot open or read fails the job with a text that names the wave and says
// what is wrong with it, handed to the caller in the store, not a bare system text about some file.
TEST(DravelinDlg, AWaveItCannotReadIsNamedWithItsFault) {
  const std::string dir = testenv::MakeTempDir("bad");
  const std::string pipe = dir + "/pipe.wav", folder = dir + "/folder.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  fixtures::Pcm pcm;
  pcm.frames = 4410;
  const std::string cut = testenv::WriteFile(dir + "/cut.wav", fixtures::Wave(pcm).substr(0, 30));
  const std::string floats = testenv::WriteFile(dir + "/float.wav", fixtures::Wave(pcm, {}, {}, false, 3));
  const std::string text = testenv::WriteFile(dir + "/notes.wav", "Just a few words, not sound.\n");
  // More than 4 GiB of sound, its header's sizes wrapped; sparse, so it costs no disk.
  const std::string huge = testenv::WriteFile(dir + "/huge.wav", fixtures::Wave(pcm));
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(44 + 0x100000000ull + 4)), 0);
  const auto opening = [](const std::string& file) { return "Error occurs while opening " + file + ": "; };
  // A wave the user may not read, as the encoder would find it when run as another user.
  const std::string locked = testenv::WriteFile(dir + "/locked.wav", fixtures::Wave(pcm));
  const CEncodeWorker::EncodeFunction unreadable = [](const std::string&, const std::string&, bool* inputFault) {
    *inputFault = true;
    return SetLastError(ERROR_ACCESS_DENIED), false;
  };
  struct Case {
    std::string wave;
    std::string error;
    CEncodeWorker::EncodeFunction encode = &EncodeWaveToMp3;
  };
  const Case cases[] = {
      {pipe, opening(pipe) + Text(ERROR_NAME_IS_PIPE)},
      {"/dev/zero", opening("/dev/zero") + Text(ERROR_NAME_IS_DEVICE)},
      {folder, opening(folder) + Text(ERROR_NAME_IS_FOLDER)},
      {locked, opening(locked) + Text(ERROR_ACCESS_DENIED), unreadable},
      {cut, opening(cut) + Text(ERROR_SOUND_HEADER_CUT)},
      {floats, opening(floats) + Text(ERROR_UNSUPPORTED_WAVE_KIND)},
      {text, opening(text) + Text(ERROR_UNSUPPORTED_TYPE)},
      {huge, WaveLimitContext(huge) + ": " + Text(ERROR_ARITHMETIC_OVERFLOW)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    FakeStore store;
    store.Write("Parlanto\\Running", "Dravelin Caller", "700");
    store.Write("Parlanto\\Path", "WaveFileName", c.wave);
    store.Write("Parlanto\\Path", "MP3FileName", dir + "/tmp.mp3");
    store.Write("Parlanto\\Path", "OutputFileName", dir + "/song.mp3");
    FakeMessenger messenger;
    Files files;
    SetLastErrorText("");
    CDravelinDlg dlg({&store, &messenger, &files, c.encode});
    dlg.OnInitDialog();
    ASSERT_TRUE(SpinUntil([&] { return dlg.Ended(); }));
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_EQ(store.Read("Parlanto\\Running", "Dravelin Error Message"), c.error);
    EXPECT_FALSE(fs::exists(dir + "/song.mp3"));
  }
}

// An output name that is taken (a pipe, a device, a folder, a file, a link to no file yet) fails
// the job before anything is encoded, naming the output and saying what the name is; so does an
// output or MP3 name that is the wave itself, under any name. What is there stays, and no MP3
// file is left behind.
TEST(DravelinDlg, AnOutputNameThatIsTakenIsNamedBeforeAnyWork) {
  const std::string dir = testenv::MakeTempDir("taken");
  const std::string pipe = dir + "/pipe.mp3", folder = dir + "/folder.mp3", dangling = dir + "/dang.mp3";
  const std::string wave = testenv::WriteFile(dir + "/in.wav", "wave"), hard = dir + "/hard.mp3";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink("t/nothere.mp3", dangling.c_str()), 0);
  ASSERT_EQ(::link(wave.c_str(), hard.c_str()), 0);
  const std::string file = testenv::WriteFile(dir + "/song.mp3", "someone's file");
  struct Case {
    std::string output;
    std::uint32_t error;
    std::string mp3 = "tmp.mp3";  // in dir
    std::string named = "";       // the name the message gives; the output when empty
  } const cases[] = {{pipe, ERROR_NAME_IS_PIPE},
                     {"/dev/null", ERROR_NAME_IS_DEVICE},
                     {folder, ERROR_NAME_IS_FOLDER},
                     {file, ERROR_ALREADY_EXISTS},
                     {dangling, ERROR_NAME_IS_LINK},
                     {wave, ERROR_NAME_IS_SOUND_READ, "tmp.mp3", wave},
                     {dir + "/out.mp3", ERROR_NAME_IS_SOUND_READ, "hard.mp3", hard}};
  for (const auto& [output, error, mp3Name, named] : cases) {
    SCOPED_TRACE(output + " " + mp3Name);
    const std::string mp3 = dir + "/" + mp3Name;
    FakeStore store;
    store.Write("Parlanto\\Path", "WaveFileName", wave);
    store.Write("Parlanto\\Path", "MP3FileName", mp3);
    store.Write("Parlanto\\Path", "OutputFileName", output);
    FakeMessenger messenger;
    Files files;
    bool encoded = false;
    CDravelinDlg dlg({&store, &messenger, &files, [&](const std::string&, const std::string& to, bool*) {
                        testenv::WriteFile(to, "mp3 data");
                        return encoded = true;
                      }});
    dlg.OnInitDialog();
    ASSERT_TRUE(SpinUntil([&] { return dlg.Ended(); }));
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_FALSE(encoded);
    EXPECT_EQ(store.Read("Parlanto\\Running", "Dravelin Error Message"),
              "Can not create output file " + (named.empty() ? output : named) + ": " + Text(error));
    if (mp3 != hard) {
      EXPECT_FALSE(fs::exists(mp3));
    }
    EXPECT_EQ(testenv::ReadFile(wave), "wave");
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::read_symlink(dangling), "t/nothere.mp3");
  EXPECT_EQ(testenv::ReadFile(hard), "wave");
  EXPECT_EQ(testenv::ReadFile(file), "someone's file");
}

// The temporary MP3 name comes from the store: only an old regular file of ours goes. A pipe, a
// device, a folder, a link or someone else's file under it stays as it was, and the job fails
// with a message that says what the name is.
TEST(DravelinDlg, ATemporaryNameThatIsNotOurFileIsLeftAndNamed) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    std::uint32_t error;
    bool asRoot = false;
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, ERROR_NAME_IS_PIPE},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, ERROR_NAME_IS_FOLDER},
      {"a link", [](const std::string& p) { return ::symlink((p + ".target").c_str(), p.c_str()) == 0; },
       ERROR_NAME_IS_LINK},
      {"a device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       ERROR_NAME_IS_DEVICE, true},
      {"someone else's file",
       [](const std::string& p) { return !testenv::WriteFile(p, "theirs").empty() && ::chown(p.c_str(), 65534, 65534) == 0; },
       ERROR_NAME_IS_OTHER_USERS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asRoot && ::getuid() != 0) continue;
    const std::string dir = testenv::MakeTempDir("name");
    const std::string wave = testenv::WriteFile(dir + "/in.wav", "wave"), mp3 = dir + "/tmp.mp3";
    ASSERT_TRUE(c.make(mp3));
    struct stat before {};
    ASSERT_EQ(::lstat(mp3.c_str(), &before), 0);
    FakeStore store;
    store.Write("Parlanto\\Path", "WaveFileName", wave);
    store.Write("Parlanto\\Path", "MP3FileName", mp3);
    store.Write("Parlanto\\Path", "OutputFileName", dir + "/song.mp3");
    FakeMessenger messenger;
    Files files;
    bool encoded = false;
    CDravelinDlg dlg({&store, &messenger, &files, [&](const std::string&, const std::string&, bool*) { return encoded = true; }});
    dlg.OnInitDialog();
    ASSERT_TRUE(SpinUntil([&] { return dlg.Ended(); }));
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_FALSE(encoded);
    EXPECT_EQ(store.Read("Parlanto\\Running", "Dravelin Error Message"), "Can not create output file " + mp3 + ": " + Text(c.error));
    struct stat after {};
    ASSERT_EQ(::lstat(mp3.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_TRUE(fs::exists(wave));
  }
}

// A stop message and a close both stop the encoding in progress: the worker is joined before the
// answer and only the stopping side reports. Nothing is asked: the engine shows no window.
TEST(DravelinDlg, AStopOrACloseJoinsTheWorkerAndOnlyItReports) {
  for (std::uint32_t message : {WM_ENCODER_STOP, plat::ipc::WM_CLOSE}) {
    SCOPED_TRACE(message);
    const std::string dir = testenv::MakeTempDir("stop");
    testenv::WriteFile(dir + "/in.wav", "wave");
    FakeStore store;
    store.Write("Parlanto\\Path", "WaveFileName", dir + "/in.wav");
    store.Write("Parlanto\\Path", "MP3FileName", dir + "/tmp.mp3");
    store.Write("Parlanto\\Path", "OutputFileName", dir + "/song.mp3");
    FakeMessenger messenger;
    Files files;
    std::atomic<bool> running{false}, finished{false};
    auto encode = [&](const std::string&, const std::string& mp3, bool*) {
      testenv::WriteFile(mp3, "part");
      running = true;
      for (int ms = 0; ms < 30000 && ConvertingFlag.load() != 0; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      finished = true;
      return SetLastError(MK_E_INTERMEDIATEINTERFACENOTSUPPORTED), false;
    };
    plat::ui::ScriptedMessageBoxes boxes;
    CDravelinDlg dlg({&store, &messenger, &files, encode});
    dlg.OnInitDialog();
    ASSERT_TRUE(SpinUntil([&] { return running.load(); }));
    messenger.handler(message, 0, 0);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(finished.load());  // joined before the message was answered
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_EQ(store.Read("Parlanto\\Running", "Dravelin Error Message"), Text(ERROR_CANCELLED));
    // A second stop and the events left over change nothing.
    store.Delete("Parlanto\\Running", "Dravelin Error Message");
    EXPECT_EQ(messenger.handler(WM_ENCODER_STOP, 0, 0), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.Has("Parlanto\\Running", "Dravelin Error Message"));
    EXPECT_TRUE(fs::exists(dir + "/in.wav"));
    EXPECT_EQ(testenv::ReadFile(dir + "/tmp.mp3"), "part");
    EXPECT_FALSE(fs::exists(dir + "/song.mp3"));
  }
}

namespace {

// A caller's window, as the compression dialog keeps it.
struct Caller {
  plat::ipc::MessageWindow window;
  std::vector<int> percents;
  Caller() {
    window.Create();
    window.Accept({WM_ENCODER_PROGRESS});
    window.SetHandler([this](std::uint32_t msg, plat::ipc::WPARAM w, plat::ipc::LPARAM) -> plat::ipc::LRESULT {
      if (msg == WM_ENCODER_PROGRESS) percents.push_back(static_cast<int>(w));
      return 0;
    });
  }
};

struct EngineJob {
  std::string dir, wave, mp3, output;
  explicit EngineJob(int seconds, WindowHandle caller) {
    dir = testenv::MakeTempDir("engine");
    fixtures::Pcm pcm;
    pcm.frames = static_cast<std::uint32_t>(44100 * seconds);
    wave = testenv::WriteFile(dir + "/build.wav", fixtures::Wave(pcm));
    mp3 = dir + "/build.mp3";
    output = dir + "/Result.mp3";
    std::string callerText = std::to_string(caller);
    RegWriteValue("Parlanto\\Running", "Dravelin Caller", callerText.c_str(), REG_SZ);
    RegWriteValue("Parlanto\\Path", "WaveFileName", wave.c_str(), REG_SZ);
    RegWriteValue("Parlanto\\Path", "MP3FileName", mp3.c_str(), REG_SZ);
    RegWriteValue("Parlanto\\Path", "OutputFileName", output.c_str(), REG_SZ);
    RegDeleteEntry("Parlanto\\Running", "Dravelin Error Message");
    RegDeleteEntry("Parlanto\\Running", "Dravelin");
  }
};

}  // namespace

// Started by hand, with no job in the store, the engine fails as before, and says on its error
// output what it is for and where it left the failure: the store, where nobody looks by hand. A
// store that cannot take the report (damaged, or a folder) is said to have kept nothing, and why.
TEST(DravelinProgram, StartedWithoutAJobItSaysWhatItRunsAndWhereItReported) {
  for (const char* value : {"WaveFileName", "MP3FileName", "OutputFileName"}) RegDeleteEntry("Parlanto\\Path", value);
  RegDeleteEntry("Parlanto\\Running", "Dravelin Caller");
  RegDeleteEntry("Parlanto\\Running", "Dravelin Error Message");
  const std::string dir = testenv::MakeTempDir("stores");
  const std::string damaged = testenv::WriteFile(dir + "/damaged.sqlite", "not a settings store");
  ASSERT_EQ(::mkdir((dir + "/folder.sqlite").c_str(), 0700), 0);
  const std::string failure = Text(ERROR_PATH_NOT_FOUND);
  const std::string key = "HKEY_CURRENT_USER\\Software\\Halvorn\\Parlanto\\Running as \"Dravelin Error Message\"";
  const struct {
    std::string store;
    std::string said;
  } rows[] = {
      {std::getenv("HALVORN_REGISTRY"), ", and found none there. It reported the failure in that file, under " + key + ": " + failure},
      {damaged, ", and found none there: " + failure + " It could not leave that report in the file, under " + key + ": " +
                    Text(ERROR_BADDB)},
      {dir + "/folder.sqlite", ", and found none there: " + failure + " It could not leave that report in the file, under " +
                                   key + ": " + Text(ERROR_NAME_IS_FOLDER)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.store);
    const std::string before = fs::is_regular_file(r.store) ? testenv::ReadFile(r.store) : "";
    QProcess engine;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORN_REGISTRY", QString::fromStdString(r.store));
    engine.setProcessEnvironment(env);
    engine.start(PARLANTO_BIN_DIR "/dravelin", {});
    ASSERT_TRUE(SpinUntil([&] { return engine.state() == QProcess::NotRunning; }, 45000));
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine.exitCode(), 1);
    const std::string said = engine.readAllStandardError().toStdString();
    // Qt may have a word of its own before it.
    const std::string line =
        "dravelin: Dravelin runs the MP3 job that Parlanto leaves in the settings file " + r.store + r.said + "\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    if (r.store == damaged) {
      EXPECT_EQ(testenv::ReadFile(damaged), before);
    }
  }
  EXPECT_EQ(RegReadValue("Parlanto\\Running", "Dravelin Error Message"), failure);
}

// The engine shows no window, so it never depends on a display: one named in the environment
// that does not answer changes nothing.
TEST(DravelinProgram, EncodesAJobWhateverDisplayIsNamedAndReportsProgress) {
  Caller caller;
  EngineJob job(40, caller.window.Handle());
  QProcess engine;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.insert("DISPLAY", ":987");
  engine.setProcessEnvironment(env);
  engine.start(PARLANTO_BIN_DIR "/dravelin", {});
  ASSERT_TRUE(SpinUntil([&] { return engine.state() == QProcess::NotRunning; }, 45000));
  EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(engine.exitCode(), 0);
  EXPECT_EQ(RegReadValue("Parlanto\\Running", "Dravelin Error Message"), "");
  const WindowHandle engineWindow = static_cast<WindowHandle>(std::stoul(RegReadValue("Parlanto\\Running", "Dravelin")));
  EXPECT_FALSE(plat::ipc::IsWindow(engineWindow));
  ASSERT_TRUE(fs::exists(job.output));
  EXPECT_FALSE(fs::exists(job.wave));
  EXPECT_FALSE(fs::exists(job.mp3));
  fixtures::Decoded d = fixtures::DecodeMp3(testenv::ReadFile(job.output));
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.channels, 2);
  EXPECT_GE(d.samples, 44100 * 40);
  EXPECT_LT(d.samples, 44100 * 40 + 3 * 1152);
  const fixtures::ToneMatch tones = fixtures::MatchTones(d, 44100 * 40);
  for (int ch : {0, 1}) {
    EXPECT_GT(tones.correlation[ch], 0.99) << "channel " << ch;
    EXPECT_NEAR(tones.level[ch], 1.0, 0.15) << "channel " << ch;
  }
  ASSERT_FALSE(caller.percents.empty());
  EXPECT_TRUE(std::is_sorted(caller.percents.begin(), caller.percents.end()));
  EXPECT_LE(caller.percents.back(), 100);
}

// A stop message, a close or a logout or kill (SIGTERM) mid-encode ends the engine with the
// cancel text; a message is answered at once: no question waits on a display nobody sees. The
// wave and the partly written MP3 file stay for the caller, nothing stands as the output.
TEST(DravelinProgram, AStopACloseOrAKillMidEncodeEndsTheEngineWithTheCancelText) {
  auto message = [](std::uint32_t msg, plat::ipc::LRESULT expected) {
    return [=](QProcess&, WindowHandle engineWindow) {
      plat::ipc::LRESULT answer = -1;
      EXPECT_TRUE(plat::ipc::SendMessageTimeout(engineWindow, msg, 0, 0, 20000, &answer));
      EXPECT_EQ(answer, expected);
    };
  };
  struct Case {
    const char* what;
    std::function<void(QProcess&, WindowHandle)> end;
  } cases[] = {
      {"stop message", message(WM_ENCODER_STOP, 1)},
      {"close message", message(plat::ipc::WM_CLOSE, 0)},
      {"SIGTERM",
       [](QProcess& engine, WindowHandle) {
         ASSERT_TRUE(testenv::CatchesSignal(engine.processId(), SIGTERM));
         ::kill(static_cast<pid_t>(engine.processId()), SIGTERM);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Caller caller;
    EngineJob job(120, caller.window.Handle());
    QProcess engine;
    engine.start(PARLANTO_BIN_DIR "/dravelin", {});
    ASSERT_TRUE(SpinUntil([&] { return !caller.percents.empty() || engine.state() == QProcess::NotRunning; }, 30000));
    ASSERT_FALSE(caller.percents.empty());
    const WindowHandle engineWindow = static_cast<WindowHandle>(std::stoul(RegReadValue("Parlanto\\Running", "Dravelin")));
    ASSERT_TRUE(plat::ipc::IsWindow(engineWindow));
    c.end(engine, engineWindow);
    ASSERT_TRUE(SpinUntil([&] { return engine.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine.exitCode(), 1);
    EXPECT_EQ(RegReadValue("Parlanto\\Running", "Dravelin Error Message"), Text(ERROR_CANCELLED));
    EXPECT_TRUE(fs::exists(job.wave));
    EXPECT_TRUE(fs::exists(job.mp3));
    EXPECT_FALSE(fs::exists(job.output));
    EXPECT_LT(caller.percents.back(), 100);
  }
}

// The reader killed during the encoding: its window is gone, so nobody would take the MP3 or
// delete the job's files. The engine stops, or does not place a file that finished meanwhile,
// and deletes them; nothing is left hidden beside the output.
TEST(DravelinDlg, AJobWhoseCallerIsGoneLeavesNoFile) {
  class MortalMessenger : public FakeMessenger {
   public:
    std::atomic<bool> callerAlive{true};
    bool IsWindow(WindowHandle w) override { return w == 700 && callerAlive; }
  };
  for (const bool whileEncoding : {true, false}) {
    SCOPED_TRACE(whileEncoding ? "gone while encoding" : "gone when the encoding is done");
    const std::string dir = testenv::MakeTempDir("orphan");
    testenv::WriteFile(dir + "/in.wav", "wave");
    FakeStore store;
    store.Write("Parlanto\\Running", "Dravelin Caller", "700");
    store.Write("Parlanto\\Path", "WaveFileName", dir + "/in.wav");
    store.Write("Parlanto\\Path", "MP3FileName", dir + "/tmp.mp3");
    store.Write("Parlanto\\Path", "OutputFileName", dir + "/.song.mp3.AbC123");
    MortalMessenger messenger;
    Files files;
    std::atomic<bool> running{false};
    auto encode = [&](const std::string&, const std::string& mp3, bool*) {
      testenv::WriteFile(mp3, "part");
      running = true;
      if (!whileEncoding) {
        messenger.callerAlive = false;
        return true;
      }
      for (int ms = 0; ms < 30000 && ConvertingFlag.load() != 0; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return SetLastError(ERROR_CANCELLED), false;
    };
    CDravelinDlg dlg({&store, &messenger, &files, encode});
    dlg.OnInitDialog();
    ASSERT_TRUE(SpinUntil([&] { return running.load(); }));
    messenger.callerAlive = false;
    ASSERT_TRUE(SpinUntil([&] { return dlg.Ended(); }));
    EXPECT_EQ(dlg.Result(), IDCANCEL);
    EXPECT_EQ(store.Read("Parlanto\\Running", "Dravelin Error Message"), Text(ERROR_CANCELLED));
    EXPECT_TRUE(fs::is_empty(dir)) << fs::directory_iterator(dir)->path();
  }
}
