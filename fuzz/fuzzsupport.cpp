#include "fuzzsupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fuzz {
namespace {

std::string& ScratchPath() {
  static std::string path;
  return path;
}

void RemoveScratch() {
  std::error_code ignored;
  if (!ScratchPath().empty()) std::filesystem::remove_all(ScratchPath(), ignored);
}

// Below TMPDIR when it is set (scripts/fuzz.sh points it at a folder of its own, which it removes
// even when a harness dies), else on a memory file system where there is one.
std::string MakeScratch() {
  const char* tmp = std::getenv("TMPDIR");
  const char* base = tmp && *tmp ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/parlanto-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) Fail("no scratch folder", pattern);
  ScratchPath() = pattern;
  std::atexit(RemoveScratch);
  return pattern;
}

}  // namespace

const std::string& Scratch() {
  static const std::string folder = MakeScratch();
  return folder;
}

void Init(int* argc, char*** argv, App app) {
  const std::string& s = Scratch();
  ::mkdir((s + "/runtime").c_str(), 0700);
  ::mkdir((s + "/config").c_str(), 0700);
  ::mkdir((s + "/tmp").c_str(), 0700);
  setenv("HALVORN_REGISTRY", (s + "/registry.sqlite").c_str(), 1);
  setenv("HALVORN_RUNTIME_DIR", (s + "/runtime").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (s + "/runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (s + "/config").c_str(), 1);
  setenv("TMPDIR", (s + "/tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's hashes are seeded at random per process unless told otherwise: a run that should repeat
  // must lay out its tables the same way every time.
  setenv("QT_HASH_SEED", "0", 0);
  // The application lives for the whole run.
  if (app == App::Gui) new QApplication(*argc, *argv);
  if (app == App::Core) new QCoreApplication(*argc, *argv);
}

std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = Scratch() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

std::string Expand(const std::uint8_t* data, std::size_t size, std::size_t limit) {
  const char* text = reinterpret_cast<const char*>(data);
  if (size < 3 || data[0] < 0xF0) return std::string(text, size);
  const std::string rest(text + 3, size - 3);
  const std::size_t cut1 = data[1] % (rest.size() + 1);
  const std::size_t cut2 = cut1 + data[2] % (rest.size() - cut1 + 1);
  const std::string head = rest.substr(0, cut1), body = rest.substr(cut1, cut2 - cut1), tail = rest.substr(cut2);
  if (body.empty()) return rest;
  std::string out = head;
  const std::size_t room = limit > head.size() + tail.size() ? limit - head.size() - tail.size() : 0;
  out.reserve(head.size() + room + tail.size());
  for (std::size_t n = room / body.size(); n > 0; --n) out += body;
  return out + tail;
}

}  // namespace fuzz

// The sanitizers' settings of every harness, so that an input is replayed by hand as the scripts
// run it (the environment's settings still come first).
extern "C" const char* __asan_default_options() {
  return "abort_on_error=1:detect_leaks=1:allocator_may_return_null=1";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Caches the font library fills once, on the first text laid out, and keeps for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace fuzz {

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  RemoveScratch();
  std::abort();
}

}  // namespace fuzz
