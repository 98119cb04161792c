#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include "editorcontrol.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "files.h"
#include "ipc.h"
#include "maindialog.h"
#include "parlantoapp.h"
#include "programstarts.h"
#include "readersettings.h"
#include "regsettings.h"
#include "runninginstance.h"
#include "settings.h"
#include "testenv.h"
#include "waitfor.h"

namespace {

// A second reader inherits this process's registry and runtime folder, and this process's window
// answers it while the test waits.
const QString kProgram = QStringLiteral(PARLANTO_BIN_DIR "/parlanto");

// Later starts read their document at once, with no voice dialog first to keep them open.
void ReadWithoutVoiceDialog() {
  const std::uint32_t off = 0;
  RegWriteValue("Parlanto\\Action", "Show Voice Settings", &off, REG_DWORD);
}

// The running reader: first's window, shown.
void ShowFirst(CMainDialog& first) {
  ReadWithoutVoiceDialog();
  first.OnInitDialog();
  first.show();
}

}  // namespace

TEST(HandOver, SecondStartHandsItsPathToTheRunningWindowAndQuits) {
  const std::string folder = testenv::MakeTempDir("handover");
  const std::string path = folder + "/my book.txt";
  testenv::WriteFile(path, "Once upon a time.");

  CMainDialog first;
  int started = 0;
  first.hooks().onStart = [&] { ++started; };
  first.OnInitDialog();
  first.show();

  // The shell split the unquoted path at its blank.
  EXPECT_EQ(testenv::RunToEnd(kProgram, {QString::fromStdString(folder + "/my"), "book.txt"}), 0);
  ASSERT_TRUE(WaitFor([&] { return first.Editor()->toPlainText() == "Once upon a time."; }, 5000));
  EXPECT_EQ(started, 1);

  // Without arguments the running window comes back from the tray.
  ReaderSettings().minimizeToTray = 1;
  first.OnSysCommand(SC_MINIMIZE);
  EXPECT_EQ(first.SizeState(), SIZE_MINIMIZED);
  EXPECT_EQ(testenv::RunToEnd(kProgram), 0);
  EXPECT_TRUE(WaitFor([&] { return first.SizeState() != SIZE_MINIMIZED && first.isVisible(); }, 5000));
  ReaderSettings().minimizeToTray = 0;
  first.Exit();
}

// A name relative to the folder the second start was made in names the file there, whatever the
// running reader's own current folder.
TEST(HandOver, ARelativePathIsTakenFromTheSecondStartsFolder) {
  const std::string folder = testenv::MakeTempDir("relative");
  testenv::WriteFile(folder + "/story.txt", "Told from here.");
  CMainDialog first;
  QString loaded;
  first.hooks().loadDocument = [&](const QString& path) {
    loaded = path;
    return true;
  };
  first.OnInitDialog();
  first.show();
  EXPECT_EQ(testenv::RunToEnd(kProgram, {"story.txt"}, QString::fromStdString(folder)), 0);
  ASSERT_TRUE(WaitFor([&] { return !loaded.isEmpty(); }, 5000));
  EXPECT_EQ(loaded.toStdString(), folder + "/story.txt");
  first.Exit();
}

TEST(HandOver, SingleInstanceHoldsWhenTheStoreIsDamaged) {
  // The running window cannot note its handle in the store; the second start still finds it.
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  const std::string folder = testenv::MakeTempDir("damaged");
  const std::string store = testenv::WriteFile(folder + "/registry.sqlite", std::string(4096, 'x'));
  setenv("HALVORN_REGISTRY", store.c_str(), 1);
  const std::string path = testenv::WriteFile(folder + "/story.txt", "Told anyway.");
  {
    CMainDialog first;
    first.OnInitDialog();
    first.show();
    EXPECT_EQ(testenv::RunToEnd(kProgram, {QString::fromStdString(path)}), 0);
    EXPECT_TRUE(WaitFor([&] { return first.Editor()->toPlainText() == "Told anyway."; }, 5000));
    first.Exit();
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

TEST(HandOver, ADocumentTheRunningReaderDoesNotTakeIsOpenedByTheSecondStart) {
  const std::string path = testenv::WriteFile(testenv::MakeTempDir("hung") + "/kept.txt", "Not lost.");
  CMainDialog first;
  ShowFirst(first);
  bool tookKept = false;
  QObject::connect(first.Editor(), &QTextEdit::textChanged,
                   [&] { tookKept = tookKept || first.Editor()->toPlainText().contains("Not lost."); });
  // This process answers nothing while it waits without its event loop: a reader that hangs.
  QProcess second;
  second.start(kProgram, {QString::fromStdString(path)});
  ASSERT_TRUE(second.waitForStarted(5000));
  QString errors;
  for (int i = 0; i < 60 && !errors.contains("parlanto:") && second.state() == QProcess::Running; ++i) {
    second.waitForReadyRead(1000);
    errors += QString::fromUtf8(second.readAllStandardError());
  }
  EXPECT_TRUE(errors.contains(QStringLiteral("did not take \"%1\"").arg(QString::fromStdString(path)))) << errors.toStdString();
  // The second start carries on as a reader with the document, and says in its status that the
  // hand-over failed.
  EXPECT_TRUE(WaitFor([&] {
    const auto h = reader::ReadRunningHandle();
    return h != 0 && h != first.WindowNumber();
  }, 20000));
  EXPECT_EQ(second.state(), QProcess::Running);
  second.terminate();
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 1);
  // The second reader took only its own registration with it and gave back the one it wrote
  // over: later starts find the first again, by the store as by its name.
  EXPECT_EQ(plat::ipc::FindWindowByName(reader::kMainWindowName), first.WindowNumber());
  EXPECT_EQ(reader::ReadRunningHandle(), first.WindowNumber());
  const std::string later = testenv::WriteFile(testenv::MakeTempDir("later") + "/later.txt", "Found again.");
  EXPECT_EQ(testenv::RunToEnd(kProgram, {QString::fromStdString(later)}), 0);
  EXPECT_TRUE(WaitFor([&] { return first.Editor()->toPlainText() == "Found again."; }, 5000));
  // The request the first window never answered came before this one, and was not acted on.
  EXPECT_FALSE(tookKept);
  first.Exit();
}

// A hundred connections held on the running window without a word, as a stuck program might
// hold them, do not keep a second start's document from it.
TEST(HandOver, ASecondStartIsServedWhileIdlePeersHoldTheWindow) {
  const std::string path = testenv::WriteFile(testenv::MakeTempDir("idle") + "/idle.txt", "Heard anyway.");
  CMainDialog first;
  ShowFirst(first);
  const std::string socket = plat::files::RuntimeFolder() + "/w" + std::to_string(first.WindowNumber()) + ".sock";
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) idle.push_back(fd);
    else ::close(fd);
  }
  EXPECT_GE(idle.size(), 64u);
  EXPECT_EQ(testenv::RunToEnd(kProgram, {QString::fromStdString(path)}), 0);
  EXPECT_TRUE(WaitFor([&] { return first.Editor()->toPlainText() == "Heard anyway."; }, 5000));
  for (int fd : idle) ::close(fd);
  first.Exit();
}

// A reader that closes just as a start asks it to show itself or to take a document takes nothing
// more: the start waits for it to end and then runs a reader of its own (with the document), as
// any first start does. Here the closing reader is a window of this process that ends on the spot.
TEST(HandOver, AStartWhoseReaderClosesAsItAsksRunsAReaderOfItsOwn) {
  testenv::OwnStore own;
  ReadWithoutVoiceDialog();
  const std::string path = testenv::WriteFile(testenv::MakeTempDir("closing") + "/late.txt", "Opened after all.");
  for (const bool withDocument : {false, true}) {
    SCOPED_TRACE(withDocument);
    ASSERT_EQ(plat::ipc::ClaimInstance(kInstanceName, {}, 0, nullptr), plat::ipc::Instance::First);
    plat::ipc::MessageWindow closing;
    ASSERT_TRUE(closing.Create());
    closing.Accept({plat::ipc::WM_COPYDATA, WM_SHOW_MAIN_WINDOW});
    const auto end = [&] {
      closing.Destroy();
      plat::ipc::ReleaseInstance(kInstanceName);
      return plat::ipc::LRESULT(0);
    };
    closing.SetHandler([&](std::uint32_t, plat::ipc::WPARAM, plat::ipc::LPARAM) { return end(); });
    closing.SetCopyDataHandler([&](plat::ipc::WindowHandle, std::uint64_t, const std::string&) { return end(); });
    ASSERT_TRUE(closing.SetName(reader::kMainWindowName));
    const plat::ipc::WindowHandle first = closing.Handle();

    QProcess start;
    start.start(kProgram, withDocument ? QStringList{QString::fromStdString(path)} : QStringList{});
    ASSERT_TRUE(start.waitForStarted(5000));
    EXPECT_EQ(testenv::EndOnceItRuns(start, [&] {
      const auto running = reader::ReadRunningHandle();
      return running != 0 && running != first && plat::ipc::IsWindow(running);
    }), 0);
    EXPECT_EQ(closing.Handle(), 0u);  // the request reached it
    const QByteArray said = start.readAllStandardError();
    EXPECT_EQ(said.indexOf("parlanto:"), -1) << said.toStdString();
  }
}

// Starts made at one moment, each with a document of its own: one reader runs, and every other
// start hands its document to it and ends.
TEST(HandOver, OfManyStartsAtOnceOneReaderRunsAndTakesTheOthersDocuments) {
  // No window of this process, nor the instance lock an earlier test's window left it holding.
  testenv::OwnStore own;
  const std::string folder = testenv::MakeTempDir("together");
  ReadWithoutVoiceDialog();
  RegDeleteEntry("Parlanto\\Running", "Handle");
  testenv::ExpectOneOfManyStartsRuns(
      kProgram, 12,
      [&](int i) {
        return QStringList{QString::fromStdString(
            testenv::WriteFile(folder + "/story" + std::to_string(i) + ".txt", "A story."))};
      },
      [] {
        const auto running = reader::ReadRunningHandle();
        return running != 0 && plat::ipc::IsWindow(running);
      });
}
