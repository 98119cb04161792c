#include "files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "lasterror.h"

namespace plat::files {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string TempBase() { return EnvOr("TMPDIR", "/tmp"); }

std::string HomeFolder() { return EnvOr("HOME", "/tmp"); }

bool CopyThenRemove(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return SetLastErrorFromErrno(errno), false;
  struct stat st {};
  ::fstat(in, &st);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   st.st_mode & 0777);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return SetLastErrorFromErrno(e), false;
  }
  std::vector<char> buf(1 << 16);
  int failure = 0;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        failure = errno;
        break;
      }
      done += w;
    }
    if (failure) break;
  }
  if (!failure && ::fsync(out) != 0) failure = errno;
  if (::close(out) != 0 && !failure) failure = errno;
  ::close(in);
  if (failure) {
    ::unlink(to.c_str());
    return SetLastErrorFromErrno(failure), false;
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

std::string ProgramPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
  std::string p = ProgramPath();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

std::string ProgramName() {
  std::string name = NamePart(ProgramPath());
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty()) return SetLastError(ERROR_INVALID_NAME), false;
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return SetLastErrorFromErrno(errno), false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return SetLastErrorFromErrno(errno), false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return SetLastError(ERROR_ACCESS_DENIED), false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    return SetLastErrorFromErrno(errno), false;
  return true;
}

std::string UserTempFolder() {
  std::string path = TempBase() + "/halvorn-" + std::to_string(::getuid());
  return EnsurePrivateFolder(path) ? path : std::string();
}

std::string RuntimeFolder() {
  std::string path = EnvOr("HALVORN_RUNTIME_DIR", "");
  if (path.empty()) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    path = (xdg && *xdg) ? std::string(xdg) + "/halvorn"
                         : TempBase() + "/halvorn-run-" + std::to_string(::getuid());
  }
  return EnsurePrivateFolder(path) ? path : std::string();
}

std::string ConfigFolder() {
  std::string base = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
  std::string path = base + "/halvorn";
  return EnsurePrivateFolder(path) ? path : std::string();
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  int e = errno;
  if (e == EXDEV) return CopyThenRemove(from, to);
  if (e == EINVAL || e == ENOSYS) {
    // File systems without the no-replace rename: a hard link refuses an existing target too.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    e = errno;
    if (e == EXDEV || e == EPERM) return CopyThenRemove(from, to);
  }
  SetLastErrorFromErrno(e);
  return false;
}

std::string FolderPart(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenRegularFile(const std::string& path, struct ::stat* st) {
  // O_NONBLOCK keeps a FIFO without a writer (or a device waiting for carrier) from holding the
  // caller in open(); O_NOCTTY keeps a terminal from becoming ours.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return SetLastErrorFromErrno(errno), -1;
  struct ::stat own {};
  struct ::stat* info = st ? st : &own;
  if (::fstat(fd, info) != 0) {
    const int err = errno;
    ::close(fd);
    return SetLastErrorFromErrno(err), -1;
  }
  if (!S_ISREG(info->st_mode)) {
    ::close(fd);
    return SetLastError(S_ISDIR(info->st_mode) ? ERROR_DIRECTORY : ERROR_BAD_FORMAT), -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, struct ::stat* st) {
  const int fd = OpenRegularFile(path, st);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    SetLastErrorFromErrno(err);
  }
  return f;
}

}  // namespace plat::files
