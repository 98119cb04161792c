#pragma once
// The per-user settings registry: keys under two hives, case-insensitive key and value names kept
// as written, typed values (type code + bytes). Stored in one SQLite file per user, shared safely
// by every program of the suite at once.
//
// Every call is one short transaction of its own unless the thread holds a Transaction, and
// reports a platform error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...) as its result only: the
// thread's last error stays as it was, so a missing value never becomes the reason of some later,
// unrelated failure.
//
// Key paths are relative to the hive, components separated by "\"; a trailing "\" is tolerated;
// the empty path is the hive's root key. The unnamed (default) value has the name "".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lasterror.h"

namespace plat::registry {
enum class Hive : std::uint8_t { CurrentUser = 1, ClassesRoot = 2 };
}  // namespace plat::registry

// The hives and value type codes under the names the suite's code uses.
using HKEY = plat::registry::Hive;
inline constexpr HKEY HKEY_CURRENT_USER = plat::registry::Hive::CurrentUser;
inline constexpr HKEY HKEY_CLASSES_ROOT = plat::registry::Hive::ClassesRoot;

enum : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_DWORD_BIG_ENDIAN = 5,
  REG_LINK = 6,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

namespace plat::registry {

// The store file: $HALVORN_REGISTRY when set, else <config folder>/registry.sqlite.
std::string StorePath();

// How the store can be used. A store this user cannot write to (file, folder or file system) is
// opened for reading: its values are read, every change fails with ERROR_ACCESS_DENIED. One that
// cannot be opened at all (damaged, not a store, not ours) reads as empty.
enum class StoreMode { Writable, ReadOnly, Unusable };
struct StoreState {
  StoreMode mode = StoreMode::Writable;
  std::uint32_t error = ERROR_SUCCESS;  // why it is read-only or unusable
  std::string path;
};
// Opens the store if this thread has not yet, and tells how it went.
StoreState CheckStore();

// ERROR_SUCCESS when the key exists, ERROR_FILE_NOT_FOUND when it does not.
std::uint32_t OpenKey(Hive hive, std::string_view path);
// Creates the key and any missing parents; succeeds when it already exists.
std::uint32_t CreateKey(Hive hive, std::string_view path);

struct Value {
  std::string name;   // as written when it was first set
  std::uint32_t type = REG_NONE;
  std::string data;   // the raw bytes
};

// Reads one value. ERROR_FILE_NOT_FOUND when the key or the value is missing.
std::uint32_t QueryValue(Hive hive, std::string_view path, std::string_view name, Value* out);
// Writes one value, creating the key and its parents when missing. A value that exists keeps the
// name it was first written with and its place in the enumeration.
std::uint32_t SetValue(Hive hive, std::string_view path, std::string_view name, std::uint32_t type,
                       std::string_view data);
// ERROR_FILE_NOT_FOUND when the key or the value is missing.
std::uint32_t DeleteValue(Hive hive, std::string_view path, std::string_view name);
// Deletes the key and its values. ERROR_ACCESS_DENIED when it has sub keys or is a hive's root,
// ERROR_FILE_NOT_FOUND when it is missing.
std::uint32_t DeleteKey(Hive hive, std::string_view path);
// Deletes the key with every key and value below it, in one pass however deep the tree is.
// ERROR_ACCESS_DENIED for a hive's root, ERROR_FILE_NOT_FOUND when the key is missing.
std::uint32_t DeleteTree(Hive hive, std::string_view path);

// The key's direct sub keys (names as written, sorted without regard to case) and its values (in
// the order they were first written). ERROR_FILE_NOT_FOUND when the key is missing.
std::uint32_t EnumKeys(Hive hive, std::string_view path, std::vector<std::string>* names);
std::uint32_t EnumValues(Hive hive, std::string_view path, std::vector<Value>* values);

// Groups the calls this thread makes while it lives into one transaction, so other processes see
// all of them or none. Rolled back unless Commit() is called. Transactions do not nest: an inner
// one joins the outer one and commits with it.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // ERROR_SUCCESS once the group is stored (for an inner transaction: once it joined).
  std::uint32_t Begun() const { return begun_; }
  std::uint32_t Commit();

 private:
  std::uint32_t begun_ = ERROR_SUCCESS;
  bool outer_ = false;
  bool done_ = false;
};

}  // namespace plat::registry
