// The reg tool's arguments: any argument list is done or refused with a message, in-process.
#include <cstdio>
#include <vector>

#include "fuzzsupport.h"
#include "reg_tool.h"
#include "registry.h"

namespace {
std::FILE* sink = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  sink = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by zero bytes; keys are kept below one key of the harness's own.
  const std::string text = fuzz::Expand(data, size, 8000);
  std::vector<std::string> words{"reg"};
  for (std::size_t from = 0; from <= text.size() && words.size() < 16;) {
    const std::size_t zero = std::min(text.find('\0', from), text.size());
    words.push_back(text.substr(from, zero - from));
    from = zero + 1;
  }
  if (words.size() > 2 && (words[2].rfind("HKCR", 0) != 0)) words[2] = "HKCU\\Fuzz\\" + words[2];
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int status = RegTool(static_cast<int>(words.size()), argv.data(), sink, sink);
  fuzz::Check(status == 0 || status == 1, "exit status");
  plat::registry::DeleteTree(HKEY_CURRENT_USER, "Fuzz");
  std::vector<std::string> keys;
  plat::registry::EnumKeys(HKEY_CLASSES_ROOT, "", &keys);
  for (const std::string& key : keys) plat::registry::DeleteTree(HKEY_CLASSES_ROOT, key);
  return 0;
}
