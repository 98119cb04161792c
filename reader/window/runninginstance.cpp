#include "runninginstance.h"

#include <cstdlib>
#include <string>

#include "regsettings.h"

namespace reader {
namespace {

constexpr const char* kRunningKey = "Parlanto\\Running";

}  // namespace

std::uint32_t ReadRunningHandle() {
  return static_cast<std::uint32_t>(std::atoi(RegReadValue(kRunningKey, "Handle").c_str()));
}

void WriteRunningHandle(std::uint32_t handle) {
  const std::string text = std::to_string(static_cast<std::int32_t>(handle));
  RegWriteValue(kRunningKey, "Handle", text.c_str(), REG_SZ);
}

void RemoveRunningHandle(std::uint32_t handle) {
  // Without a window of its own a program has nothing registered to remove.
  if (handle == 0 || ReadRunningHandle() != handle) return;
  RegDeleteEntry(kRunningKey, "Handle");
}

}  // namespace reader
