#pragma once
// How a second start finds the running reader: the main window's name among the user's windows
// and the handle the window keeps in "Parlanto\Running" "Handle".
#include <cstdint>

namespace reader {

// Works even when the settings store cannot be written.
inline constexpr const char* kMainWindowName = "Parlanto Class";

std::uint32_t ReadRunningHandle();
void WriteRunningHandle(std::uint32_t handle);
// Deletes the value when it still names this window (a later instance may have taken it over);
// handle 0 (no window) deletes nothing.
void RemoveRunningHandle(std::uint32_t handle);

}  // namespace reader
