/*
 * Keeps the running reader's window number as text under "Parlanto\Running" "Handle". A new window
 * writes its number and remembers the one it replaced. On closing it hands that one back while it
 * still lives.
 */
#include "runninginstance.h"

#include <cstdlib>
#include <string>

#include "ipc.h"
#include "regsettings.h"

namespace reader {
namespace {

constexpr const char* kRunningKey = "Parlanto\\Running";

}  // namespace

std::uint32_t ReadRunningHandle() {
  return static_cast<std::uint32_t>(std::atoi(RegReadValue(kRunningKey, "Handle").c_str()));
}

std::uint32_t WriteRunningHandle(std::uint32_t handle) {
  const std::uint32_t replaced = ReadRunningHandle();
  // The number is stored as signed text: 4000000000 is written as "-294967296", which atoi and the
  // cast back turn into 4000000000 again.
  const std::string text = std::to_string(static_cast<std::int32_t>(handle));
  RegWriteValue(kRunningKey, "Handle", text.c_str(), REG_SZ);
  return replaced;
}

void RemoveRunningHandle(std::uint32_t handle, std::uint32_t replaced) {
  // Without a window of its own a program has nothing registered to remove.
  if (handle == 0 || ReadRunningHandle() != handle) return;
  if (replaced != 0 && replaced != handle && plat::ipc::IsWindow(replaced)) {
    WriteRunningHandle(replaced);
    return;
  }
  RegDeleteEntry(kRunningKey, "Handle");
}

}  // namespace reader
