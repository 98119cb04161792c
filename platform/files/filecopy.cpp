// Copying a file in blocks that a stop can end between, and writing it back to the disk in pieces
// a stop can end too: a copy of gigabytes never holds whoever waits for its thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files.h"
#include "lasterror.h"

namespace plat::files {
namespace {

constexpr std::size_t kCopyBlock = 1 << 20;
// Written back after this many bytes, so that the final flush has little left to do and no
// single piece takes long on a slow disk.
constexpr off_t kWriteBackPiece = 32 << 20;

bool Stopped(const std::atomic<int>* running) { return running && running->load() == 0; }

// Writes [from, to) of the file back to the disk and waits for it; errno on failure.
int WriteBack(int fd, off_t from, off_t to) {
  if (to <= from) return 0;
  if (::sync_file_range(fd, from, to - from,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
    return 0;
  // A file system without it flushes the whole file at the end instead.
  return errno == EINVAL || errno == ENOSYS || errno == ESPIPE ? 0 : errno;
}

}  // namespace

CopyFault CopyIntoNewFile(int in, const std::string& to, mode_t mode, bool flush, const std::atomic<int>* running) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (out < 0) return SetLastErrorFromErrno(errno), CopyFault::Write;
  std::vector<char> buffer(kCopyBlock);
  int failure = 0;
  CopyFault fault = CopyFault::None;
  off_t written = 0, flushed = 0;
  for (;;) {
    if (Stopped(running)) {
      fault = CopyFault::Stopped;
      break;
    }
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = errno;
      fault = CopyFault::Read;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && !failure;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        failure = errno;
      else
        done += w;
    }
    if (failure) {
      fault = CopyFault::Write;
      break;
    }
    written += n;
    if (flush && written - flushed >= kWriteBackPiece) {
      if ((failure = WriteBack(out, flushed, written)) != 0) {
        fault = CopyFault::Write;
        break;
      }
      flushed = written;
    }
  }
  if (fault == CopyFault::None && flush) {
    if ((failure = WriteBack(out, flushed, written)) == 0 && ::fsync(out) != 0) failure = errno;
    if (failure) fault = CopyFault::Write;
  }
  if (::close(out) != 0 && fault == CopyFault::None) {
    failure = errno;
    fault = CopyFault::Write;
  }
  if (fault == CopyFault::None) return fault;
  ::unlink(to.c_str());
  if (fault == CopyFault::Stopped)
    SetLastError(ERROR_CANCELLED);
  else
    SetLastErrorFromErrno(failure);
  return fault;
}

bool WriteBackToDisk(const std::string& path, const std::atomic<int>* running) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return SetLastErrorFromErrno(errno), false;
  struct stat st {};
  int failure = ::fstat(fd, &st) == 0 ? 0 : errno;
  bool stopped = false;
  for (off_t at = 0; !failure && at < st.st_size; at += kWriteBackPiece) {
    if ((stopped = Stopped(running))) break;
    failure = WriteBack(fd, at, std::min<off_t>(st.st_size, at + kWriteBackPiece));
  }
  if (!failure && !stopped && ::fsync(fd) != 0) failure = errno;
  ::close(fd);
  if (stopped) return SetLastError(ERROR_CANCELLED), false;
  if (failure) return SetLastErrorFromErrno(failure), false;
  return true;
}

}  // namespace plat::files
