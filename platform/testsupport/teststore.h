#pragma once
// The test process's private settings store, seen as a user of reg would see it (header only:
// the test programs that include it link the registry layer).
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "registry.h"

namespace store {

inline const std::string kFamily = "Software\\Halvorn\\";

inline void Wipe() {
  std::function<void(const std::string&)> wipe = [&](const std::string& key) {
    std::vector<std::string> subs;
    if (plat::registry::EnumKeys(plat::registry::Hive::CurrentUser, key, &subs) != ERROR_SUCCESS) return;
    for (const auto& s : subs) wipe(key + "\\" + s);
    plat::registry::DeleteKey(plat::registry::Hive::CurrentUser, key);
  };
  wipe("Software\\Halvorn");
}

// A value as "REG_SZ:text" or "REG_DWORD:number"; nothing when absent.
inline std::optional<std::string> Get(const std::string& key, const std::string& name) {
  plat::registry::Value v;
  if (plat::registry::QueryValue(plat::registry::Hive::CurrentUser, kFamily + key, name, &v) != ERROR_SUCCESS)
    return std::nullopt;
  if (v.type == REG_DWORD && v.data.size() == 4) {
    std::int32_t n = 0;
    std::memcpy(&n, v.data.data(), 4);
    return "REG_DWORD:" + std::to_string(n);
  }
  return "REG_SZ:" + v.data;
}

inline void PutText(const std::string& key, const std::string& name, const std::string& text) {
  plat::registry::SetValue(plat::registry::Hive::CurrentUser, kFamily + key, name, REG_SZ, text);
}

inline void PutNumber(const std::string& key, const std::string& name, std::int32_t n) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &n, 4);
  plat::registry::SetValue(plat::registry::Hive::CurrentUser, kFamily + key, name, REG_DWORD, bytes);
}

}  // namespace store
