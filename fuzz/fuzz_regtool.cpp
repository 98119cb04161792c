// The reg tool's arguments: any argument list is done or refused with a message, in-process, and
// a value the tool says it added reads back, through the store and through the tool's own query.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "fuzzsupport.h"
#include "reg_tool.h"
#include "registry.h"

namespace {

// Opened on /dev/null at start; it always takes the tool's errors, and its output too when that is
// not captured.
std::FILE* sink = nullptr;

// Matches a switch in any case with a "/" or "-" prefix, so "-VE" matches "ve", but "/" alone
// never matches; callers prefix "/" to compare plain words the same way.
bool Is(const std::string& arg, const char* name) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
  std::string rest = arg.substr(1);
  for (char& c : rest) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return rest == name;
}

// Runs the tool; what it prints on its output is returned in `out` when asked for.
int Run(std::vector<std::string> words, std::string* out = nullptr) {
  // argv points into the by-value copy `words`, which lives until RegTool returns, and ends in a
  // null entry as the argv convention has it.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* buffer = nullptr;
  std::size_t length = 0;
  // fclose flushes the memory stream and fixes `buffer` and `length`, so the output is copied only
  // after it, and the buffer is freed afterwards.
  std::FILE* printed = out ? open_memstream(&buffer, &length) : sink;
  const int status = RegTool(static_cast<int>(words.size()), argv.data(), printed, sink);
  if (out) {
    std::fclose(printed);
    out->assign(buffer, length);
    std::free(buffer);
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  sink = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by zero bytes; keys are kept below one key of the harness's own.
  const std::string text = fuzz::Expand(data, size, 8000);
  std::vector<std::string> words{"reg"};
  // At most 16 words counting "reg"; a trailing zero byte yields a final empty word, so "add\0"
  // gives "add" and "".
  for (std::size_t from = 0; from <= text.size() && words.size() < 16;) {
    const std::size_t zero = std::min(text.find('\0', from), text.size());
    words.push_back(text.substr(from, zero - from));
    from = zero + 1;
  }
  // Any key not starting with HKCR goes below the harness key, so "Foo" becomes "HKCU\Fuzz\Foo".
  if (words.size() > 2 && (words[2].rfind("HKCR", 0) != 0)) words[2] = "HKCU\\Fuzz\\" + words[2];
  const int status = Run(words);
  fuzz::Check(status == 0 || status == 1, "exit status");

  // An added value, as the arguments name it.
  std::optional<std::string> name, type, value;
  // Options are scanned after the operation and key words; a later /v, /ve, /t or /d overrides an
  // earlier one.
  for (std::size_t i = 3; i < words.size(); ++i) {
    if (Is(words[i], "ve")) name = "";
    else if (Is(words[i], "v") && i + 1 < words.size()) name = words[++i];
    else if (Is(words[i], "t") && i + 1 < words.size()) type = words[++i];
    else if (Is(words[i], "d") && i + 1 < words.size()) value = words[++i];
  }
  if (status == 0 && words.size() > 2 && Is("/" + words[1], "add") && name) {
    std::string key = words[2];
    const HKEY hive = key.rfind("HKCR", 0) == 0 ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
    // Drops the hive and its backslash, then any trailing backslashes: "HKCU\Fuzz\A\\" becomes
    // "Fuzz\A".
    key = key.substr(std::min(key.find('\\'), key.size()));
    if (!key.empty()) key.erase(0, 1);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    plat::registry::Value got;
    fuzz::Check(plat::registry::QueryValue(hive, key, *name, &got) == ERROR_SUCCESS, "an added value is missing");
    std::string shown;  // as the tool's query prints the data
    if (!type || Is("/" + *type, "reg_sz")) {
      // Text is stored with its terminating zero, so /d abc reads back as "abc\0".
      fuzz::Check(got.type == REG_SZ && got.data == value.value_or("") + '\0', "an added text reads back otherwise");
      shown = value.value_or("");
    } else if (Is("/" + *type, "reg_dword")) {
      // Hex is used only with a 0x prefix and at least one digit after it; "0x1F" gives 31, stored
      // little-endian and rebuilt from the fourth byte down.
      const bool hex = value->size() > 2 && (*value)[0] == '0' && ((*value)[1] == 'x' || (*value)[1] == 'X');
      const unsigned long long number = std::strtoull(value->c_str(), nullptr, hex ? 16 : 10);
      std::uint32_t stored = 0;
      for (int i = 3; i >= 0 && got.data.size() == 4; --i)
        stored = stored << 8 | static_cast<unsigned char>(got.data[static_cast<std::size_t>(i)]);
      fuzz::Check(got.type == REG_DWORD && got.data.size() == 4 && stored == number,
                  "an added number reads back otherwise", *value);
      char hexText[16];
      // The query prints a number as lowercase hex, so 31 appears as "0x1f".
      std::snprintf(hexText, sizeof hexText, "0x%x", stored);
      shown = hexText;
    }
    // The query's printed line is checked only when the data shows on one line and is not empty.
    if (shown.find('\n') == std::string::npos && name->find('\n') == std::string::npos && !shown.empty()) {
      std::string printed;
      std::vector<std::string> query{"reg", "query", words[2]};
      if (name->empty()) query.push_back("/ve");
      else query.insert(query.end(), {"/v", *name});
      fuzz::Check(Run(query, &printed) == 0, "the tool cannot query what it added");
      const std::string tail = "    " + shown + "\n";
      fuzz::Check(printed.size() >= tail.size() && printed.compare(printed.size() - tail.size(), tail.size(), tail) == 0,
                  "the tool's query prints another value", printed);
    }
  }
  // Both hives are cleared so the next input starts empty; HKCR keys are listed from its root
  // because they are not kept below the harness key.
  plat::registry::DeleteTree(HKEY_CURRENT_USER, "Fuzz");
  std::vector<std::string> keys;
  plat::registry::EnumKeys(HKEY_CLASSES_ROOT, "", &keys);
  for (const std::string& key : keys) plat::registry::DeleteTree(HKEY_CLASSES_ROOT, key);
  return 0;
}
