#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "files.h"
#include "ipc.h"
#include "lasterror.h"
#include "testenv.h"

using namespace plat::ipc;

namespace {

// A peer program with one window; gone when the object is.
class Peer {
 public:
  Peer() {
    file_ = testenv::MakeTempDir("peer") + "/handle";
    proc_.start(IPC_PEER, {QString::fromStdString(file_)});
    proc_.waitForStarted();
    testenv::SpinUntil([this] { return QFile::exists(QString::fromStdString(file_)); }, 30000);
    handle_ = static_cast<WindowHandle>(std::stoul("0" + testenv::ReadFile(file_)));
  }
  ~Peer() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished();
    }
  }
  WindowHandle handle() const { return handle_; }
  QProcess& process() { return proc_; }
  // Holds the window in the handler of 0x46C until Release (see ipc_peer.cpp).
  bool Busy() const { return QFile::exists(QString::fromStdString(file_ + ".busy")); }
  void Release() const { testenv::WriteFile(file_ + ".go", ""); }

 private:
  std::string file_;
  QProcess proc_;
  WindowHandle handle_ = 0;
};

// Runs the event loop until the condition holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, int ms = 5000) { return testenv::SpinUntil(done, ms); }

}  // namespace

TEST(IpcWindows, HandlesAreUniqueAndLiveOnlyWhileTheWindowLives) {
  MessageWindow a, b, c;
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create());
  ASSERT_TRUE(c.Create());
  EXPECT_LT(a.Handle(), b.Handle());
  EXPECT_LT(b.Handle(), c.Handle());
  EXPECT_LE(c.Handle(), 0x7FFFFFFFu);  // storable as a positive "%d"
  WindowHandle old = b.Handle();
  EXPECT_TRUE(IsWindow(old));
  b.Destroy();
  EXPECT_FALSE(IsWindow(old));
  MessageWindow d;
  ASSERT_TRUE(d.Create());
  EXPECT_GT(d.Handle(), c.Handle());  // numbers are not handed out again
  EXPECT_FALSE(IsWindow(0));
  EXPECT_FALSE(IsWindow(0x7FFFFFF0));
}

TEST(IpcWindows, ANamedWindowIsFoundWhileItLivesAndKeepsItsName) {
  EXPECT_EQ(FindWindowByName("Parlanto Class"), 0u);
  auto a = std::make_unique<MessageWindow>();
  ASSERT_TRUE(a->Create());
  ASSERT_TRUE(a->SetName("Parlanto Class"));
  EXPECT_EQ(FindWindowByName("Parlanto Class"), a->Handle());
  EXPECT_EQ(FindWindowByName("Other"), 0u);
  // A later window takes the name over; the earlier one going does not take it away.
  MessageWindow b;
  ASSERT_TRUE(b.Create());
  ASSERT_TRUE(b.SetName("Parlanto Class"));
  a.reset();
  EXPECT_EQ(FindWindowByName("Parlanto Class"), b.Handle());
  b.Destroy();
  EXPECT_EQ(FindWindowByName("Parlanto Class"), 0u);
}

// A window that took the name over from a live one, and went, leaves the name to that one: a
// window removes only the name it holds, and the earlier window is found by its own record.
TEST(IpcWindows, ANameTakenOverFromALiveWindowIsFoundAgainWhenTheLaterOneGoes) {
  Peer peer;  // named "ipc peer", stopped while the later window comes and goes
  const pid_t pid = static_cast<pid_t>(peer.process().processId());
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  {
    MessageWindow later;
    ASSERT_TRUE(later.Create());
    ASSERT_TRUE(later.SetName("ipc peer"));
    EXPECT_EQ(FindWindowByName("ipc peer"), later.Handle());
  }
  EXPECT_EQ(FindWindowByName("ipc peer"), peer.handle());
  // The name's own file names the earlier window again, as before the later one came.
  EXPECT_EQ(testenv::ReadFile(plat::files::RuntimeFolder() + "/name-ipc_peer"), std::to_string(peer.handle()));
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  EXPECT_EQ(SendMessage(peer.handle(), 0x465, 2, 3), 5);
  // Once the peer has gone too, nobody holds the name.
  PostMessage(peer.handle(), WM_CLOSE);
  ASSERT_TRUE(peer.process().waitForFinished(10000));
  EXPECT_EQ(FindWindowByName("ipc peer"), 0u);
}

TEST(IpcWindows, AnotherProcessTakesNumbersFromTheSameCounter) {
  MessageWindow mine;
  ASSERT_TRUE(mine.Create());
  Peer peer;
  EXPECT_GT(peer.handle(), mine.Handle());
  EXPECT_TRUE(IsWindow(peer.handle()));
}

TEST(IpcMessages, SendPostAndCopyDataAcrossProcesses) {
  Peer peer;
  const WindowHandle h = peer.handle();
  LRESULT r = 0;
  ASSERT_TRUE(SendMessageTimeout(h, 0x465, 40, 2, 5000, &r));
  EXPECT_EQ(r, 42);
  EXPECT_EQ(SendMessage(h, 0x465, 1, -3), -2);

  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(PostMessage(h, 0x466, i, 0));
  // Posts travel on connections of their own and are not waited for: a later send may overtake
  // them under load, so the sum is awaited rather than expected at once.
  EXPECT_TRUE(SpinUntil([&] { return SendMessage(h, 0x468) == 6; }));

  std::string bytes = "\x01\x02\x03";
  ASSERT_TRUE(SendCopyData(h, 5, 7, bytes, 5000, &r));
  EXPECT_EQ(r, 5 * 1000000 + 7 * 1000 + 6);
  std::string big(kMaxCopyDataBytes, '\x01');
  ASSERT_TRUE(SendCopyData(h, 0, 0, big, 5000, &r));
  EXPECT_EQ(r, static_cast<LRESULT>(kMaxCopyDataBytes));
  EXPECT_FALSE(SendCopyData(h, 0, 0, big + "x", 5000, &r));
}

TEST(IpcMessages, RefusalsTimeoutsAndEndsAreReported) {
  Peer peer;
  const WindowHandle h = peer.handle();
  LRESULT r = 5;
  // Numbers the window did not declare are not taken from other processes.
  EXPECT_FALSE(SendMessageTimeout(h, 0x4FF, 0, 0, 2000, &r));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WentAway(h));
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(SendMessageTimeout(h, 0x46A, 0, 500, 100, &r));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_FALSE(WentAway(h));
  // The slow answer that nobody waits for any more does not disturb the next one.
  ASSERT_TRUE(SendMessageTimeout(h, 0x465, 1, 1, 5000, &r));
  EXPECT_EQ(r, 2);
  // Bringing to the front needs a window that says how.
  EXPECT_FALSE(SetForegroundWindow(h));

  ASSERT_TRUE(PostMessage(h, WM_CLOSE));
  ASSERT_TRUE(peer.process().waitForFinished(5000));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(SendMessageTimeout(h, 0x465, 0, 0, 500, &r));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(WentAway(h));
}

TEST(IpcMessages, AKilledProcessLeavesNoWindow) {
  Peer peer;
  const WindowHandle h = peer.handle();
  ASSERT_TRUE(IsWindow(h));
  ::kill(static_cast<pid_t>(peer.process().processId()), SIGKILL);
  ASSERT_TRUE(peer.process().waitForFinished(5000));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, 0x465, 1, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(IpcMessages, AWaitingSenderServesItsOwnWindows) {
  Peer peer;
  MessageWindow mine;
  ASSERT_TRUE(mine.Create());
  mine.Accept({0x470});
  int calls = 0;
  mine.SetHandler([&](std::uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    ++calls;
    return msg == 0x470 ? 40 : 0;
  });
  // The peer answers only after sending to us while we wait for that answer.
  LRESULT r = 0;
  ASSERT_TRUE(SendMessageTimeout(peer.handle(), 0x467, mine.Handle(), 0, 5000, &r));
  EXPECT_EQ(r, 41);
  EXPECT_EQ(calls, 1);
}

TEST(IpcMessages, AWindowThatGoesInItsHandlerSendsNoAnswerDownAConnectionOpenedThere) {
  auto mine = std::make_unique<MessageWindow>();
  ASSERT_TRUE(mine->Create());
  std::vector<std::pair<int, int>> opened;
  // The handler ends the window, which closes the request's connection, then opens connections
  // of its own (as a handler that talks to the display or the session bus does): one takes the
  // number the request's connection had, and the answer must not go down it.
  mine->SetHandler([&](std::uint32_t, WPARAM, LPARAM) -> LRESULT {
    mine->Destroy();
    for (int i = 0; i < 4; ++i) {
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) opened.emplace_back(pair[0], pair[1]);
    }
    return 7;
  });
  std::atomic<bool> sent{false};
  std::thread worker([&] {
    LRESULT r = 0;
    SendMessageTimeout(mine->Handle(), 0x401, 0, 0, 5000, &r);
    sent = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return sent.load(); }, 10000));
  worker.join();
  ASSERT_EQ(opened.size(), 4u);
  for (auto [one, other] : opened) {
    char byte;
    for (int end : {one, other})
      EXPECT_EQ(::recv(end, &byte, 1, MSG_DONTWAIT), -1) << "an answer went down a connection opened in the handler";
    ::close(one);
    ::close(other);
  }
}

TEST(IpcMessages, DeliveredOnTheWindowsThreadAlsoInANestedLoop) {
  MessageWindow mine;
  ASSERT_TRUE(mine.Create());
  const auto uiThread = std::this_thread::get_id();
  std::atomic<int> onUi{0}, elsewhere{0};
  mine.SetHandler([&](std::uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
    (std::this_thread::get_id() == uiThread ? onUi : elsewhere) += 1;
    return msg == 0x401 ? static_cast<LRESULT>(w) * 2 : 0;
  });
  // A worker of this process sends: its call waits for the UI thread's loop.
  std::atomic<LRESULT> answer{0};
  std::thread worker([&] { answer = SendMessage(mine.Handle(), 0x401, 21, 0); });
  QEventLoop modal;  // stands for a modal dialog's loop
  QTimer::singleShot(0, [&] { SpinUntil([&] { return answer.load() != 0; }); modal.quit(); });
  modal.exec();
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  // A post from this thread arrives through the event loop, not at once.
  ASSERT_TRUE(PostMessage(mine.Handle(), 0x402));
  EXPECT_EQ(onUi.load(), 1);
  EXPECT_TRUE(SpinUntil([&] { return onUi.load() == 2; }));
  EXPECT_EQ(elsewhere.load(), 0);
}

TEST(IpcMessages, MalformedRequestsAreDroppedAndTheWindowGoesOn) {
  Peer peer;
  std::string path = plat::files::RuntimeFolder() + "/w" + std::to_string(peer.handle()) + ".sock";
  struct Case {
    const char* what;
    std::uint32_t magic, kind, msg, length;
    std::size_t extra;  // bytes actually sent after the header
  };
  const Case cases[] = {
      {"length above the limit", 0x48574D31, 1, 0x4A, static_cast<std::uint32_t>(kMaxCopyDataBytes + 1), 16},
      {"length on a plain message", 0x48574D31, 1, 0x465, 8, 8},
      {"bad magic", 0x12345678, 1, 0x465, 0, 0},
      {"unknown kind", 0x48574D31, 9, 0x465, 0, 0},
      {"header cut short", 0x48574D31, 1, 0x465, 0, static_cast<std::size_t>(-20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    std::uint32_t header[10] = {c.magic, c.kind, peer.handle(), c.msg, 0, 0, 0, 0, 0, c.length};
    std::string bytes(reinterpret_cast<char*>(header), sizeof(header));
    if (c.extra > 1000) bytes.resize(20);
    else bytes += std::string(c.extra, 'x');
    ASSERT_GT(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), 0);
    ::shutdown(fd, SHUT_WR);
    char answer[64];
    EXPECT_EQ(::recv(fd, answer, sizeof(answer), 0), 0);  // closed without an answer
    ::close(fd);
    EXPECT_EQ(SendMessage(peer.handle(), 0x465, 2, 2), 4);
  }
}

// A raw connection to a window's socket.
int ConnectRaw(WindowHandle h) {
  const std::string path = plat::files::RuntimeFolder() + "/w" + std::to_string(h) + ".sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the header of a copy-data request of 1 MiB, and nothing of its data.
ssize_t AnnounceLargeRequest(int fd, WindowHandle to) {
  const std::uint32_t header[10] = {0x48574D31, 1, to, 0x4A, 0, 0, 0, 0, 0, 1u << 20};
  return ::send(fd, header, sizeof(header), MSG_NOSIGNAL);
}

int OpenDescriptors(qint64 pid) {
  int n = 0;
  QDir dir(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& entry : dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) n += !entry.isEmpty();
  return n;
}

TEST(IpcMessages, IdlePeersAreBoundedAndTimedOut) {
  Peer peer;
  const int before = OpenDescriptors(peer.process().processId());
  // Peers that announce a large copy-data request and never send it.
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    const int fd = ConnectRaw(peer.handle());
    ASSERT_GE(fd, 0);
    // A window whose places are all held turns a newcomer away, maybe before it has sent.
    const ssize_t sent = AnnounceLargeRequest(fd, peer.handle());
    EXPECT_TRUE(sent == 40 || (sent < 0 && errno == EPIPE)) << errno;
    idle.push_back(fd);
  }
  // The window holds as many as it serves at once, and no more.
  EXPECT_TRUE(SpinUntil([&] { return OpenDescriptors(peer.process().processId()) >= before + 16; }, 30000));
  EXPECT_LE(OpenDescriptors(peer.process().processId()), before + 16 + 2);

  // Each is dropped, the ones it took after a few seconds; one turned away while its header was
  // still on the way finds the connection reset.
  for (int fd : idle) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 45000), 1);
    char c;
    const ssize_t got = ::recv(fd, &c, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << errno;
    ::close(fd);
  }
  LRESULT r = 0;
  EXPECT_TRUE(SendMessageTimeout(peer.handle(), 0x465, 2, 3, 10000, &r));
  EXPECT_EQ(r, 5);
}

// Peers that hold connections without finishing a request, more than the window serves and its
// queue holds, do not keep a sender out: its request, there whole as soon as it is taken, is served
// before them, whether they stay silent or send a byte now and then.
TEST(IpcMessages, IdleAndSlowPeersDoNotKeepASenderOut) {
  struct Case {
    const char* what;
    bool slow;  // announces a large request, then sends it a byte every 100 ms
  };
  const Case cases[] = {{"silent peers", false}, {"slow peers", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Peer peer;
    const std::string path = plat::files::RuntimeFolder() + "/w" + std::to_string(peer.handle()) + ".sock";
    // Connections until the queue stays full (or many more, when the window keeps taking them).
    std::vector<int> held;
    for (int refused = 0; refused < 5 && held.size() < 400;) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        if (k.slow) AnnounceLargeRequest(fd, peer.handle());
        held.push_back(fd);
        refused = 0;
        continue;
      }
      ::close(fd);
      ++refused;
      QThread::msleep(10);
    }
    EXPECT_GE(held.size(), 64u);  // at least a full queue
    std::atomic<bool> done{false};
    std::thread trickle([&] {
      while (k.slow && !done) {
        for (int fd : held) ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        QThread::msleep(100);
      }
    });
    // Before, the sender waited behind them: about five rounds of a quarter of a second behind
    // silent ones, five rounds of the request time-out behind slow ones.
    LRESULT r = 0;
    EXPECT_TRUE(SendMessageTimeout(peer.handle(), 0x465, 2, 3, 6000, &r));
    EXPECT_EQ(r, 5);
    done = true;
    trickle.join();
    for (int fd : held) ::close(fd);
  }
}

// A window whose places are all held by peers still sending turns a newcomer away, and it may
// take a sender's connection before the request is on it (a sender held up between connecting and
// writing, as on a loaded machine): the request never reached it, so the sender tries again
// rather than failing.
TEST(IpcMessages, ASenderTurnedAwayBeforeItsRequestArrivedTriesAgain) {
  Peer peer;
  const int before = OpenDescriptors(peer.process().processId());
  std::vector<int> held;
  for (int i = 0; i < 16; ++i) {
    const int fd = ConnectRaw(peer.handle());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(AnnounceLargeRequest(fd, peer.handle()), 40);
    held.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (int fd : held) ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      QThread::msleep(10);
    }
  });
  EXPECT_TRUE(SpinUntil([&] { return OpenDescriptors(peer.process().processId()) >= before + 16; }, 30000));

  // The first connection waits, before its request, until the window has dealt with it.
  bool turnedAway = false;
  plat::ipc::SetAfterConnectForTesting([&](int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    turnedAway = ::poll(&p, 1, 10000) == 1;
  });
  LRESULT r = 0;
  EXPECT_TRUE(SendMessageTimeout(peer.handle(), 0x465, 2, 3, 30000, &r)) << GetLastError();
  EXPECT_EQ(r, 5);
  // Where a held peer fell silent long enough to give way, the first connection was kept and
  // the case was not met; the send must succeed either way.
  RecordProperty("turned_away", turnedAway ? "yes" : "no");
  done = true;
  trickle.join();
  for (int fd : held) ::close(fd);
}

namespace {

// A stand-in for a window in another process, at the socket of a handle no window has any more.
// Each connection it takes is dealt with as `Serve` says; it counts the connections and the
// requests it read whole (acted on).
class StandInWindow {
 public:
  enum class Serve {
    ActThenClose,   // read the whole request, act, close at once without an answer
    TurnFirstAway,  // reset the first connection unread; answer the others
  };
  explicit StandInWindow(Serve serve) : serve_(serve) {
    MessageWindow gone;
    if (gone.Create()) handle_ = gone.Handle();
    gone.Destroy();
    const std::string path = plat::files::RuntimeFolder() + "/w" + std::to_string(handle_) + ".sock";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(listen_, 16) != 0) {
      ::close(listen_);
      listen_ = -1;
    }
    path_ = path;
    if (listen_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~StandInWindow() {
    Stop();
    if (listen_ >= 0) ::close(listen_);
    ::unlink(path_.c_str());
  }
  bool Listening() const { return handle_ != 0 && listen_ >= 0; }
  WindowHandle Handle() const { return handle_; }
  // Takes what is still queued, then stops: every connection a sender made has been counted.
  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Connections() const { return connections_; }
  int ActedOn() const { return actedOn_; }

 private:
  void Run() {
    for (;;) {
      pollfd p{listen_, POLLIN, 0};
      const bool last = done_;
      if (::poll(&p, 1, last ? 0 : 20) <= 0) {
        if (last) return;
        continue;
      }
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) Take(fd);
    }
  }
  void Take(int fd) {
    const bool turnAway = serve_ == Serve::TurnFirstAway && connections_++ == 0;
    if (serve_ != Serve::TurnFirstAway) ++connections_;
    if (turnAway) {
      const linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
      ::close(fd);
      return;
    }
    std::uint32_t request[10] = {};
    std::size_t got = 0;
    while (got < sizeof(request)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) break;
      const ssize_t n = ::recv(fd, reinterpret_cast<char*>(request) + got, sizeof(request) - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == sizeof(request)) {
      ++actedOn_;
      if (serve_ == Serve::TurnFirstAway) {
        // Delivered, with w + l as the result.
        std::uint32_t reply[10] = {request[0], 3, request[2], 1, 0, 0, request[4] + request[6], 0, 0, 0};
        (void)!::send(fd, reply, sizeof(reply), MSG_NOSIGNAL);
      }
    }
    ::close(fd);  // nothing of the request is left unread: the sender sees the end, not a reset
  }

  Serve serve_;
  WindowHandle handle_ = 0;
  int listen_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0}, actedOn_{0};
};

}  // namespace

// A sender tries again only when its request never reached the window (turned away unread). A
// window that read the whole request and acted on it may end before it answers (its process
// killed, or the window closed by what the request did): its connection then ends without a
// reset, and the sender fails without sending the request a second time, which would act twice.
TEST(IpcMessages, ARequestActedOnIsNeverSentTwice) {
  struct Case {
    const char* what;
    StandInWindow::Serve serve;
    bool delivered;  // the send succeeds (on a second connection)
  };
  const Case cases[] = {
      {"acts, then closes at once without an answer", StandInWindow::Serve::ActThenClose, false},
      {"turns the first connection away unread", StandInWindow::Serve::TurnFirstAway, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInWindow window(c.serve);
    ASSERT_TRUE(window.Listening());
    LRESULT r = 0;
    EXPECT_EQ(SendMessageTimeout(window.Handle(), 0x465, 2, 3, 5000, &r), c.delivered) << GetLastError();
    if (c.delivered) {
      EXPECT_EQ(r, 5);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
    window.Stop();
    EXPECT_EQ(window.ActedOn(), 1);
    if (c.delivered) {
      EXPECT_GE(window.Connections(), 2);
    } else {
      EXPECT_EQ(window.Connections(), 1);
    }
  }
}

TEST(IpcMessages, ASendItsSenderGaveUpOnIsNotActedOn) {
  Peer peer;
  const WindowHandle h = peer.handle();
  // The window is busy until it is let go; a send in the meantime times out.
  std::thread busy([h] { SendMessageTimeout(h, 0x46C, 0, 0, 45000, nullptr); });
  const bool held = SpinUntil([&] { return peer.Busy(); }, 30000);
  LRESULT r = 0;
  EXPECT_FALSE(SendMessageTimeout(h, 0x469, 0, 0, 300, &r));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  peer.Release();
  busy.join();
  ASSERT_TRUE(held);
  ASSERT_TRUE(SendMessageTimeout(h, 0x46B, 0, 0, 10000, &r));
  EXPECT_EQ(r, 0);
}

TEST(IpcMessages, OutOfDescriptorsTheWindowWaitsInsteadOfSpinning) {
  MessageWindow window;
  ASSERT_TRUE(window.Create());
  window.Accept({0x465});
  window.SetHandler([](std::uint32_t, WPARAM w, LPARAM l) -> LRESULT { return static_cast<LRESULT>(w) + l; });
  const auto ask = [&] {
    const int client = ConnectRaw(window.Handle());
    std::uint32_t request[10] = {0x48574D31, 1, window.Handle(), 0x465, 4, 0, 3, 0, 0, 0};
    if (client >= 0 && ::send(client, request, sizeof(request), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(request))) {
      ::close(client);
      return -1;
    }
    return client;
  };
  const auto answer = [](int client) {
    std::uint32_t reply[10] = {};
    bool answered = false;
    const bool came = SpinUntil([&] {
      answered = answered || ::recv(client, reply, sizeof(reply), MSG_DONTWAIT) == sizeof(reply);
      return answered;
    });
    ::close(client);
    return came && reply[3] == 1u ? std::int64_t(reply[6]) : -1;  // delivered, and the answer
  };
  // A first request is served as every request is, and the event loop waits as below. Besides,
  // this lets a sanitizer's type checks of this road be made while it still has descriptors for
  // them: it needs some of its own to check an object it has not seen.
  ASSERT_EQ(answer(ask()), 7);
  {
    QEventLoop warm;
    QTimer::singleShot(0, &warm, &QEventLoop::quit);
    warm.exec();
  }
  const int client = ask();
  ASSERT_GE(client, 0);

  // No descriptor is left for the window to take the connection with.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  const int lowest = ::dup(0);
  ::close(lowest);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  int wakeups = 0;
  {
    QEventLoop loop;
    // Counted while the loop runs only: the connection goes with the loop.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [&] { ++wakeups; });
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    loop.exec();
    ::setrlimit(RLIMIT_NOFILE, &old);
  }
  EXPECT_LT(wakeups, 100);

  // Once descriptors are back the request is served.
  EXPECT_EQ(answer(client), 7);
}

TEST(IpcMessages, RaiseRequestReachesAWindowThatKnowsHow) {
  MessageWindow mine;
  ASSERT_TRUE(mine.Create());
  int raised = 0;
  mine.SetRaiseHandler([&] { ++raised; });
  std::thread worker([&] { SetForegroundWindow(mine.Handle()); });
  EXPECT_TRUE(SpinUntil([&] { return raised == 1; }));
  worker.join();
}

// Peers that connect and hang up at once, by the thousand: nothing of theirs may stay behind once
// they are gone (no timer left running per connection), and the window answers right after.
TEST(IpcMessages, ABurstOfEmptyConnectionsLeavesNothingBehind) {
  MessageWindow window;
  ASSERT_TRUE(window.Create());
  window.Accept({0x465});
  window.SetHandler([](std::uint32_t, WPARAM w, LPARAM l) -> LRESULT { return static_cast<LRESULT>(w) + l; });
  const WindowHandle h = window.Handle();
  // Single-shot timers live as children of the thread's event dispatcher until they fire.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  const qsizetype before = dispatcher->children().size();

  std::atomic<int> made{0};
  std::atomic<bool> done{false};
  std::thread burst([&] {
    for (int i = 0; i < 20000; ++i) {
      const int fd = ConnectRaw(h);
      if (fd >= 0) {
        ++made;
        ::close(fd);
      }
    }
    done = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return done.load(); }, 45000));
  burst.join();
  EXPECT_EQ(made.load(), 20000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_LE(dispatcher->children().size(), before + 2);

  LRESULT r = 0;
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    EXPECT_TRUE(SendMessageTimeout(h, 0x465, 20, 1, 10000, &r));
    answered = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return answered.load(); }, 15000));
  asker.join();
  EXPECT_EQ(r, 21);
}

// Starts made at one moment while the first of them is slow to show its window: exactly one goes
// on, every other one finds that one's window.
TEST(IpcInstance, OfManyStartsAtOnceExactlyOneGoesOn) {
  const std::string folder = testenv::MakeTempDir("claim");
  const std::string name = "claimtest";
  constexpr int kStarts = 20;
  std::vector<std::unique_ptr<QProcess>> starts;
  for (int i = 0; i < kStarts; ++i) {
    auto p = std::make_unique<QProcess>();
    p->start(IPC_PEER, {"--claim", QString::fromStdString(name),
                        QString::fromStdString(folder + "/r" + std::to_string(i)), "300"});
    starts.push_back(std::move(p));
  }
  int first = -1;
  int running = 0;
  for (int i = 0; i < kStarts; ++i) {
    const std::string file = folder + "/r" + std::to_string(i);
    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(QString::fromStdString(file)); }, 30000)) << i;
    const std::string result = testenv::ReadFile(file);
    if (result == "first") {
      EXPECT_EQ(first, -1) << "a second first start: " << i;
      first = i;
    } else {
      EXPECT_EQ(result, "running") << i;
      running += result == "running";
    }
  }
  ASSERT_GE(first, 0);
  EXPECT_EQ(running, kStarts - 1);
  const WindowHandle h = FindWindowByName(name);
  ASSERT_NE(h, 0u);
  PostMessage(h, WM_CLOSE);
  for (auto& p : starts) {
    if (p->state() != QProcess::NotRunning) {
      EXPECT_TRUE(p->waitForFinished(10000));
    }
    EXPECT_EQ(p->exitCode(), 0);
  }
  // The instance that ended normally took its lock file with it.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plat::files::RuntimeFolder() + "/" + name + ".lock")));
}

// A lock left by a killed instance holds nobody back; this process then holds it itself.
TEST(IpcInstance, AKilledInstanceLeavesItsPlaceFree) {
  const std::string folder = testenv::MakeTempDir("claimkill");
  const std::string name = "killedclaim";
  QProcess holder;
  holder.start(IPC_PEER, {"--claim", QString::fromStdString(name), QString::fromStdString(folder + "/r"), "0"});
  ASSERT_TRUE(SpinUntil([&] { return QFile::exists(QString::fromStdString(folder + "/r")); }, 20000));
  ASSERT_EQ(testenv::ReadFile(folder + "/r"), "first");
  WindowHandle found = 0;
  EXPECT_EQ(ClaimInstance(name, [&] { return FindWindowByName(name); }, 0, &found), Instance::Running);
  EXPECT_EQ(found, FindWindowByName(name));
  // Holding the place but showing no window yet is a start that does not answer.
  EXPECT_EQ(ClaimInstance(name, [] { return WindowHandle(0); }, 100, &found), Instance::NoAnswer);
  ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
  ASSERT_TRUE(holder.waitForFinished(5000));
  EXPECT_EQ(ClaimInstance(name, [&] { return FindWindowByName(name); }, 0, &found), Instance::First);
  EXPECT_EQ(ClaimInstance(name, [&] { return FindWindowByName(name); }, 0, &found), Instance::First);
  ReleaseInstance(name);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plat::files::RuntimeFolder() + "/" + name + ".lock")));
}

// The socket and lock files of a window whose process was killed go at the next window's start.
TEST(IpcWindows, FilesOfAKilledWindowAreRemovedByTheNextStart) {
  const std::string runtime = plat::files::RuntimeFolder();
  Peer peer;
  const std::string base = runtime + "/w" + std::to_string(peer.handle());
  ::kill(static_cast<pid_t>(peer.process().processId()), SIGKILL);
  ASSERT_TRUE(peer.process().waitForFinished(5000));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(base + ".sock")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(base + ".lock")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(base + ".name")));
  // A live window's files stay.
  MessageWindow live;
  ASSERT_TRUE(live.Create());
  MessageWindow next;
  ASSERT_TRUE(next.Create());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + ".sock")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + ".lock")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + ".name")));
  const std::string liveBase = runtime + "/w" + std::to_string(live.Handle());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(liveBase + ".sock")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(liveBase + ".lock")));
  EXPECT_TRUE(IsWindow(live.Handle()));
}
