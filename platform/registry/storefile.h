#pragma once
// How SQLite meets the store file in this process (internal to the registry layer).
//
// SQLite's own locks are the process's record locks, which any close of any descriptor of the
// file drops, whoever opened it: a file dialog listing the store's folder, an icon provider.
// Another program then takes itself for the last user and deletes the journal files this one
// still writes into. So SQLite's locking calls are carried by one open file description per
// file and process instead (open file description locks): the same locks between processes,
// the same sharing inside this one, and no stranger's close can drop them.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace plat::registry::detail {

// Puts the store's open, close and lock calls under SQLite, once per process, and watches its
// writes. False when this SQLite lets no one replace them.
bool InstallStoreFileCalls();

// The errno of SQLite's last write (or change of a file's size) on this thread when it failed, 0
// when it went through: SQLite tells a write the disk refused only as an I/O error.
int LastWriteError();

// When the file open as fd, or at path (not followed), was made: nanoseconds, 0 where the file
// system does not say.
std::int64_t BirthOf(int fd, const char* path = "");

// While one lives on a thread, the store file SQLite opens there (by the store's file name, not
// its journals nor anything SQLite opens for itself) is created 0600 and refused unless it is a
// regular file of this user that is not a link; one that others may read is made private.
// Nothing else opens the file to check it.
class StoreOpenWatch {
 public:
  explicit StoreOpenWatch(const std::string& storePath);
  ~StoreOpenWatch();
  StoreOpenWatch(const StoreOpenWatch&) = delete;
  StoreOpenWatch& operator=(const StoreOpenWatch&) = delete;

  // Why the open failed, as a platform error code (ERROR_SUCCESS when no open failed).
  std::uint32_t Refused() const { return refused_; }
  // The file that was opened, when SQLite opened it here (it may reuse a descriptor of its own).
  bool Opened() const { return opened_; }
  dev_t Device() const { return dev_; }
  ino_t Inode() const { return ino_; }
  // When the file was made (nanoseconds; 0 where the file system does not say).
  std::int64_t Born() const { return born_; }

 private:
  friend int StoreOpen(const char* path, int flags, int mode);
  std::string name_;  // "/" and the store's file name
  std::uint32_t refused_ = 0;
  bool opened_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::int64_t born_ = 0;
  StoreOpenWatch* outer_ = nullptr;
};

}  // namespace plat::registry::detail
