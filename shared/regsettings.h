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
// REG_NONE and REG_BINARY. Other types are refused. 1 when written, else 0; only a key that
// cannot be created leaves a text in LastErrorText.
int RegWriteValue(const char* subKey, const char* valueName, const void* data, std::uint32_t type,
                  std::uint32_t size = 0, HKEY hive = HKEY_CURRENT_USER);

// deleteKey 0: deletes the value called name in the key; otherwise the sub key called name (which
// fails while it has sub keys of its own). 1 when deleted, else 0.
int RegDeleteEntry(const char* subKey, const char* name, HKEY hive = HKEY_CURRENT_USER,
                   int deleteKey = 0);
