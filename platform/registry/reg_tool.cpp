// The reg tool: reads and changes the settings store from a shell.
//   reg query KEY [/v NAME | /ve]
//   reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]
//   reg delete KEY [/v NAME | /ve] /f
// KEY is HKCU\path or HKCR\path (HKEY_CURRENT_USER\ and HKEY_CLASSES_ROOT\ as well).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lasterror.h"
#include "reg_tool.h"
#include "registry.h"

using namespace plat::registry;

namespace {

// Where the tool writes: standard output and error, unless a caller gives others.
FILE* gOut = stdout;
FILE* gErr = stderr;

const char kUsage[] =
    "Usage:\n"
    "  reg query KEY [/v NAME | /ve]\n"
    "  reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]\n"
    "  reg delete KEY [/v NAME | /ve] /f\n"
    "KEY begins with HKCU\\ or HKCR\\.\n";

// Every error path returns 1, which main passes on as the exit status.
int Fail(const std::string& message) {
  std::fprintf(gErr, "ERROR: %s\n", message.c_str());
  return 1;
}

int SyntaxError() {
  std::fprintf(gErr, "ERROR: Invalid syntax.\n%s", kUsage);
  return 1;
}

// A missing key or value gets a fixed message; other codes use the system's text with trailing
// CR/LF removed, or "Error N." when there is none.
int FailCode(std::uint32_t code) {
  if (code == ERROR_FILE_NOT_FOUND)
    return Fail("The system was unable to find the specified registry key or value.");
  std::string text = SystemErrorText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return Fail(text.empty() ? "Error " + std::to_string(code) + "." : text);
}

// ASCII-only case folding; true only when both strings end together, so "HKC" does not match
// "HKCU".
bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

struct KeyArg {
  Hive hive;
  std::string rootName;  // as printed
  std::string path;      // below the hive, without a trailing "\"
};

// "hkcu\Software\Foo\" gives hive CurrentUser and path "Software\Foo"; text without a backslash is
// all root with an empty path. Short and long roots both print in the long form.
std::optional<KeyArg> ParseKey(const std::string& text) {
  size_t bs = text.find('\\');
  std::string root = text.substr(0, bs);
  std::string path = bs == std::string::npos ? std::string() : text.substr(bs + 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (EqualNoCase(root, "HKCU") || EqualNoCase(root, "HKEY_CURRENT_USER"))
    return KeyArg{Hive::CurrentUser, "HKEY_CURRENT_USER", path};
  if (EqualNoCase(root, "HKCR") || EqualNoCase(root, "HKEY_CLASSES_ROOT"))
    return KeyArg{Hive::ClassesRoot, "HKEY_CLASSES_ROOT", path};
  return std::nullopt;
}

std::string FullName(const KeyArg& key) {
  return key.path.empty() ? key.rootName : key.rootName + "\\" + key.path;
}

struct Options {
  std::optional<std::string> name;  // "" for the default value
  std::optional<std::string> type;
  std::optional<std::string> data;
  bool force = false;
};

// Accepts '/' or '-' and compares the whole rest, so "/v" never matches "ve".
bool IsSwitch(const std::string& arg, const char* name) {
  return (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-')) && EqualNoCase(arg.substr(1), name);
}

bool ParseOptions(int argc, char** argv, int first, Options* o) {
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the following argument as the switch's value by advancing i; fails when the switch
    // repeats or nothing follows it.
    auto next = [&](std::optional<std::string>* slot) {
      if (slot->has_value() || i + 1 >= argc) return false;
      *slot = argv[++i];
      return true;
    };
    if (IsSwitch(arg, "v")) {
      if (!next(&o->name)) return false;
    } else if (IsSwitch(arg, "ve")) {
      // /ve after /v or a second /ve fails here, and /v after /ve fails in next because name is
      // already set.
      if (o->name) return false;
      o->name = std::string();
    } else if (IsSwitch(arg, "t")) {
      if (!next(&o->type)) return false;
    } else if (IsSwitch(arg, "d")) {
      if (!next(&o->data)) return false;
    } else if (IsSwitch(arg, "f")) {
      o->force = true;
    } else {
      // Any unrecognized argument, including a stray value, makes the whole command a syntax
      // error.
      return false;
    }
  }
  return true;
}

const char* TypeName(std::uint32_t type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "REG_UNKNOWN";
  }
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Missing bytes read as zero, e.g. bytes 01 02 with width 4 give 0x0201.
std::uint64_t LittleEndian(const std::string& bytes, size_t width) {
  std::uint64_t v = 0;
  for (size_t i = 0; i < width && i < bytes.size(); ++i)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return v;
}

std::string DataText(const Value& v) {
  char buf[32];
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // Stops at the first zero, so the stored terminator and anything after it are not shown.
      return v.data.substr(0, v.data.find('\0'));
    case REG_MULTI_SZ: {
      std::string out, d = v.data;
      while (!d.empty() && d.back() == '\0') d.pop_back();
      for (char ch : d) out += ch ? std::string(1, ch) : std::string("\\0");
      return out;
    }
    case REG_DWORD:
      std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(LittleEndian(v.data, 4)));
      return buf;
    case REG_DWORD_BIG_ENDIAN: {
      unsigned x = 0;
      for (size_t i = 0; i < 4 && i < v.data.size(); ++i)
        x = (x << 8) | static_cast<unsigned char>(v.data[i]);
      std::snprintf(buf, sizeof buf, "0x%x", x);
      return buf;
    }
    case REG_QWORD:
      std::snprintf(buf, sizeof buf, "0x%llx",
                    static_cast<unsigned long long>(LittleEndian(v.data, 8)));
      return buf;
    default:
      // Binary, REG_NONE and unknown types print as uppercase hex pairs.
      return Hex(v.data);
  }
}

void PrintValue(const Value& v) {
  std::fprintf(gOut, "    %s    %s    %s\n", v.name.empty() ? "(Default)" : v.name.c_str(),
              TypeName(v.type), DataText(v).c_str());
}

int Query(const KeyArg& key, const Options& o) {
  if (o.type || o.data || o.force) return SyntaxError();
  // Opening first makes a missing key fail before anything is printed.
  if (std::uint32_t rc = OpenKey(key.hive, key.path)) return FailCode(rc);
  if (o.name) {
    Value v;
    if (std::uint32_t rc = QueryValue(key.hive, key.path, *o.name, &v)) return FailCode(rc);
    std::fprintf(gOut, "%s\n", FullName(key).c_str());
    PrintValue(v);
    return 0;
  }
  std::vector<Value> values;
  std::vector<std::string> keys;
  // Both listings are fetched before the header prints, so a failure leaves no partial output.
  if (std::uint32_t rc = EnumValues(key.hive, key.path, &values)) return FailCode(rc);
  if (std::uint32_t rc = EnumKeys(key.hive, key.path, &keys)) return FailCode(rc);
  std::fprintf(gOut, "%s\n", FullName(key).c_str());
  for (const Value& v : values) PrintValue(v);
  if (!keys.empty()) std::fprintf(gOut, "\n");
  for (const std::string& k : keys) std::fprintf(gOut, "%s\\%s\n", FullName(key).c_str(), k.c_str());
  return 0;
}

bool ParseDword(const std::string& text, std::string* bytes) {
  // strtoull would accept a leading sign or whitespace, and would wrap "-1", so those are rejected
  // before parsing.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // "0x" alone is parsed as decimal, stops at 'x' and is rejected by the *end check.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  // errno catches overflow, *end catches trailing characters, and the bound keeps the value within
  // 32 bits.
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  bytes->clear();
  // Stored little-endian: 0x12345678 becomes bytes 78 56 34 12.
  for (int i = 0; i < 4; ++i) *bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  return true;
}

bool ParseBinary(const std::string& text, std::string* bytes) {
  // Odd length fails; empty text succeeds with zero bytes.
  if (text.size() % 2) return false;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *bytes += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

int Add(const KeyArg& key, const Options& o) {
  // Without /v or /ve, add only creates the key, so /t or /d there is a syntax error.
  if (!o.name) {
    if (o.type || o.data) return SyntaxError();
    if (std::uint32_t rc = CreateKey(key.hive, key.path)) return FailCode(rc);
    std::fprintf(gOut, "The operation completed successfully.\n");
    return 0;
  }
  std::string type = o.type.value_or("REG_SZ");
  std::string data = o.data.value_or("");
  std::string bytes;
  std::uint32_t code;
  if (EqualNoCase(type, "REG_SZ")) {
    code = REG_SZ;
    bytes = data + '\0';  // stored with its terminating zero, as the platform's tool does
  } else if (EqualNoCase(type, "REG_DWORD")) {
    code = REG_DWORD;
    if (!ParseDword(data, &bytes)) return Fail("Invalid value for REG_DWORD: " + data);
  } else if (EqualNoCase(type, "REG_BINARY")) {
    code = REG_BINARY;
    if (!ParseBinary(data, &bytes)) return Fail("Invalid value for REG_BINARY: " + data);
  } else {
    return Fail("Unsupported type " + type + " (REG_SZ, REG_DWORD or REG_BINARY).");
  }

  // A nonzero Begun() is the error code of a transaction that did not start; the existence check
  // and the write both run before Commit.
  Transaction t;
  if (t.Begun()) return FailCode(t.Begun());
  Value old;
  // Any QueryValue failure, not only a missing value, counts as absent and lets the write go
  // ahead.
  if (!o.force && QueryValue(key.hive, key.path, *o.name, &old) == ERROR_SUCCESS)
    return Fail("The value exists; add /f to overwrite it.");
  if (std::uint32_t rc = SetValue(key.hive, key.path, *o.name, code, bytes)) return FailCode(rc);
  if (std::uint32_t rc = t.Commit()) return FailCode(rc);
  std::fprintf(gOut, "The operation completed successfully.\n");
  return 0;
}

int Delete(const KeyArg& key, const Options& o) {
  if (o.type || o.data) return SyntaxError();
  if (!o.force) return Fail("Deleting asks no questions here; add /f to delete.");
  if (o.name) {
    if (std::uint32_t rc = DeleteValue(key.hive, key.path, *o.name)) return FailCode(rc);
  } else {
    // An empty path means the hive root itself.
    if (key.path.empty()) return Fail("A hive's root key cannot be deleted.");
    if (std::uint32_t rc = DeleteTree(key.hive, key.path)) return FailCode(rc);
  }
  std::fprintf(gOut, "The operation completed successfully.\n");
  return 0;
}

}  // namespace

int RegTool(int argc, char** argv, FILE* out, FILE* err) {
  gOut = out;
  gErr = err;
  // At least the operation and the key are needed.
  if (argc < 3) return SyntaxError();
  std::string op = argv[1];
  std::optional<KeyArg> key = ParseKey(argv[2]);
  if (!key) return Fail("Invalid key name: the key begins with HKCU\\ or HKCR\\.");
  Options o;
  // Key and options are parsed before the operation is matched, so a bad key is reported even for
  // an unknown operation.
  if (!ParseOptions(argc, argv, 3, &o)) return SyntaxError();
  if (EqualNoCase(op, "query")) return Query(*key, o);
  if (EqualNoCase(op, "add")) return Add(*key, o);
  if (EqualNoCase(op, "delete")) return Delete(*key, o);
  return SyntaxError();
}
