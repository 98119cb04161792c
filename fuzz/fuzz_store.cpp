// The settings store file itself: whatever the file holds, opening it does not crash; a store that
// cannot be used is left as it is and reads as empty, one opened for reading refuses changes, and
// a value written to a writable store reads back.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "fuzzsupport.h"
#include "registry.h"

namespace {

using plat::registry::StoreMode;
using plat::registry::Value;

std::string storePath;
std::vector<std::uint8_t> baseline;  // a store the suite wrote, with a few keys and values

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RemoveStore() {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((storePath + suffix).c_str());
}

// The connection to the store belongs to the thread: a thread of its own opens the file afresh
// and closes it when it ends.
template <class Body>
void OnOwnThread(Body body) {
  std::thread(body).join();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  storePath = fuzz::Scratch() + "/store.sqlite";
  setenv("HALVORN_REGISTRY", storePath.c_str(), 1);
  RemoveStore();
  OnOwnThread([] {
    plat::registry::SetValue(HKEY_CURRENT_USER, "Software\\Parlanto\\General", "Rate", REG_SZ, "12");
    plat::registry::SetValue(HKEY_CURRENT_USER, "Software\\Parlanto\\General", "Count", REG_DWORD,
                             std::string("\x05\x00\x00\x00", 4));
    plat::registry::SetValue(HKEY_CLASSES_ROOT, ".tmf", "", REG_SZ, "Parlanto.Document");
  });
  baseline = ReadAll(storePath);
  if (baseline.empty()) fuzz::Fail("no baseline store");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // An odd first byte: the rest is the file. An even one: the rest changes bytes of a sound store,
  // three bytes a change (where, low and high byte, and the new value), so that damaged pages of
  // a real store are reached and not only damaged headers.
  std::vector<std::uint8_t> file;
  if (data[0] & 1) {
    file.assign(data + 1, data + size);
  } else {
    file = baseline;
    for (std::size_t i = 1; i + 3 <= size; i += 3)
      file[(data[i] | std::size_t(data[i + 1]) << 8) % file.size()] = data[i + 2];
  }
  RemoveStore();
  fuzz::WriteScratch("store.sqlite", file.data(), file.size());

  StoreMode mode = StoreMode::Writable;
  OnOwnThread([&] {
    const plat::registry::StoreState state = plat::registry::CheckStore();
    mode = state.mode;
    Value got;
    const std::uint32_t set =
        plat::registry::SetValue(HKEY_CURRENT_USER, "Fuzz\\Key", "Name", REG_SZ, "written");
    const std::uint32_t query = plat::registry::QueryValue(HKEY_CURRENT_USER, "Fuzz\\Key", "Name", &got);
    switch (state.mode) {
      case StoreMode::Writable:
        if (set == ERROR_SUCCESS)
          fuzz::Check(query == ERROR_SUCCESS && got.type == REG_SZ && got.data == "written",
                      "a written value did not read back");
        break;
      case StoreMode::ReadOnly:
        fuzz::Check(set != ERROR_SUCCESS, "a store opened for reading took a change");
        break;
      case StoreMode::Unusable:
        fuzz::Check(set != ERROR_SUCCESS && query != ERROR_SUCCESS, "an unusable store was used");
        break;
    }
    // Whatever else was in the file is read without crashing.
    std::vector<std::string> keys;
    std::vector<Value> values;
    plat::registry::EnumKeys(HKEY_CURRENT_USER, "Software\\Parlanto", &keys);
    plat::registry::EnumValues(HKEY_CURRENT_USER, "Software\\Parlanto\\General", &values);
  });
  if (mode == StoreMode::Unusable) fuzz::Check(ReadAll(storePath) == file, "an unusable store was changed");
  return 0;
}
