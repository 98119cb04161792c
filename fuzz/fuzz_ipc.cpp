// The message layer's request handling: whatever a peer sends on its connection, the window
// answers at most once, with a well-formed reply, and goes on serving.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstring>

#include "fuzzsupport.h"
#include "ipc.h"

namespace {

plat::ipc::MessageWindow* window = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::Core);
  window = new plat::ipc::MessageWindow;
  if (!window->Create()) fuzz::Fail("no window");
  window->Accept({plat::ipc::WM_COPYDATA, 0x465});
  window->SetHandler([](std::uint32_t, plat::ipc::WPARAM w, plat::ipc::LPARAM l) -> plat::ipc::LRESULT {
    // In unsigned arithmetic: any two parameters a peer sends give an answer.
    return static_cast<plat::ipc::LRESULT>(w + static_cast<std::uint64_t>(l));
  });
  window->SetCopyDataHandler([](plat::ipc::WindowHandle, std::uint64_t, const std::string& bytes) {
    fuzz::Check(bytes.size() <= plat::ipc::kMaxCopyDataBytes, "copy data size");
    return static_cast<plat::ipc::LRESULT>(bytes.size());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first eight bytes of a request name the window: those of the input are replaced by its
  // number now and then, so that well-formed requests are reached too.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= 12 && (data[0] & 1)) {
    const std::uint32_t h = window->Handle();
    std::memcpy(bytes.data() + 8, &h, 4);
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fuzz::Fail("socketpair");
  // Larger inputs than the socket holds at once are cut: the layer reads what has arrived.
  const int sndbuf = 1 << 20;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  const ssize_t sent = ::send(ends[0], bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)sent;
  plat::ipc::ServeSocket(window->Handle(), ends[1]);

  std::uint32_t reply[10];
  const ssize_t got = ::recv(ends[0], reply, sizeof reply, MSG_DONTWAIT);
  if (got > 0) {
    fuzz::Check(got == sizeof reply && reply[0] == 0x48574D31 && reply[1] == 3, "reply frame");
    char more;
    fuzz::Check(::recv(ends[0], &more, 1, MSG_DONTWAIT) <= 0, "more than one reply");
  }
  ::close(ends[0]);
  // The window sees the end of the connection and lets it go.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
