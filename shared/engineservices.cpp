/*
 * Provides the real implementations behind the engine's interfaces: file checks, deletes and moves
 * on disk, job values kept as text in the registry settings store, and a message window for
 * exchanging messages with other programs' windows. Each factory returns a new object that the
 * caller owns through a unique_ptr.
 */
#include "engineservices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"
#include "lasterror.h"
#include "regsettings.h"

bool IFileSystem::Exists(const std::string& path) {
  struct stat st {};
  // An empty path fails at once with ERROR_PATH_NOT_FOUND, without calling stat.
  if (path.empty()) return SetLastError(ERROR_PATH_NOT_FOUND), false;
  if (::stat(path.c_str(), &st) == 0) return true;
  SetLastErrorFromErrno(errno);
  return false;
}

bool IFileSystem::DeleteFile(const std::string& path) { return plat::files::RemoveOwnFile(path); }

bool IFileSystem::MoveNoReplace(const std::string& from, const std::string& to) {
  return plat::files::MoveFileNoReplace(from, to);
}

namespace {

class RegistryJobStore : public IJobStore {
 public:
  std::string Read(const char* key, const char* value) override { return RegReadValue(key, value); }
  bool Write(const char* key, const char* value, const std::string& text) override {
    // The text is stored as a string value; only a return of 1 counts as written.
    return RegWriteValue(key, value, text.c_str(), REG_SZ) == 1;
  }
  void Delete(const char* key, const char* value) override { RegDeleteEntry(key, value); }
};

class IpcMessenger : public IMessenger {
 public:
  plat::ipc::WindowHandle OpenWindow(std::initializer_list<std::uint32_t> accepted,
                                     Handler handler) override {
    // Each messenger owns one window; when it cannot be created, 0 is returned before any numbers
    // or handler are set.
    if (!window_.Create()) return 0;
    window_.Accept(accepted);
    window_.SetHandler(std::move(handler));
    return window_.Handle();
  }
  bool IsWindow(plat::ipc::WindowHandle window) override { return plat::ipc::IsWindow(window); }
  plat::ipc::LRESULT Send(plat::ipc::WindowHandle window, std::uint32_t msg, plat::ipc::WPARAM w,
                          plat::ipc::LPARAM l) override {
    return plat::ipc::SendMessage(window, msg, w, l);
  }
  void BringToFront(plat::ipc::WindowHandle window) override {
    if (window) plat::ipc::SetForegroundWindow(window);
  }

 private:
  plat::ipc::MessageWindow window_;
};

}  // namespace

std::unique_ptr<IJobStore> MakeRegistryJobStore() { return std::make_unique<RegistryJobStore>(); }
std::unique_ptr<IMessenger> MakeIpcMessenger() { return std::make_unique<IpcMessenger>(); }
