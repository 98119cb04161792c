#pragma once
// Window handles and numbered messages between the programs of one user.
//
// A window handle is a 32-bit number (positive as a signed int, so it can be stored with "%d"),
// never given out twice until the user's runtime folder is emptied (a new login). Each window
// listens on a Unix socket in the private runtime folder; only peers of the same user are
// served, and from other processes a window takes only the message numbers it declares.
// Messages reach the window on the thread that created it (its UI thread) through that thread's
// Qt event loop, so they also arrive while a modal dialog runs. A thread that waits in a send
// keeps serving the messages sent to its own windows, so two programs sending to each other do
// not deadlock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace plat::ipc {

using WindowHandle = std::uint32_t;  // 0 is no window
using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;

constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_COPYDATA = 0x004A;
constexpr std::uint32_t WM_USER = 0x0400;

// The most bytes one copy-data message may carry.
constexpr std::size_t kMaxCopyDataBytes = 1u << 20;

class MessageWindow {
 public:
  using Handler = std::function<LRESULT(std::uint32_t msg, WPARAM wParam, LPARAM lParam)>;
  using CopyDataHandler =
      std::function<LRESULT(WindowHandle from, std::uint64_t data, const std::string& bytes)>;

  MessageWindow();
  ~MessageWindow();  // on the creating thread
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Gets a handle and starts listening; call on the thread that is to receive the messages (it
  // needs a Qt event loop). False with a last error set.
  bool Create();
  void Destroy();
  WindowHandle Handle() const;

  // Message numbers this window takes from other processes (its own process may send any).
  // WM_COPYDATA must be declared like any other number.
  void Accept(std::initializer_list<std::uint32_t> messages);
  void SetHandler(Handler handler);
  void SetCopyDataHandler(CopyDataHandler handler);
  // What bringing this window to the front does (showing and raising its widget); a window
  // without one ignores such requests.
  void SetRaiseHandler(std::function<void()> raise);
  // Makes the window findable by a name of its program's choosing (the reader's main window by
  // its class name), through the runtime folder alone: finding it needs no settings store.
  bool SetName(const std::string& name);

  struct Record;

 private:
  std::shared_ptr<Record> rec_;
};

// True only while the window of that number lives (in any process of this user).
bool IsWindow(WindowHandle window);

// Serves a socket that is already connected (one end of a socket pair) as a connection the window
// took, on the window's thread: what arrives is handled as from any peer. Takes the descriptor.
// Only the message layer's fuzz harness uses it, to hand a window its inputs without a socket file.
void ServeSocket(WindowHandle window, int fd);

// The live window that last took this name; when that one has gone, the latest live window
// that took it before (each window keeps the name it took until it goes); else 0.
WindowHandle FindWindowByName(const std::string& name);

// Sends and waits for the window's answer until it answers or its process goes away; 0 when
// it cannot be delivered (last error set).
LRESULT SendMessage(WindowHandle window, std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Sends and waits at most timeoutMs; false with a last error (ERROR_TIMEOUT, ERROR_ACCESS_DENIED
// for a number the window does not take, ERROR_INVALID_WINDOW_HANDLE for no window).
bool SendMessageTimeout(WindowHandle window, std::uint32_t msg, WPARAM wParam, LPARAM lParam,
                        int timeoutMs, LRESULT* result);

// Queues the message for the window and returns at once.
bool PostMessage(WindowHandle window, std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

// WM_COPYDATA: carries bytes (at most kMaxCopyDataBytes) and a number, names the sender.
bool SendCopyData(WindowHandle window, WindowHandle from, std::uint64_t data,
                  const std::string& bytes, int timeoutMs, LRESULT* result);

// Asks the window's program to show and raise it; best effort.
bool SetForegroundWindow(WindowHandle window);

// After a send to the window failed: true when it failed because the window went away (it ended,
// or was ending, as the request came; its program took nothing), once it is gone for good. A
// window still ending is waited for a moment; one that lives on (busy, hung) gives false.
bool WentAway(WindowHandle window);

// One instance of a program per user. The instance holds a lock on "<program>.lock" in the
// runtime folder from before its window is registered until the process ends, so of any number
// of starts made at one moment exactly one goes on.
enum class Instance {
  First,     // this process holds the lock now (kept until it ends or ReleaseInstance)
  Running,   // another instance runs: *window is its window
  NoAnswer,  // another process holds the lock but had no window within waitMs (ERROR_TIMEOUT)
  Unknown,   // no usable runtime folder to tell by (last error set)
};
// find looks for the running instance's window the way the program registers it. A window found
// while this process holds the lock (one registered without it) counts as Running too.
Instance ClaimInstance(const std::string& program, const std::function<WindowHandle()>& find, int waitMs,
                       WindowHandle* window);
// Gives the lock back (and removes its file) before the process ends; for tests and hand-overs.
void ReleaseInstance(const std::string& program);

// For tests: the next request this thread sends runs hook on its connection before sending, so
// that a test can hold it there.
void SetAfterConnectForTesting(std::function<void(int fd)> hook);

}  // namespace plat::ipc
