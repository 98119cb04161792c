// The real program as a desktop's settings would start its preview: `murmora /p <window>` draws
// into a window this test makes on a virtual X display and speaks a file through espeak-ng into
// SDL's disk driver; it ends when that window goes away. A number that names no window ends it
// at once with the reason.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "murmorasettings.h"
#include "speechengine.h"
#include "teststore.h"
#include "testenv.h"

namespace {

// A virtual X display of this test, gone with it.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const std::string xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
    if (xvfb.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the display number it took once it accepts clients.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

QProcessEnvironment SaverEnvironment(const std::string& display, const std::string& audioFile) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("SDL_AUDIODRIVER", "disk");
  env.insert("SDL_DISKAUDIOFILE", QString::fromStdString(audioFile));
  env.remove("XSCREENSAVER_WINDOW");
  return env;
}

TEST(MurmoraSmoke, ThePreviewSpeaksInsideAnotherProgramsWindowAndEndsWithIt) {
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "no Xvfb to make a window on";
  store::Wipe();

  // The newer engine's English voice reads, loud.
  {
    murmora::CSettings settings;
    settings.Load();
    ASSERT_EQ(StartSpeech(settings), 1);
    std::string voice;
    for (int i = 0; i < settings.voiceCount && voice.empty(); ++i)
      if (settings.Voice(i)->kind == kSpeakNewer && settings.Voice(i)->languageId == 1033) voice = settings.Voice(i)->name;
    ShutdownSpeech();
    if (voice.empty()) GTEST_SKIP() << "no English voice of the newer engine installed";
    store::PutNumber("Murmora\\Voice Settings", "Default Language", 1033);
    store::PutText("General\\Voice Settings\\1033", "Voice", voice);
    store::PutNumber("General\\Voice Settings\\1033", "Volume", 100);
  }
  const std::string dir = testenv::MakeTempDir("smoke");
  const std::string text = testenv::WriteFile(dir + "/hello.txt", "Hello from the screen saver.");
  store::PutNumber("Murmora\\FileList", "Count", 1);
  store::PutText("Murmora\\FileList", "File1", text);

  xcb_connection_t* x = xcb_connect(display.Name().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(x), 0);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const xcb_window_t host = xcb_generate_id(x);
  xcb_create_window(x, XCB_COPY_FROM_PARENT, host, screen->root, 0, 0, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_map_window(x, host);
  xcb_flush(x);

  const std::string audio = dir + "/speech.raw";
  QProcess saver;
  saver.setProcessEnvironment(SaverEnvironment(display.Name(), audio));
  saver.start(PARLANTO_BIN_DIR "/murmora", {"/p", QString::number(host)});
  ASSERT_TRUE(saver.waitForStarted());

  // Its window appears inside ours, and the file is spoken.
  auto children = [&] {
    auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, host), nullptr);
    const int n = tree ? xcb_query_tree_children_length(tree) : 0;
    std::free(tree);
    return n;
  };
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 45000 && saver.state() == QProcess::Running &&
         (children() == 0 || testenv::SoundOf(audio).seconds < 0.8))
    QThread::msleep(100);
  EXPECT_EQ(children(), 1);
  const testenv::FileSound sound = testenv::SoundOf(audio);
  EXPECT_GE(sound.seconds, 0.8);
  EXPECT_GT(sound.rms, 300.0);
  ASSERT_EQ(saver.state(), QProcess::Running) << saver.readAllStandardError().toStdString();

  // The holder closes its window: the preview ends by itself.
  xcb_destroy_window(x, host);
  xcb_flush(x);
  EXPECT_TRUE(saver.waitForFinished(30000));
  EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(saver.exitCode(), 0);

  // A number that names no window, or none at all, ends the next start at once, saying why.
  const struct {
    QStringList arguments;
    const char* said;
  } wrongs[] = {
      {{"/p", "0x7fffff0"}, "names no window"},
      {{"/p"}, "no window to draw into was given"},
  };
  for (const auto& w : wrongs) {
    SCOPED_TRACE(w.arguments.join(' ').toStdString());
    QProcess wrong;
    wrong.setProcessEnvironment(SaverEnvironment(display.Name(), dir + "/none.raw"));
    wrong.start(PARLANTO_BIN_DIR "/murmora", w.arguments);
    ASSERT_TRUE(wrong.waitForFinished(30000));
    EXPECT_NE(wrong.exitCode(), 0);
    EXPECT_TRUE(wrong.readAllStandardError().contains(w.said));
  }
  xcb_disconnect(x);
}

}  // namespace
