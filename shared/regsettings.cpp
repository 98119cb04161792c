#include "regsettings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "lasterrortext.h"

using namespace plat::registry;

namespace {

// The groups this thread has open, and the first failure inside them.
thread_local int tGroupDepth = 0;
thread_local std::uint32_t tGroupError = ERROR_SUCCESS;

// A failed write or delete: its reason is the last error, and an open group fails with it.
int Failed(std::uint32_t rc) {
  SetLastError(rc);
  if (tGroupDepth > 0 && tGroupError == ERROR_SUCCESS) tGroupError = rc;
  return 0;
}

}  // namespace

RegWriteGroup::RegWriteGroup() {
  if (tGroupDepth++ == 0) tGroupError = ERROR_SUCCESS;
  if (const std::uint32_t begun = m_transaction.Begun(); begun != ERROR_SUCCESS && tGroupError == ERROR_SUCCESS)
    tGroupError = begun;
}

RegWriteGroup::~RegWriteGroup() {
  // Not committed, or failed: the transaction rolls back as it goes.
  --tGroupDepth;
}

bool RegWriteGroup::Commit() {
  if (m_done) return tGroupError == ERROR_SUCCESS;
  m_done = true;
  // A failed write leaves the group rolled back whole, in the store and for the caller.
  if (tGroupError == ERROR_SUCCESS) {
    const std::uint32_t rc = m_transaction.Commit();
    if (rc != ERROR_SUCCESS) tGroupError = rc;
  }
  if (tGroupError == ERROR_SUCCESS) return true;
  SetLastError(tGroupError);
  return false;
}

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
  // A group that has failed (or could not begin) is stored not at all: nothing more goes in.
  if (tGroupDepth > 0 && tGroupError != ERROR_SUCCESS) return Failed(tGroupError);
  const std::string key = RegKeyPath(subKey, hive);
  Transaction t;
  std::uint32_t rc = t.Begun();
  if (rc == ERROR_SUCCESS) rc = CreateKey(hive, key);
  if (rc != ERROR_SUCCESS) {
    // The store reports its reason as a result; the error text takes it from the last error.
    SetLastError(rc);
    FormatErrorText(nullptr, nullptr);
    return Failed(rc);
  }
  std::string bytes;
  switch (type) {
    case REG_NONE:
    case REG_BINARY:
      if (size && !data) return Failed(ERROR_INVALID_PARAMETER);
      if (size) bytes.assign(static_cast<const char*>(data), size);
      break;
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
      if (data) bytes = static_cast<const char*>(data);
      break;
    case REG_DWORD:
      if (!data) return Failed(ERROR_INVALID_PARAMETER);
      bytes.assign(static_cast<const char*>(data), 4);
      break;
    default:
      t.Commit();  // the key stays, as it would have without a transaction
      return Failed(ERROR_INVALID_PARAMETER);
  }
  if (const std::uint32_t set = SetValue(hive, key, valueName ? valueName : "", type, bytes)) return Failed(set);
  if (const std::uint32_t committed = t.Commit()) return Failed(committed);
  return 1;
}

int RegDeleteEntry(const char* subKey, const char* name, HKEY hive, int deleteKey) {
  if (tGroupDepth > 0 && tGroupError != ERROR_SUCCESS) return Failed(tGroupError);
  const std::string key = RegKeyPath(subKey, hive);
  // Nothing there to delete, or a key with sub keys of its own, is no failure of a group: a write
  // into a store that cannot take it fails the group all the same.
  auto result = [](std::uint32_t rc) {
    if (rc == ERROR_SUCCESS) return 1;
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_ACCESS_DENIED) return 0;
    return Failed(rc);
  };
  if (const std::uint32_t rc = OpenKey(hive, key)) return result(rc);
  const std::string n = name ? name : "";
  if (!deleteKey) return result(DeleteValue(hive, key, n));
  if (n.empty()) return 0;
  std::string path = key;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return result(DeleteKey(hive, path.empty() ? n : path + "\\" + n));
}
