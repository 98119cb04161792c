#pragma once
// The suite's settings in the registry store. Sub keys of the current user are placed under the
// family key "Software\Halvorn\" unless they begin with "Software"; keys of the classes root are
// used as given. Values come back as text, numbers in decimal.
#include <cstdint>
#include <string>

#include "registry.h"

// The key a sub key stands for in the given hive.
std::string RegKeyPath(const char* subKey, HKEY hive);

// The value as text, or defaultText when it cannot be read (missing key or value, no bytes, a
// type that has no text form). After a read, *length gets the byte size minus one and *type the
// value's type; both are left alone when nothing was read.
std::string RegReadValue(const char* subKey, const char* valueName, std::int32_t* length = nullptr,
                         std::uint32_t* type = nullptr, const char* defaultText = "",
                         HKEY hive = HKEY_CURRENT_USER);

// Writes a value, creating its key. data is a text for REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ
// (written without its terminating zero), a 32-bit number for REG_DWORD, and size bytes for
// REG_NONE and REG_BINARY. Other types are refused. 1 when written, else 0 with the store's
// reason as the last error; only a key that cannot be created leaves a text in LastErrorText.
int RegWriteValue(const char* subKey, const char* valueName, const void* data, std::uint32_t type,
                  std::uint32_t size = 0, HKEY hive = HKEY_CURRENT_USER);

// deleteKey 0: deletes the value called name in the key; otherwise the sub key called name (which
// fails while it has sub keys of its own). 1 when deleted, else 0.
int RegDeleteEntry(const char* subKey, const char* name, HKEY hive = HKEY_CURRENT_USER,
                   int deleteKey = 0);

// The settings a program keeps at once (a dialog's OK, its defaults at start): the writes and
// deletes this thread makes while one lives go into the store together or not at all, as one
// transaction. Groups do not nest: an inner one joins the outer one.
class RegWriteGroup {
 public:
  RegWriteGroup();
  ~RegWriteGroup();
  RegWriteGroup(const RegWriteGroup&) = delete;
  RegWriteGroup& operator=(const RegWriteGroup&) = delete;

  // True once every write of the group succeeded and the group is stored (an inner group: once
  // it joined the outer one, which then stores it or nothing). Otherwise the store keeps what it
  // had, the last error says why (a full disk, a store that cannot be written), and an outer
  // group fails too. A delete the store refuses (nothing there, a key with sub keys) is no
  // failure.
  bool Commit();

 private:
  plat::registry::Transaction m_transaction;
  bool m_done = false;
};
