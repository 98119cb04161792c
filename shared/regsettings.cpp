#include "regsettings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "lasterrortext.h"

using namespace plat::registry;

std::string RegKeyPath(const char* subKey, HKEY hive) {
  std::string sub = subKey ? subKey : "";
  if (hive == HKEY_CLASSES_ROOT) return sub;
  // Only the first eight characters count, so "SoftwareX\Y" is taken as given too.
  if (sub.size() >= 8 && strncasecmp(sub.c_str(), "Software", 8) == 0) return sub;
  return "Software\\Halvorn\\" + sub;
}

std::string RegReadValue(const char* subKey, const char* valueName, std::int32_t* length,
                         std::uint32_t* type, const char* defaultText, HKEY hive) {
  std::string result = defaultText ? defaultText : "";
  const std::string key = RegKeyPath(subKey, hive);
  Value v;
  if (QueryValue(hive, key, valueName ? valueName : "", &v) != ERROR_SUCCESS || v.data.empty())
    return result;
  switch (v.type) {
    case REG_NONE:
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_MULTI_SZ:
      result = v.data.substr(0, v.data.find('\0'));
      break;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
    case REG_QWORD: {
      // A short value is padded with zeros rather than read past its end.
      std::uint32_t n = 0;
      for (size_t i = 0; i < 4 && i < v.data.size(); ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(v.data[i])) << (8 * i);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%d", static_cast<std::int32_t>(n));
      result = buf;
      break;
    }
    default:
      break;
  }
  if (type) *type = v.type;
  if (length) *length = static_cast<std::int32_t>(v.data.size()) - 1;
  return result;
}

int RegWriteValue(const char* subKey, const char* valueName, const void* data, std::uint32_t type,
                  std::uint32_t size, HKEY hive) {
  const std::string key = RegKeyPath(subKey, hive);
  Transaction t;
  std::uint32_t rc = t.Begun();
  if (rc == ERROR_SUCCESS) rc = CreateKey(hive, key);
  if (rc != ERROR_SUCCESS) {
    // The store reports its reason as a result; the error text takes it from the last error.
    SetLastError(rc);
    FormatErrorText(nullptr, nullptr);
    return 0;
  }
  std::string bytes;
  switch (type) {
    case REG_NONE:
    case REG_BINARY:
      if (size && !data) return 0;
      if (size) bytes.assign(static_cast<const char*>(data), size);
      break;
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
      if (data) bytes = static_cast<const char*>(data);
      break;
    case REG_DWORD:
      if (!data) return 0;
      bytes.assign(static_cast<const char*>(data), 4);
      break;
    default:
      t.Commit();  // the key stays, as it would have without a transaction
      return 0;
  }
  if (SetValue(hive, key, valueName ? valueName : "", type, bytes) != ERROR_SUCCESS) return 0;
  return t.Commit() == ERROR_SUCCESS ? 1 : 0;
}

int RegDeleteEntry(const char* subKey, const char* name, HKEY hive, int deleteKey) {
  const std::string key = RegKeyPath(subKey, hive);
  if (OpenKey(hive, key) != ERROR_SUCCESS) return 0;
  const std::string n = name ? name : "";
  if (!deleteKey) return DeleteValue(hive, key, n) == ERROR_SUCCESS ? 1 : 0;
  if (n.empty()) return 0;
  std::string path = key;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return DeleteKey(hive, path.empty() ? n : path + "\\" + n) == ERROR_SUCCESS ? 1 : 0;
}
