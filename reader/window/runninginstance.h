#pragma once
// How a second start finds the running reader: the main window's name among the user's windows
// and the handle the window keeps in "Parlanto\Running" "Handle".
#include <cstdint>

namespace reader {

// Works even when the settings store cannot be written.
inline constexpr const char* kMainWindowName = "Parlanto Class";

std::uint32_t ReadRunningHandle();
// Returns the number it replaced (0 when there was none).
std::uint32_t WriteRunningHandle(std::uint32_t handle);
// Takes the value away only while it still names this window (a later instance may have taken it
// over); when the window it replaced still lives (a reader that did not answer in time, so this one
// opened its own), that window's number goes back. Handle 0 (no window) changes nothing.
void RemoveRunningHandle(std::uint32_t handle, std::uint32_t replaced);

}  // namespace reader
