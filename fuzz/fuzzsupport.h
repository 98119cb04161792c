#pragma once
// What every harness shares: a private environment (settings store, runtime and temporary
// folders, all on a memory file system where there is one), the Qt application some need, and
// inputs made long.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

enum class App { None, Core, Gui };

// Call once from LLVMFuzzerInitialize.
void Init(int* argc, char*** argv, App app);

// A private folder for files the harness writes (made once, removed when the harness ends).
const std::string& Scratch();
// Writes the bytes to a file of that name in Scratch() and returns its path.
std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size);

// The input as a text; when its first byte is 0xF0 or more, the two bytes after it cut the rest
// into head, body and tail, and the body is repeated until the text is about `limit` bytes long.
// A scan that is quadratic in some pattern then takes seconds instead of microseconds, and the
// time budget of each input (scripts/fuzz.sh) reports it as a failure.
std::string Expand(const std::uint8_t* data, std::size_t size, std::size_t limit = 100000);

// Stops the run with a message when an invariant does not hold.
[[noreturn]] void Fail(const char* what, const std::string& detail = {});
inline void Check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Fail(what, detail);
}

}  // namespace fuzz
