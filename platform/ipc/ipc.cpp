#include "ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "lasterror.h"

namespace plat::ipc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMagic = 0x48574D31;  // "HWM1"
constexpr std::uint32_t kKindSend = 1;
constexpr std::uint32_t kKindPost = 2;
constexpr std::uint32_t kKindReply = 3;
// Internal message: show and raise the window.
constexpr std::uint32_t kRaiseMessage = 0xFFFF0001u;
constexpr WindowHandle kFirstHandle = 0x1000;
constexpr WindowHandle kLastHandle = 0x7FFFFFFF;
// A request that has arrived whole when its connection is taken is served at once. Of connections
// still waiting for their requests a window keeps this many, so peers that never finish theirs
// hold a bounded amount of memory.
constexpr int kMaxConnectionsPerWindow = 16;
// With every place taken, a new connection takes the place of one that has sent nothing, or
// nothing for this long; when every place is held by a peer still sending, the new one is turned
// away. Idle or slow peers must not keep the window from everyone else.
constexpr int kStalledMs = 250;
// Connections the system keeps queued for a window until it takes them.
constexpr int kListenQueue = 64;
// A request not complete this long after its connection was taken is dropped with it.
constexpr int kRequestTimeoutMs = 3000;
// How often a window looks for such requests while it has connections waiting.
constexpr int kSweepIntervalMs = 250;
// Out of descriptors: how long the window waits before it takes connections again.
constexpr int kAcceptBackOffMs = 200;

struct Frame {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t target;
  std::uint32_t msg;     // reply: 1 delivered, 0 refused
  std::uint64_t wparam;  // copy data: the number
  std::int64_t lparam;   // reply: the result
  std::uint32_t from;
  std::uint32_t length;  // payload bytes (copy data only)
};
static_assert(sizeof(Frame) == 40);

}  // namespace

struct MessageWindow::Record {
  WindowHandle handle = 0;
  std::thread::id thread;
  int listenFd = -1;
  int lockFd = -1;
  std::string folder, socketPath, lockPath, namePath, name;
  std::set<std::uint32_t> accepted;
  Handler handler;
  CopyDataHandler copyHandler;
  std::function<void()> raise;
  QSocketNotifier* notifier = nullptr;
  // Drops requests that do not arrive whole in time; runs only while a connection waits for
  // more, so a connection that came and went costs no timer at all.
  QTimer* sweep = nullptr;
  int connections = 0;      // being served now
  bool backingOff = false;  // out of descriptors a moment ago
};

namespace {

struct Connection {
  int fd = -1;
  WindowHandle target = 0;
  pid_t peerPid = 0;
  std::thread::id thread;
  std::string buffer;
  QSocketNotifier* notifier = nullptr;
  Clock::time_point deadline;  // the request must be whole by then
  Clock::time_point lastHeard;  // when the peer last sent something (or was taken)
  bool complete = false;  // the request is being handled: the time-out no longer applies
  bool closed = false;
};

using RecordPtr = std::shared_ptr<MessageWindow::Record>;
using ConnectionPtr = std::shared_ptr<Connection>;

// Windows and open connections of this process.
struct Hub {
  std::mutex mutex;
  std::map<WindowHandle, RecordPtr> windows;
  std::map<int, ConnectionPtr> connections;
};

Hub& TheHub() {
  static Hub* hub = new Hub;  // outlives static destructors of windows
  return *hub;
}

// How deep this thread is inside sends that wait for an answer.
thread_local int tl_waitDepth = 0;
// Runs once, on the next connection this thread makes for a request, before the request is sent.
thread_local std::function<void(int)> tl_afterConnect;

std::string SocketPath(const std::string& folder, WindowHandle h) {
  return folder + "/w" + std::to_string(h) + ".sock";
}
std::string LockPath(const std::string& folder, WindowHandle h) {
  return folder + "/w" + std::to_string(h) + ".lock";
}
std::string PlainName(const std::string& name) {
  std::string plain;
  for (char ch : name) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    plain += keep ? ch : '_';
  }
  return plain;
}
std::string NamePath(const std::string& folder, const std::string& name) {
  return folder + "/name-" + PlainName(name);
}
// The name a window took, kept with its other files: the name's own file holds only the latest
// window that took it, and a window that goes takes that away.
std::string WindowNamePath(const std::string& folder, WindowHandle h) {
  return folder + "/w" + std::to_string(h) + ".name";
}

// The whole of a small file, or "" (a missing file, a link, a read failure).
std::string ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  char text[256];
  const ssize_t n = ::read(fd, text, sizeof(text));
  ::close(fd);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// Writes aside and renames, so a reader never sees half of it. False with the last error set.
bool WriteFileWhole(const std::string& path, const std::string& text) {
  return files::ReplaceFileWhole(path, text, 0600, false);
}

// The handle a name file holds, or 0.
WindowHandle ReadNameFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[16] = {};
  const ssize_t n = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const unsigned long long h = std::strtoull(text, nullptr, 10);
  return h >= kFirstHandle && h <= kLastHandle ? static_cast<WindowHandle>(h) : 0;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return SetLastError(ERROR_FILENAME_EXCED_RANGE), false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsThisUser(int fd, pid_t* pid) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
    return false;
  if (pid) *pid = cred.pid;
  return cred.uid == ::getuid();
}

int RemainingMs(Clock::time_point deadline, bool noLimit) {
  if (noLimit) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The user's window counter, locked; -1 with a last error set. Window files are made and
// leftovers removed only under this lock, so a sweep never meets a window half made.
int LockCounter(const std::string& folder) {
  const std::string path = folder + "/window-counter";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return SetLastErrorFromErrno(errno), -1;
  if (::flock(fd, LOCK_EX) != 0) {
    int e = errno;
    ::close(fd);
    return SetLastErrorFromErrno(e), -1;
  }
  return fd;
}

// Takes the next number from the locked counter, so numbers never repeat.
WindowHandle NextHandle(int counterFd) {
  char text[32] = {};
  ssize_t n = ::pread(counterFd, text, sizeof(text) - 1, 0);
  unsigned long long last = 0;
  if (n > 0) last = std::strtoull(text, nullptr, 10);
  WindowHandle next = 0;
  if (last < kFirstHandle) {
    next = kFirstHandle;
  } else if (last < kLastHandle) {
    next = static_cast<WindowHandle>(last + 1);
  }
  if (next == 0) return SetLastError(ERROR_NO_MORE_ITEMS), 0;
  std::string out = std::to_string(next);
  bool ok = ::ftruncate(counterFd, 0) == 0 &&
            ::pwrite(counterFd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size());
  if (!ok) return SetLastErrorFromErrno(errno), 0;
  return next;
}

// Removes the socket and lock files of windows whose process ended without removing them (killed):
// nobody holds their lock any more. Called with the counter locked.
void RemoveLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::size_t dot = name.find('.');
    if (name.size() < 2 || name[0] != 'w' || dot == std::string::npos || dot < 2) continue;
    const std::string number = name.substr(1, dot - 1);
    const std::string kind = name.substr(dot);
    if (number.find_first_not_of("0123456789") != std::string::npos ||
        (kind != ".lock" && kind != ".sock" && kind != ".name"))
      continue;
    const std::string lock = folder + "/w" + number + ".lock";
    if (kind != ".lock") {
      // A socket or a name is made after its lock file and removed before it.
      struct stat st {};
      if (::lstat(lock.c_str(), &st) != 0 && errno == ENOENT) dead.push_back(folder + "/" + name);
      continue;
    }
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    const bool unheld = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    if (!unheld) continue;
    dead.push_back(folder + "/w" + number + ".sock");
    dead.push_back(folder + "/w" + number + ".name");
    dead.push_back(lock);
  }
  ::closedir(dir);
  for (const std::string& path : dead) ::unlink(path.c_str());
}

bool WriteAll(int fd, const char* data, std::size_t size, Clock::time_point deadline, bool noLimit) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t w = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int r = ::poll(&p, 1, RemainingMs(deadline, noLimit));
      if (r == 0) return SetLastError(ERROR_TIMEOUT), false;
      if (r < 0 && errno != EINTR) return SetLastErrorFromErrno(errno), false;
      continue;
    }
    return SetLastError(ERROR_BROKEN_PIPE), false;
  }
  return true;
}

RecordPtr FindWindow(WindowHandle h) {
  std::lock_guard lock(TheHub().mutex);
  auto it = TheHub().windows.find(h);
  return it == TheHub().windows.end() ? nullptr : it->second;
}

// Whether the window takes new connections now (its notifier follows this).
bool Accepting(const MessageWindow::Record& rec) { return rec.listenFd >= 0 && !rec.backingOff; }

void UpdateAccepting(MessageWindow::Record& rec) {
  if (rec.notifier) rec.notifier->setEnabled(Accepting(rec));
}

void CloseConnection(const ConnectionPtr& c) {
  {
    std::lock_guard lock(TheHub().mutex);
    auto it = TheHub().connections.find(c->fd);
    if (it == TheHub().connections.end() || it->second != c) return;  // already closed
    TheHub().connections.erase(it);
  }
  c->closed = true;
  if (c->notifier) {
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();
    c->notifier = nullptr;
  }
  ::close(c->fd);
  if (RecordPtr rec = FindWindow(c->target)) {
    --rec->connections;
    UpdateAccepting(*rec);
  }
}

void AcceptConnections(const RecordPtr& rec);

// Closes the window's connections whose request is overdue; stops when none is left to watch.
void SweepConnections(const RecordPtr& rec) {
  const auto now = Clock::now();
  std::vector<ConnectionPtr> overdue;
  bool waiting = false;
  {
    std::lock_guard lock(TheHub().mutex);
    for (auto& [fd, c] : TheHub().connections) {
      if (c->target != rec->handle || c->complete) continue;
      if (c->deadline <= now) overdue.push_back(c);
      else waiting = true;
    }
  }
  for (auto& c : overdue) CloseConnection(c);
  if (!waiting && rec->sweep) rec->sweep->stop();
}

LRESULT Dispatch(const RecordPtr& rec, const Frame& f, const std::string& payload) {
  if (f.msg == kRaiseMessage) {
    if (rec->raise) rec->raise();
    return 1;
  }
  if (f.msg == WM_COPYDATA && rec->copyHandler) return rec->copyHandler(f.from, f.wparam, payload);
  if (rec->handler) return rec->handler(f.msg, f.wparam, f.lparam);
  return 0;
}

bool Accepts(const RecordPtr& rec, pid_t peer, std::uint32_t msg) {
  if (msg == kRaiseMessage) return static_cast<bool>(rec->raise);
  if (peer == ::getpid()) return true;
  return rec->accepted.count(msg) != 0;
}

// Handles a complete request that arrived on a connection, then closes it.
void HandleRequest(const ConnectionPtr& c, const Frame& f, std::string payload) {
  RecordPtr rec = FindWindow(f.target);
  bool ok = rec && rec->thread == std::this_thread::get_id() && Accepts(rec, c->peerPid, f.msg);
  if (f.kind == kKindPost) {
    CloseConnection(c);
    if (!ok) return;
    if (tl_waitDepth > 0) {
      // Posted messages wait until the thread is back in its event loop.
      std::weak_ptr<MessageWindow::Record> weak = rec;
      QMetaObject::invokeMethod(
          rec->notifier,
          [weak, f, payload = std::move(payload)] {
            if (auto r = weak.lock()) Dispatch(r, f, payload);
          },
          Qt::QueuedConnection);
    } else {
      Dispatch(rec, f, payload);
    }
    return;
  }
  // A sender that gave up waiting has been told the request failed (and may act on that, as the
  // reader's second start does by opening the document itself): acting now would act twice.
  char probe;
  if (::recv(c->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return CloseConnection(c);
  c->complete = true;
  if (c->notifier) c->notifier->setEnabled(false);  // a hang-up now would wake it without end
  Frame reply{kMagic, kKindReply, f.target, ok ? 1u : 0u, 0, 0, 0, 0};
  if (ok) reply.lparam = Dispatch(rec, f, payload);
  // A handler that ended its window closed this connection with it, and its number may already
  // name a file or connection the handler opened since: nothing more goes to it.
  if (c->closed) return;
  // The sender may have given up waiting; that is not our error.
  WriteAll(c->fd, reinterpret_cast<const char*>(&reply), sizeof(reply),
           Clock::now() + std::chrono::seconds(5), false);
  CloseConnection(c);
}

// Reads what the peer has sent; acts once one request is complete.
void ServeConnection(const ConnectionPtr& c) {
  // Once the request is being handled nothing more is read: a peer that hangs up meanwhile must
  // not close the descriptor the answer is still to go to.
  if (c->complete || c->closed) return;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::recv(c->fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return CloseConnection(c);
    c->lastHeard = Clock::now();
    c->buffer.append(chunk, static_cast<std::size_t>(n));
    if (c->buffer.size() < sizeof(Frame)) continue;
    Frame f;
    std::memcpy(&f, c->buffer.data(), sizeof(f));
    bool sane = f.magic == kMagic && (f.kind == kKindSend || f.kind == kKindPost) &&
                f.target == c->target && f.length <= kMaxCopyDataBytes &&
                (f.length == 0 || f.msg == WM_COPYDATA) &&
                !(f.kind == kKindPost && f.msg == WM_COPYDATA);
    if (!sane) return CloseConnection(c);
    std::size_t total = sizeof(Frame) + f.length;
    if (c->buffer.size() < total) continue;
    if (c->buffer.size() > total) return CloseConnection(c);  // one request per connection
    std::string payload = c->buffer.substr(sizeof(Frame));
    c->buffer.clear();
    return HandleRequest(c, f, std::move(payload));
  }
}

void AdoptConnection(const RecordPtr& rec, int fd);

// The connection that gives its place up to `newcomer`: of those still waiting for their requests,
// the one silent longest that has sent nothing, or nothing for kStalledMs; else none.
ConnectionPtr ConnectionGivingWay(const MessageWindow::Record& rec, const ConnectionPtr& newcomer) {
  const auto silentSince = Clock::now() - std::chrono::milliseconds(kStalledMs);
  ConnectionPtr way;
  std::lock_guard lock(TheHub().mutex);
  for (auto& [fd, c] : TheHub().connections)
    if (c != newcomer && c->target == rec.handle && !c->complete &&
        (c->buffer.empty() || c->lastHeard <= silentSince) && (!way || c->lastHeard < way->lastHeard))
      way = c;
  return way;
}

// Takes the connections waiting in the queue, so that a request behind idle or slow peers is
// served as soon as it has arrived; a queue's worth at a time, so a flood of connections does not
// keep the thread from its other work (the socket stays readable for the rest).
void AcceptConnections(const RecordPtr& rec) {
  for (int taken = 0; taken < kListenQueue && Accepting(*rec); ++taken) {
    int fd = ::accept4(rec->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The connection stays queued and the socket stays readable: without a pause the
        // notifier would call again at once, for as long as the descriptors are short.
        rec->backingOff = true;
        std::weak_ptr<MessageWindow::Record> weak = rec;
        QTimer::singleShot(kAcceptBackOffMs, rec->notifier, [weak] {
          if (auto r = weak.lock()) {
            r->backingOff = false;
            UpdateAccepting(*r);
          }
        });
      }
      break;  // EAGAIN: nothing more waiting
    }
    AdoptConnection(rec, fd);
  }
  UpdateAccepting(*rec);
}

// Serves a connected socket as one of the window's connections. A request that is there at once
// is handled at once; only a connection that has to wait gets a notifier and the sweep's watch.
void AdoptConnection(const RecordPtr& rec, int fd) {
  auto c = std::make_shared<Connection>();
  c->fd = fd;
  c->target = rec->handle;
  c->thread = rec->thread;
  if (!PeerIsThisUser(fd, &c->peerPid)) {
    ::close(fd);
    return;
  }
  c->lastHeard = Clock::now();
  c->deadline = c->lastHeard + std::chrono::milliseconds(kRequestTimeoutMs);
  {
    std::lock_guard lock(TheHub().mutex);
    TheHub().connections[fd] = c;
  }
  ++rec->connections;
  ServeConnection(c);
  if (c->closed || c->complete) return;
  if (rec->connections > kMaxConnectionsPerWindow) {
    if (const ConnectionPtr way = ConnectionGivingWay(*rec, c)) {
      CloseConnection(way);
    } else {
      CloseConnection(c);
      return;
    }
  }
  c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  std::weak_ptr<Connection> weak = c;
  QObject::connect(c->notifier, &QSocketNotifier::activated, c->notifier, [weak] {
    if (auto conn = weak.lock()) ServeConnection(conn);
  });
  if (rec->sweep && !rec->sweep->isActive()) rec->sweep->start();
}

// Serves what is ready on the calling thread's windows while it waits for an answer.
void ServeOwnWindows(const std::vector<pollfd>& fds, std::size_t from) {
  for (std::size_t i = from; i < fds.size(); ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    RecordPtr rec;
    ConnectionPtr conn;
    {
      std::lock_guard lock(TheHub().mutex);
      for (auto& [h, r] : TheHub().windows)
        if (r->listenFd == fds[i].fd) rec = r;
      auto it = TheHub().connections.find(fds[i].fd);
      if (it != TheHub().connections.end()) conn = it->second;
    }
    if (rec && rec->thread == std::this_thread::get_id()) AcceptConnections(rec);
    else if (conn && conn->thread == std::this_thread::get_id()) ServeConnection(conn);
  }
}

std::vector<pollfd> OwnFds() {
  std::vector<pollfd> fds;
  auto me = std::this_thread::get_id();
  std::lock_guard lock(TheHub().mutex);
  for (auto& [h, r] : TheHub().windows)
    if (r->thread == me && Accepting(*r)) fds.push_back({r->listenFd, POLLIN, 0});
  for (auto& [fd, c] : TheHub().connections)
    if (c->thread == me && !c->complete) fds.push_back({fd, POLLIN, 0});
  return fds;
}

int ConnectTo(WindowHandle h, Clock::time_point deadline, bool noLimit) {
  std::string folder = files::RuntimeFolder();
  if (folder.empty()) return -1;
  sockaddr_un addr;
  if (!FillAddress(SocketPath(folder, h), &addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SetLastErrorFromErrno(errno), -1;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && (noLimit || Clock::now() < deadline)) {
      // The window's queue is full; it is busy, not gone.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    int e = errno;
    ::close(fd);
    if (e == EAGAIN) return SetLastError(ERROR_TIMEOUT), -1;
    return SetLastError(ERROR_INVALID_WINDOW_HANDLE), -1;
  }
  if (!PeerIsThisUser(fd, nullptr)) {
    ::close(fd);
    return SetLastError(ERROR_ACCESS_DENIED), -1;
  }
  return fd;
}

bool TimeLeft(Clock::time_point deadline, bool noLimit) { return noLimit || Clock::now() < deadline; }

// Waits for the answer on fd while serving this thread's windows. A connection reset before any
// of the answer came was closed with the request unread: *turnedAway says so.
bool AwaitReply(int fd, Clock::time_point deadline, bool noLimit, LRESULT* result, bool* turnedAway) {
  ++tl_waitDepth;
  std::string answer;
  bool ok = false;
  std::uint32_t error = ERROR_SUCCESS;
  for (;;) {
    std::vector<pollfd> fds{{fd, POLLIN, 0}};
    std::vector<pollfd> own = OwnFds();
    fds.insert(fds.end(), own.begin(), own.end());
    int r = ::poll(fds.data(), fds.size(), RemainingMs(deadline, noLimit));
    if (r < 0) {
      if (errno == EINTR) continue;
      error = ErrnoToWin32(errno);
      break;
    }
    if (r == 0) {
      error = ERROR_TIMEOUT;
      break;
    }
    if (fds[0].revents) {
      char chunk[sizeof(Frame)];
      ssize_t n = ::recv(fd, chunk, sizeof(Frame) - answer.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0 && errno == ECONNRESET && answer.empty()) *turnedAway = true;
      if (n <= 0) {
        error = ERROR_INVALID_WINDOW_HANDLE;  // the window went away before answering
        break;
      }
      answer.append(chunk, static_cast<std::size_t>(n));
      if (answer.size() == sizeof(Frame)) {
        Frame reply;
        std::memcpy(&reply, answer.data(), sizeof(reply));
        if (reply.magic != kMagic || reply.kind != kKindReply || reply.length != 0) {
          error = ERROR_INVALID_DATA;
        } else if (reply.msg != 1) {
          error = ERROR_ACCESS_DENIED;
        } else {
          ok = true;
          if (result) *result = reply.lparam;
        }
        break;
      }
    }
    ServeOwnWindows(fds, 1);
  }
  --tl_waitDepth;
  if (!ok) SetLastError(error);
  return ok;
}

// Delivers one request; for a send, waits for the answer while serving this thread's windows.
bool Transact(WindowHandle h, std::uint32_t kind, std::uint32_t msg, WPARAM w, LPARAM l,
              WindowHandle from, const std::string& payload, int timeoutMs, LRESULT* result) {
  if (result) *result = 0;
  if (h == 0) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), false;
  if (payload.size() > kMaxCopyDataBytes) return SetLastError(ERROR_INVALID_PARAMETER), false;
  Frame f{kMagic, kind, h, msg, w, l, from, static_cast<std::uint32_t>(payload.size())};

  // A window of this thread is called directly (a post waits for the event loop).
  if (RecordPtr rec = FindWindow(h); rec && rec->thread == std::this_thread::get_id()) {
    if (!Accepts(rec, ::getpid(), msg)) return SetLastError(ERROR_ACCESS_DENIED), false;
    if (kind == kKindPost) {
      std::weak_ptr<MessageWindow::Record> weak = rec;
      QMetaObject::invokeMethod(
          rec->notifier,
          [weak, f, payload] {
            if (auto r = weak.lock()) Dispatch(r, f, payload);
          },
          Qt::QueuedConnection);
      return true;
    }
    LRESULT r = Dispatch(rec, f, payload);
    if (result) *result = r;
    return true;
  }

  const bool noLimit = timeoutMs < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(noLimit ? 0 : timeoutMs);
  std::string request(reinterpret_cast<const char*>(&f), sizeof(f));
  request += payload;
  // A window whose places are all held by peers still sending turns a newcomer away, and it may
  // take the connection before the request is on it. A request it closed unread (the write
  // fails, or the connection is reset before any answer) never reached it: it goes again, on a
  // new connection, until the time is up.
  for (int attempt = 0;; ++attempt) {
    // The window is busy with others: no haste that would only add to its work.
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int fd = ConnectTo(h, deadline, noLimit);
    if (fd < 0) return false;
    if (auto hook = std::exchange(tl_afterConnect, {})) hook(fd);
    if (!WriteAll(fd, request.data(), request.size(), deadline, noLimit)) {
      const std::uint32_t e = GetLastError();
      ::close(fd);
      if (e == ERROR_BROKEN_PIPE && TimeLeft(deadline, noLimit)) continue;
      return SetLastError(e), false;
    }
    if (kind == kKindPost) {
      ::close(fd);
      return true;
    }
    bool turnedAway = false;
    const bool ok = AwaitReply(fd, deadline, noLimit, result, &turnedAway);
    ::close(fd);
    if (turnedAway && TimeLeft(deadline, noLimit)) continue;
    return ok;
  }
}

// The latest live window but `except` that took the name, by the record each named window keeps
// beside its other files; else 0.
WindowHandle LatestNamedWindow(const std::string& folder, const std::string& name, WindowHandle except) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  const std::string plain = PlainName(name);
  std::vector<WindowHandle> named;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() < 7 || file[0] != 'w' || file.compare(file.size() - 5, 5, ".name") != 0) continue;
    const std::string number = file.substr(1, file.size() - 6);
    if (number.empty() || number.size() > 10 || number.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const unsigned long long h = std::strtoull(number.c_str(), nullptr, 10);
    if (h >= kFirstHandle && h <= kLastHandle && h != except) named.push_back(static_cast<WindowHandle>(h));
  }
  ::closedir(dir);
  std::sort(named.rbegin(), named.rend());
  for (WindowHandle h : named)
    if (ReadSmallFile(WindowNamePath(folder, h)) == plain && IsWindow(h)) return h;
  return 0;
}

}  // namespace

MessageWindow::MessageWindow() = default;

MessageWindow::~MessageWindow() { Destroy(); }

bool MessageWindow::Create() {
  if (rec_) return true;
  std::string folder = files::RuntimeFolder();
  if (folder.empty()) return false;
  const int counter = LockCounter(folder);
  if (counter < 0) return false;
  // Closing the counter releases its lock, on every road out of here.
  std::unique_ptr<int, void (*)(int*)> counterLock(new int(counter), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  RemoveLeftovers(folder);
  WindowHandle h = NextHandle(counter);
  if (h == 0) return false;
  auto rec = std::make_shared<Record>();
  rec->handle = h;
  rec->thread = std::this_thread::get_id();
  rec->folder = folder;
  rec->socketPath = SocketPath(folder, h);
  rec->lockPath = LockPath(folder, h);

  // The lock is held for the window's life: a process that ends, however, drops it.
  rec->lockFd = ::open(rec->lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (rec->lockFd < 0) return SetLastErrorFromErrno(errno), false;
  if (::flock(rec->lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(rec->lockFd);
    return SetLastError(ERROR_ALREADY_EXISTS), false;
  }
  sockaddr_un addr;
  bool ok = FillAddress(rec->socketPath, &addr);
  if (ok) {
    rec->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::unlink(rec->socketPath.c_str());
    ok = rec->listenFd >= 0 &&
         ::bind(rec->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
         ::listen(rec->listenFd, kListenQueue) == 0;
    if (!ok) SetLastErrorFromErrno(errno);
  }
  if (!ok) {
    std::uint32_t e = GetLastError();
    if (rec->listenFd >= 0) ::close(rec->listenFd);
    ::unlink(rec->socketPath.c_str());
    ::unlink(rec->lockPath.c_str());
    ::close(rec->lockFd);
    return SetLastError(e), false;
  }
  counterLock.reset();
  rec->notifier = new QSocketNotifier(rec->listenFd, QSocketNotifier::Read);
  std::weak_ptr<Record> weak = rec;
  QObject::connect(rec->notifier, &QSocketNotifier::activated, rec->notifier, [weak] {
    if (auto r = weak.lock()) AcceptConnections(r);
  });
  rec->sweep = new QTimer(rec->notifier);
  rec->sweep->setInterval(kSweepIntervalMs);
  QObject::connect(rec->sweep, &QTimer::timeout, rec->sweep, [weak] {
    if (auto r = weak.lock()) SweepConnections(r);
  });
  {
    std::lock_guard lock(TheHub().mutex);
    TheHub().windows[h] = rec;
  }
  rec_ = std::move(rec);
  return true;
}

void MessageWindow::Destroy() {
  if (!rec_) return;
  RecordPtr rec = std::move(rec_);
  std::vector<ConnectionPtr> pending;
  {
    std::lock_guard lock(TheHub().mutex);
    TheHub().windows.erase(rec->handle);
    for (auto& [fd, c] : TheHub().connections)
      if (c->target == rec->handle) pending.push_back(c);
  }
  for (auto& c : pending) CloseConnection(c);
  rec->sweep = nullptr;  // the notifier's child
  if (rec->notifier) {
    // We may be inside one of its own signals.
    rec->notifier->setEnabled(false);
    rec->notifier->deleteLater();
    rec->notifier = nullptr;
  }
  ::close(rec->listenFd);
  rec->listenFd = -1;
  ::unlink(rec->socketPath.c_str());
  ::unlink(rec->lockPath.c_str());
  if (!rec->namePath.empty()) {
    // The name goes only while it is still this window's (a later window may have taken it),
    // looked at and changed under the counter's lock, so no window takes it in between. An
    // earlier window of that name that lives on gets it back: its program registered it and
    // still relies on being found by it.
    const int counter = LockCounter(rec->folder);
    if (ReadNameFile(rec->namePath) == rec->handle) {
      const WindowHandle earlier = LatestNamedWindow(rec->folder, rec->name, rec->handle);
      if (earlier == 0 || !WriteFileWhole(rec->namePath, std::to_string(earlier)))
        ::unlink(rec->namePath.c_str());
    }
    ::unlink(WindowNamePath(rec->folder, rec->handle).c_str());
    if (counter >= 0) ::close(counter);
  }
  ::close(rec->lockFd);
}

WindowHandle MessageWindow::Handle() const { return rec_ ? rec_->handle : 0; }

void MessageWindow::Accept(std::initializer_list<std::uint32_t> messages) {
  if (rec_) rec_->accepted.insert(messages.begin(), messages.end());
}

void MessageWindow::SetHandler(Handler handler) {
  if (rec_) rec_->handler = std::move(handler);
}

void MessageWindow::SetCopyDataHandler(CopyDataHandler handler) {
  if (rec_) rec_->copyHandler = std::move(handler);
}

void MessageWindow::SetRaiseHandler(std::function<void()> raise) {
  if (rec_) rec_->raise = std::move(raise);
}

bool MessageWindow::SetName(const std::string& name) {
  if (!rec_) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), false;
  const std::string folder = rec_->folder;
  const int counter = LockCounter(folder);
  if (counter < 0) return false;
  std::unique_ptr<int, void (*)(int*)> counterLock(new int(counter), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  // The window's own record first: whoever finds the name without its file finds it there.
  const std::string path = NamePath(folder, name);
  if (!WriteFileWhole(WindowNamePath(folder, rec_->handle), PlainName(name)) ||
      !WriteFileWhole(path, std::to_string(rec_->handle)))
    return false;
  rec_->namePath = path;
  rec_->name = name;
  return true;
}

WindowHandle FindWindowByName(const std::string& name) {
  const std::string folder = files::RuntimeFolder();
  if (folder.empty()) return 0;
  if (const WindowHandle h = ReadNameFile(NamePath(folder, name)); IsWindow(h)) return h;
  // The window that held the name has gone; an earlier window of that name may live on.
  return LatestNamedWindow(folder, name, 0);
}

void ServeSocket(WindowHandle window, int fd) {
  RecordPtr rec = FindWindow(window);
  if (!rec || rec->thread != std::this_thread::get_id()) {
    ::close(fd);
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  AdoptConnection(rec, fd);
}

bool IsWindow(WindowHandle window) {
  if (window == 0) return false;
  if (FindWindow(window)) return true;
  std::string folder = files::RuntimeFolder();
  if (folder.empty()) return false;
  int fd = ::open(LockPath(folder, window).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // The owner holds an exclusive lock while the window lives.
  bool alive = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return alive;
}

LRESULT SendMessage(WindowHandle window, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  Transact(window, kKindSend, msg, wParam, lParam, 0, {}, -1, &result);
  return result;
}

bool SendMessageTimeout(WindowHandle window, std::uint32_t msg, WPARAM wParam, LPARAM lParam,
                        int timeoutMs, LRESULT* result) {
  return Transact(window, kKindSend, msg, wParam, lParam, 0, {}, timeoutMs < 0 ? 0 : timeoutMs,
                  result);
}

bool PostMessage(WindowHandle window, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) return SetLastError(ERROR_INVALID_PARAMETER), false;
  return Transact(window, kKindPost, msg, wParam, lParam, 0, {}, 1000, nullptr);
}

bool SendCopyData(WindowHandle window, WindowHandle from, std::uint64_t data,
                  const std::string& bytes, int timeoutMs, LRESULT* result) {
  return Transact(window, kKindSend, WM_COPYDATA, data, 0, from, bytes,
                  timeoutMs < 0 ? 0 : timeoutMs, result);
}

bool SetForegroundWindow(WindowHandle window) {
  return Transact(window, kKindSend, kRaiseMessage, 0, 0, 0, {}, 1000, nullptr);
}

bool WentAway(WindowHandle window) {
  if (GetLastError() != ERROR_INVALID_WINDOW_HANDLE) return false;
  // A window stops taking requests before its process lets go of its number.
  constexpr int kEndingMs = 2000;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kEndingMs);
  while (IsWindow(window)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

// How often a start waiting for the instance's window looks again.
constexpr int kInstancePollMs = 25;

struct InstanceLocks {
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, int>> held;  // program -> lock file, descriptor
  // An instance that ends normally leaves no lock file behind.
  ~InstanceLocks() {
    for (auto& [program, lock] : held) {
      ::unlink(lock.first.c_str());
      ::close(lock.second);
    }
  }
};

InstanceLocks& TheInstanceLocks() {
  static InstanceLocks locks;
  return locks;
}

enum class LockResult { Taken, Held, Failed };

// Takes "<program>.lock" unless another process holds it. The file a lock was taken on must
// still be the one under that name: its holder removes it when it ends, and a new one is made.
LockResult TryInstanceLock(const std::string& folder, const std::string& program) {
  InstanceLocks& locks = TheInstanceLocks();
  std::lock_guard guard(locks.mutex);
  if (locks.held.count(program)) return LockResult::Taken;
  std::string path = folder + "/";
  for (char ch : program) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    path += plain ? ch : '_';
  }
  path += ".lock";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return SetLastErrorFromErrno(errno), LockResult::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return LockResult::Held;
      return SetLastErrorFromErrno(e), LockResult::Failed;
    }
    struct stat mine {}, named {};
    if (::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      locks.held[program] = {path, fd};
      return LockResult::Taken;
    }
    ::close(fd);  // removed or replaced meanwhile: try the one there now
  }
  return SetLastError(ERROR_BUSY), LockResult::Failed;
}

}  // namespace

Instance ClaimInstance(const std::string& program, const std::function<WindowHandle()>& find, int waitMs,
                       WindowHandle* window) {
  if (window) *window = 0;
  const std::string folder = files::RuntimeFolder();
  if (folder.empty()) return Instance::Unknown;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    const LockResult lock = TryInstanceLock(folder, program);
    if (lock == LockResult::Failed) return Instance::Unknown;
    // The holder registers its window only some time after it took the lock.
    const WindowHandle found = find ? find() : 0;
    if (found != 0) {
      if (window) *window = found;
      return Instance::Running;
    }
    if (lock == LockResult::Taken) return Instance::First;
    if (Clock::now() >= deadline) return SetLastError(ERROR_TIMEOUT), Instance::NoAnswer;
    std::this_thread::sleep_for(std::chrono::milliseconds(kInstancePollMs));
  }
}

void ReleaseInstance(const std::string& program) {
  InstanceLocks& locks = TheInstanceLocks();
  std::lock_guard guard(locks.mutex);
  auto it = locks.held.find(program);
  if (it == locks.held.end()) return;
  ::unlink(it->second.first.c_str());
  ::close(it->second.second);
  locks.held.erase(it);
}

void SetAfterConnectForTesting(std::function<void(int fd)> hook) { tl_afterConnect = std::move(hook); }

}  // namespace plat::ipc
