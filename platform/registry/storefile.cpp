#include "storefile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "lasterror.h"

namespace plat::registry::detail {

static_assert(sizeof(off_t) == 8, "SQLite's lock records must be the ones the kernel reads");

namespace {

thread_local StoreOpenWatch* tWatch = nullptr;

// One open file description per file (device, inode) carries all of this process's locks on it;
// it lives while SQLite has a descriptor of the file that ever locked, as the process's record
// locks would (except that only SQLite's own closes count).
struct LockTable {
  struct File {
    int lockFd = -1;
    int users = 0;
  };
  using Key = std::pair<dev_t, ino_t>;
  std::mutex mutex;
  std::map<Key, File> files;
  std::unordered_map<int, Key> fds;  // SQLite's descriptors that locked, and their file

  void Forget(std::unordered_map<int, Key>::iterator fd) {
    auto file = files.find(fd->second);
    if (file != files.end() && --file->second.users == 0) {
      ::close(file->second.lockFd);
      files.erase(file);
    }
    fds.erase(fd);
  }
};

// Never destroyed: threads may close their connections after static destructors ran.
LockTable& Table() {
  static auto* table = new LockTable;
  return *table;
}

// The descriptor whose open file description holds this process's locks on fd's file.
int LockFdFor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  const LockTable::Key key{st.st_dev, st.st_ino};
  LockTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto known = t.fds.find(fd);
  // A number SQLite closed behind our back and reopened on another file: start afresh.
  if (known != t.fds.end() && known->second != key) {
    t.Forget(known);
    known = t.fds.end();
  }
  auto file = t.files.find(key);
  if (file == t.files.end()) {
    // A duplicate shares the description of SQLite's descriptor and keeps it after SQLite
    // closes that one; no name is opened again.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (lockFd < 0) return -1;
    file = t.files.emplace(key, LockTable::File{lockFd, 0}).first;
  }
  if (known == t.fds.end()) {
    t.fds.emplace(fd, key);
    ++file->second.users;
  }
  return file->second.lockFd;
}

int StoreFcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  if (cmd == F_GETLK || cmd == F_SETLK || cmd == F_SETLKW) {
    auto* record = va_arg(ap, struct flock*);
    va_end(ap);
    const int lockFd = LockFdFor(fd);
    if (lockFd < 0) return -1;
    struct flock ofd = *record;
    ofd.l_pid = 0;  // required by the kernel for these commands
    const int ofdCmd = cmd == F_GETLK ? F_OFD_GETLK : cmd == F_SETLK ? F_OFD_SETLK : F_OFD_SETLKW;
    const int rc = ::fcntl(lockFd, ofdCmd, &ofd);
    if (rc == 0 && cmd == F_GETLK) *record = ofd;
    return rc;
  }
  // SQLite passes an int with every other command.
  const int arg = va_arg(ap, int);
  va_end(ap);
  return ::fcntl(fd, cmd, arg);
}

thread_local int tWriteErrno = 0;

ssize_t Kept(ssize_t written) {
  tWriteErrno = written < 0 ? errno : 0;
  return written;
}
ssize_t StoreWrite(int fd, const void* data, size_t size) { return Kept(::write(fd, data, size)); }
ssize_t StorePwrite(int fd, const void* data, size_t size, off_t at) { return Kept(::pwrite(fd, data, size, at)); }
int StoreFtruncate(int fd, off_t size) { return static_cast<int>(Kept(::ftruncate(fd, size))); }

int StoreClose(int fd) {
  {
    LockTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto known = t.fds.find(fd);
    if (known != t.fds.end()) t.Forget(known);
  }
  return ::close(fd);
}

}  // namespace

int StoreOpen(const char* path, int flags, int mode) {
  StoreOpenWatch* w = tWatch;
  const std::string_view name(path);
  if (!w || name.size() < w->name_.size() || name.substr(name.size() - w->name_.size()) != w->name_)
    return ::open(path, flags, mode);
  // Created private; never through a link; a fifo in its place must not hold the open up.
  const int fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK, (flags & O_CREAT) ? 0600 : mode);
  if (fd < 0) {
    w->refused_ = ErrnoToWin32(errno);
    return -1;
  }
  struct stat st {};
  int why = 0;
  if (::fstat(fd, &st) != 0)
    why = errno;
  else if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid())
    why = EACCES;
  else if ((st.st_mode & 0077) != 0 && (flags & O_ACCMODE) != O_RDONLY && ::fchmod(fd, 0600) != 0)
    why = errno;
  else if (const int fl = ::fcntl(fd, F_GETFL); fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
    why = errno;
  if (why) {
    ::close(fd);
    w->refused_ = ErrnoToWin32(why);
    errno = why;
    return -1;
  }
  w->refused_ = ERROR_SUCCESS;
  w->opened_ = true;
  w->dev_ = st.st_dev;
  w->ino_ = st.st_ino;
  w->born_ = BirthOf(fd);
  return fd;
}

std::int64_t BirthOf(int fd, const char* path) {
  struct statx sx {};
  const int flags = *path ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH;
  if (::statx(fd, path, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return 0;
  return std::int64_t(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

int LastWriteError() { return tWriteErrno; }

StoreOpenWatch::StoreOpenWatch(const std::string& storePath)
    : name_("/" + storePath.substr(storePath.rfind('/') + 1)), outer_(tWatch) {
  tWatch = this;
}
StoreOpenWatch::~StoreOpenWatch() { tWatch = outer_; }

bool InstallStoreFileCalls() {
  static const bool installed = [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall) return false;
    for (const char* name : {"open", "close", "fcntl"})
      if (!vfs->xGetSystemCall(vfs, name)) return false;
    // Whichever of these this SQLite writes and sizes files with; only the reason of a failure is kept.
    for (const auto& [name, call] : {std::pair{"write", reinterpret_cast<sqlite3_syscall_ptr>(&StoreWrite)},
                                     std::pair{"pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&StorePwrite)},
                                     std::pair{"pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&StorePwrite)},
                                     std::pair{"ftruncate", reinterpret_cast<sqlite3_syscall_ptr>(&StoreFtruncate)}})
      if (vfs->xGetSystemCall(vfs, name)) vfs->xSetSystemCall(vfs, name, call);
    // The table is shared by every unix VFS of this SQLite, so all of them lock this way.
    return vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&StoreClose)) ==
               SQLITE_OK &&
           vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&StoreFcntl)) ==
               SQLITE_OK &&
           vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&StoreOpen)) ==
               SQLITE_OK;
  }();
  return installed;
}

}  // namespace plat::registry::detail
