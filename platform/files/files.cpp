#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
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

// The last step of a move made by a copy or a second link: the source goes, or the move is undone
// and fails, so that the file never stays under both names while the move says it is done.
bool RemoveMovedSource(const std::string& from, const std::string& to) {
  // A source someone removed meanwhile has gone as the move wanted.
  if (::unlink(from.c_str()) == 0 || errno == ENOENT) return true;
  const int err = errno;
  ::unlink(to.c_str());
  return SetLastErrorFromErrno(err), false;
}

// A file moved in is new in its folder: where the folder gives its new files its own group (a
// shared folder, set-group-id) it takes that group, as a copy made there does, so that the other
// members of the group may replace it later. A group the user may not give leaves the file's own.
void TakeFolderGroup(const std::string& path) {
  const std::string folder = FolderPart(path);
  struct stat in {}, st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &in) != 0 || (in.st_mode & S_ISGID) == 0) return;
  if (::lstat(path.c_str(), &st) == 0 && st.st_gid != in.st_gid)
    (void)::lchown(path.c_str(), static_cast<uid_t>(-1), in.st_gid);
}

bool CopyThenRemove(const std::string& from, const std::string& to, const std::atomic<int>* running) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return SetLastErrorFromErrno(errno), false;
  struct stat st {};
  // Without the source's mode the copy would get none at all.
  if (::fstat(in, &st) != 0) {
    const int err = errno;
    ::close(in);
    return SetLastErrorFromErrno(err), false;
  }
  const CopyFault fault = CopyIntoNewFile(in, to, st.st_mode & 0777, true, running);
  ::close(in);
  if (fault != CopyFault::None) return false;
  return RemoveMovedSource(from, to);
}

// When a process started, in clock ticks since boot; 0 when it is not running. With the pid it
// names one run, whatever pid a later process is given. A killed process its parent has not yet
// collected (a zombie) has ended: it holds nothing and does nothing more.
unsigned long long ProcessStart(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 1));
  std::string field;
  // After the name: state is field 3, the start time field 22.
  for (int i = 3; i <= 22 && (fields >> field); ++i) {
    if (i == 3 && (field == "Z" || field == "X")) return 0;
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

// This program's records of working files, one small file each holding the working file's path.
std::string WorkingListFolder() {
  const std::string config = ConfigFolder();
  if (config.empty()) return {};
  const std::string folder = config + "/working/" + ProgramName();
  return EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string RunTag() {
  return std::to_string(::getpid()) + "-" + std::to_string(ProcessStart(::getpid()));
}

std::mutex g_workingLock;
std::map<std::string, std::string>& WorkingRecords() {  // working file -> its record
  static std::map<std::string, std::string> records;
  return records;
}
std::map<std::string, std::set<std::string>>& WorkFolderNames() {  // work folder -> names recorded
  static std::map<std::string, std::set<std::string>> names;
  return names;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code ec;
  return std::filesystem::absolute(path, ec).string();
}

// Records a working file or work folder for this run under `name` (as the caller knows it), the
// record holding its absolute path. Unrecorded when there is no settings folder: it still serves,
// only no later start would find it.
void Record(const std::string& name, const std::string& path) {
  const std::string folder = WorkingListFolder();
  if (folder.empty()) return;
  std::string record = folder + "/" + RunTag() + ".XXXXXX";
  const int rfd = ::mkostemp(record.data(), O_CLOEXEC);
  if (rfd < 0) return;
  const bool written = ::write(rfd, path.data(), path.size()) == static_cast<ssize_t>(path.size());
  ::close(rfd);
  if (!written) {
    ::unlink(record.c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(g_workingLock);
  WorkingRecords()[name] = record;
}

// Six letters or digits, as mkstemp puts in place of "XXXXXX".
std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Drawn afresh each time: a forked child does not repeat its parent's names.
  std::random_device random;
  std::string suffix(6, 'a');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// Gives `stem` a free suffix, records the name, then lets `make` create it (false with errno set
// when it could not). The record comes first: a kill between the two leaves a record of nothing,
// which the next start drops, never a file that no start knows. A name something already has is
// never recorded, so no later start can take it for one of ours.
bool MakeRecorded(const std::string& stem, std::string* name, const std::function<bool(const std::string&)>& make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = stem + RandomSuffix();
    struct stat st {};
    if (::lstat(name->c_str(), &st) == 0) continue;
    if (errno != ENOENT) return SetLastErrorFromErrno(errno), false;
    Record(*name, AbsolutePath(*name));
    if (make(*name)) return true;
    const int err = errno;
    ForgetWorkingFile(*name);
    if (err != EEXIST) return SetLastErrorFromErrno(err), false;
  }
  return SetLastError(ERROR_FILE_EXISTS), false;
}

// "<program>-<pid>-XXXXXX": the name of a work folder the run `pid` of `program` made.
bool HasWorkFolderForm(const std::string& name, const std::string& program, long pid) {
  const std::string prefix = program + "-" + std::to_string(pid) + "-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// A name a work folder's record may hold: one entry of that folder, nothing above or below it.
bool IsEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Removes from an open folder the entries of `names` that are regular files or links of this
// user (a link is removed, never followed); whatever else is there stays.
void RemoveNamedEntries(int fd, const std::set<std::string>& names) {
  // Relative to the folder we opened: a link put in its place meanwhile leads nowhere.
  for (const std::string& name : names) {
    struct stat st {};
    if (IsEntryName(name) && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_uid == ::getuid())
      ::unlinkat(fd, name.c_str(), 0);
  }
}

// Removes the named entries of a folder of this user, then the folder when that left it empty.
// False with the last error set when the folder stays.
bool RemoveFolderWithNames(const std::string& folder, const std::set<std::string>& names) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    return SetLastErrorFromErrno(errno), false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
    ::close(fd);
    return SetLastError(ERROR_ACCESS_DENIED), false;
  }
  RemoveNamedEntries(fd, names);
  ::close(fd);
  if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) return SetLastErrorFromErrno(errno), false;
  return true;
}

// Removes every entry of an open folder that is a regular file or link of this user.
void RemoveOwnEntries(int fd) {
  DIR* dir = ::fdopendir(::dup(fd));
  if (!dir) return;
  std::set<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
  ::closedir(dir);
  RemoveNamedEntries(fd, names);
}

bool HasWorkingFileForm(const std::string& name) {
  const size_t n = name.size();
  if (n < 9 || name[0] != '.' || name[n - 7] != '.') return false;
  for (size_t i = n - 6; i < n; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

std::uint32_t NotRegularError(const struct ::stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode)) return ERROR_NAME_IS_FOLDER;
  if (S_ISFIFO(st.st_mode)) return ERROR_NAME_IS_PIPE;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return ERROR_NAME_IS_DEVICE;
  if (S_ISLNK(st.st_mode)) return ERROR_NAME_IS_LINK;
  return ERROR_NAME_NOT_REGULAR;
}

namespace {

// 1 when a regular file has the name, 0 when nothing has, -1 with the last error said otherwise.
int LookAtName(const std::string& path, bool followLink, struct stat* st) {
  if ((followLink ? ::stat(path.c_str(), st) : ::lstat(path.c_str(), st)) != 0) {
    if (errno == ENOENT) return 0;
    return SetLastErrorFromErrno(errno), -1;
  }
  if (const std::uint32_t error = NotRegularError(*st)) return SetLastError(error), -1;
  return 1;
}

}  // namespace

bool NameTakesAFile(const std::string& path) {
  struct stat st {};
  return LookAtName(path, true, &st) >= 0;
}

bool NameIsTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveOwnFile(const std::string& path) {
  struct stat st {};
  const int found = LookAtName(path, false, &st);
  if (found <= 0) return found == 0;
  if (st.st_uid != ::getuid()) return SetLastError(ERROR_NAME_IS_OTHER_USERS), false;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return SetLastErrorFromErrno(errno), false;
  return true;
}

namespace {

// Where a link leads into a folder no file can be made in, the link is the reason: the last error
// says so, rather than naming a folder the user never typed.
void SayLinkFault(const std::string& path, const std::string& named) {
  if (named == path) return;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: SetLastError(ERROR_LINK_FOLDER_MISSING); break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: SetLastError(ERROR_LINK_FOLDER_DENIED); break;
    default: break;
  }
}

// Records, then makes, a working file beside target (new, never through a link); its descriptor,
// or -1 with the last error set.
int OpenNewWorkingFile(const std::string& target, std::string* name) {
  // Cut so that the name stays within what a file system takes.
  const std::string stem = FolderPart(target) + "." + NamePart(target).substr(0, 200) + ".";
  int fd = -1;
  const bool made = MakeRecorded(stem, name, [&fd](const std::string& path) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  return made ? fd : -1;
}

// The rename is kept over a power loss only once the folder is on the disk too. The file has its
// name whether or not the folder could be flushed.
void FlushFolderOf(const std::string& path) {
  const std::string folder = FolderPart(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Gives the new file the old one's owner and group. Only root may give a file to another user:
// otherwise the new file is the user's own, as any file they write, and keeps the group where
// they are one of it. 0, or the code that says why the group cannot be kept.
std::uint32_t KeepOwnerAndGroup(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return ErrnoToWin32(errno);
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return 0;
  // Not allowed, or (inside a user namespace) an id that has no name here.
  const auto mayNot = [] { return errno == EPERM || errno == EINVAL; };
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return 0;
  if (!mayNot()) return ErrnoToWin32(errno);
  if (now.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return 0;
  // Replacing the file would hand it to another group, and take it from the old one's members.
  return mayNot() ? ERROR_GROUP_NOT_KEPT : ErrnoToWin32(errno);
}

bool Place(const std::string& working, const std::string& target, mode_t newMode) {
  // Only a file is replaced: a pipe, device or folder that came under the name meanwhile stays.
  if (!NameTakesAFile(target)) return false;
  struct stat old {};
  const bool replaces = ::stat(target.c_str(), &old) == 0;
  // On the disk before it has the name: after a power loss the name holds the old file or the
  // whole new one, never an empty one.
  const int fd = ::open(working.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return SetLastErrorFromErrno(errno), false;
  // The owner first: a change of owner clears the set-id bits the mode then gives back.
  std::uint32_t error = replaces ? KeepOwnerAndGroup(fd, old) : 0;
  if (error == 0 && (::fchmod(fd, replaces ? old.st_mode & 07777 : newMode) != 0 || ::fsync(fd) != 0))
    error = ErrnoToWin32(errno);
  if (::close(fd) != 0 && error == 0) error = ErrnoToWin32(errno);
  if (error == 0 && ::rename(working.c_str(), target.c_str()) != 0) error = ErrnoToWin32(errno);
  if (error != 0) return SetLastError(error), false;
  FlushFolderOf(target);
  ForgetWorkingFile(working);
  return true;
}

}  // namespace

bool NamesAnInput(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  const bool there = ::stat(output.c_str(), &out) == 0;
  for (const std::string& input : inputs) {
    struct stat in {};
    if (input == output) return true;
    if (there && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
  }
  return false;
}

std::string FileNamed(const std::string& path) {
  std::string name = path;
  // As many links as the kernel follows; round a loop of them the name stays as given, and
  // whatever looks at it then finds the loop.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(name.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return name;
    to.resize(static_cast<std::size_t>(n));
    // A relative link counts from its own folder.
    name = to.front() == '/' ? to : FolderPart(name) + to;
  }
  return path;
}

bool FileCanBeMade(const std::string& path) {
  const std::string named = FileNamed(path);
  if (NameTakesAFile(named)) {
    const std::string folder = FolderPart(named);
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    SetLastErrorFromErrno(errno);
  }
  SayLinkFault(path, named);
  return false;
}

std::string CreateWorkingFile(const std::string& target) {
  const std::string named = FileNamed(target);
  std::string name;
  const int fd = OpenNewWorkingFile(named, &name);
  if (fd < 0) return SayLinkFault(target, named), std::string();
  ::close(fd);
  return name;
}

bool PlaceWorkingFile(const std::string& working, const std::string& target) {
  return Place(working, FileNamed(target), NewFileMode());
}

bool ReplaceFileWhole(const std::string& path, std::string_view bytes, mode_t newMode, bool followLink) {
  const std::string target = followLink ? FileNamed(path) : path;
  // A name that cannot take a file is refused before anything is made beside it.
  if (!NameTakesAFile(target)) return SayLinkFault(path, target), false;
  std::string working;
  const int fd = OpenNewWorkingFile(target, &working);
  if (fd < 0) return SayLinkFault(path, target), false;
  int err = 0;
  for (std::size_t done = 0; err == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n == 0)
      err = ENOSPC;
    else if (errno != EINTR)
      err = errno;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && Place(working, target, newMode)) return true;
  if (err != 0) SetLastErrorFromErrno(err);
  const std::uint32_t error = GetLastError();
  DiscardWorkingFile(working);
  SetLastError(error);
  return false;
}

bool KeepCutShortWorkingFile(const std::string& working, const std::string& target) {
  // A mode that cannot be set still leaves the file's contents to the user.
  ::chmod(working.c_str(), NewFileMode());
  const bool kept = MoveFileNoReplace(working, FileNamed(target));
  if (kept)
    ForgetWorkingFile(working);
  else
    DiscardWorkingFile(working);
  return kept;
}

bool DiscardWorkingFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return SetLastErrorFromErrno(errno), false;
  ForgetWorkingFile(path);
  return true;
}

mode_t NewFileMode() {
  // The kernel tells the mask; umask() reads it only by changing it, and a file another thread
  // made in between would get no mask at all.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void ForgetWorkingFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_workingLock);
  auto it = WorkingRecords().find(path);
  if (it == WorkingRecords().end()) return;
  ::unlink(it->second.c_str());
  WorkingRecords().erase(it);
}

namespace {

// Deletes what the ended runs of `program` recorded in `folder` left behind: first the working
// files only, then (with `folders`) the work folders and every other record, so that a working
// file another program made inside a work folder has gone before the folder is looked at.
void RemoveLeftoversOf(const std::string& folder, const std::string& program, bool folders) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string record = entry.path().string();
    const std::string tag = entry.path().filename().string();
    // "<pid>-<start>.XXXXXX": a run that is still going keeps its files.
    long pid = 0;
    unsigned long long start = 0;
    if (std::sscanf(tag.c_str(), "%ld-%llu.", &pid, &start) == 2 && pid > 0 && start != 0 &&
        ProcessStart(pid) == start)
      continue;
    // The path, then for a work folder each name recorded in it, each closed by a zero byte.
    std::string path;
    std::set<std::string> names;
    {
      std::ifstream in(record);
      std::getline(in, path, '\0');
      for (std::string name; std::getline(in, name, '\0');) names.insert(name);
    }
    struct stat st {};
    const bool ours = !path.empty() && ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::getuid();
    const bool file = ours && S_ISREG(st.st_mode) && HasWorkingFileForm(NamePart(path));
    if (file) {
      ::unlink(path.c_str());
    } else if (!folders) {
      continue;
    } else if (ours && S_ISDIR(st.st_mode) && HasWorkFolderForm(NamePart(path), program, pid)) {
      RemoveFolderWithNames(path, names);
    }
    ::unlink(record.c_str());
  }
}

}  // namespace

void RemoveLeftoverWorkingFiles() {
  const std::string own = WorkingListFolder();
  if (own.empty()) return;
  // Every program of the suite records in a folder of its own name beside this one's.
  const std::string all = FolderPart(own);
  for (const bool folders : {false, true}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(all, ec)) {
      struct stat st {};
      const std::string folder = entry.path().string();
      if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
        RemoveLeftoversOf(folder, entry.path().filename().string(), folders);
    }
  }
}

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
  // Checked and tightened through one descriptor, so that nobody can swap a link in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return SetLastError(ERROR_ACCESS_DENIED), false;
    return SetLastErrorFromErrno(errno), false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) SetLastErrorFromErrno(errno);
  if (ok && st.st_uid != ::getuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    ok = false;
  }
  if (ok && (st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0) {
    SetLastErrorFromErrno(errno);
    ok = false;
  }
  ::close(fd);
  return ok;
}

namespace {

// How many fixed names in the shared folder are tried before a folder of one run's own.
constexpr int kSharedTempNames = 10;

// The last resort: a folder made for this run alone, which no later start would look in, so it
// goes when the run ends with what the run left in it.
class RunTempFolder {
 public:
  explicit RunTempFolder(const std::string& base) : path_(base + "-XXXXXX") {
    if (!::mkdtemp(path_.data())) path_.clear();
  }
  ~RunTempFolder() {
    if (path_.empty()) return;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    RemoveOwnEntries(fd);
    ::close(fd);
    ::rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string UserTempFolder() {
  // The user's cache folder first: a fixed name in a folder others can write to may be theirs.
  // A relative XDG_CACHE_HOME counts as unset.
  std::string cache = EnvOr("XDG_CACHE_HOME", "");
  if (cache.empty() || cache.front() != '/') {
    const char* home = std::getenv("HOME");
    cache = home && *home == '/' ? std::string(home) + "/.cache" : std::string();
  }
  if (!cache.empty() && EnsurePrivateFolder(cache + "/halvorn")) return cache + "/halvorn";
  // In the shared folder the first of a few fixed names that is ours: each start finds the same
  // folder again, and with it what a killed build left there.
  const std::string shared = TempBase() + "/halvorn-" + std::to_string(::getuid());
  for (int n = 0; n < kSharedTempNames; ++n) {
    const std::string name = n == 0 ? shared : shared + "-" + std::to_string(n);
    if (EnsurePrivateFolder(name)) return name;
  }
  // Someone else holds every one of those names.
  static const RunTempFolder made(shared);
  return made.Path().empty() || !EnsurePrivateFolder(made.Path()) ? std::string() : made.Path();
}

std::string RuntimeFolderPath() {
  std::string path = EnvOr("HALVORN_RUNTIME_DIR", "");
  if (path.empty()) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    path = (xdg && *xdg) ? std::string(xdg) + "/halvorn"
                         : TempBase() + "/halvorn-run-" + std::to_string(::getuid());
  }
  return path;
}

std::string RuntimeFolder() {
  std::string path = RuntimeFolderPath();
  return EnsurePrivateFolder(path) ? path : std::string();
}

std::string ConfigFolder() {
  std::string base = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
  std::string path = base + "/halvorn";
  return EnsurePrivateFolder(path) ? path : std::string();
}

bool MoveFileNoReplace(const std::string& from, const std::string& to, const std::atomic<int>* running) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return TakeFolderGroup(to), true;
  int e = errno;
  if (e == EXDEV) return CopyThenRemove(from, to, running);
  if (e == EINVAL || e == ENOSYS) {
    // File systems without the no-replace rename: a hard link refuses an existing target too.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (!RemoveMovedSource(from, to)) return false;
      TakeFolderGroup(to);
      return true;
    }
    e = errno;
    if (e == EXDEV || e == EPERM) return CopyThenRemove(from, to, running);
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
    return SetLastError(NotRegularError(*info)), -1;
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

std::string MakeWorkFolder(const std::string& parent) {
  std::string folder = parent;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return SetLastError(ERROR_PATH_NOT_FOUND), std::string();
  const std::string stem = folder + "/" + ProgramName() + "-" + std::to_string(::getpid()) + "-";
  if (!MakeRecorded(stem, &folder, [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }))
    return std::string();
  std::lock_guard<std::mutex> lock(g_workingLock);
  WorkFolderNames()[folder];
  return folder;
}

void RecordWorkFolderFile(const std::string& path) {
  const std::string folder = FolderPart(path), name = NamePart(path);
  if (folder.size() < 2 || !IsEntryName(name)) return;
  const std::string key = folder.substr(0, folder.size() - 1);
  std::lock_guard<std::mutex> lock(g_workingLock);
  auto names = WorkFolderNames().find(key);
  if (names == WorkFolderNames().end() || !names->second.insert(name).second) return;
  auto record = WorkingRecords().find(key);
  if (record == WorkingRecords().end()) return;
  // One write, so that a kill leaves the record whole up to the last name.
  const std::string entry = '\0' + name;
  const int fd = ::open(record->second.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, entry.data(), entry.size());
  ::close(fd);
}

bool RemoveWorkFolder(const std::string& folder) {
  if (folder.empty()) return true;
  std::set<std::string> names;
  {
    std::lock_guard<std::mutex> lock(g_workingLock);
    auto it = WorkFolderNames().find(folder);
    if (it != WorkFolderNames().end()) {
      names = std::move(it->second);
      WorkFolderNames().erase(it);
    }
  }
  const bool removed = RemoveFolderWithNames(folder, names);
  const std::uint32_t error = GetLastError();
  ForgetWorkingFile(folder);
  if (!removed) SetLastError(error);
  return removed;
}

}  // namespace plat::files
