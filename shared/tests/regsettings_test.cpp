/*
 * Tests the settings layer over plat::registry and checks its results against the lower registry
 * calls directly. RegKeyPath maps a subkey to its full key; RegWriteValue, RegReadValue and
 * RegDeleteEntry store values, read them back as text, and remove values or keys. The store's file
 * comes from the HALVORN_REGISTRY environment variable, so pointing it at a path that cannot be
 * created makes writes fail. RegWriteGroup batches writes so that they commit together or not at
 * all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "errortext.h"
#include "registry.h"
#include "regsettings.h"
#include "testenv.h"

using plat::registry::Value;

// Under HKEY_CURRENT_USER, "Software\\Halvorn\\" is put in front of a subkey unless its first
// eight characters are "software" in any case. That is why "SoftwareX\\Y" stays as given while
// "Soft" and "" get the prefix. HKEY_CLASSES_ROOT keys are used as they stand.
TEST(RegSettings, KeyRule) {
  struct Row {
    const char* sub;
    HKEY hive;
    const char* key;
  };
  const Row rows[] = {
      {"Parlanto\\Path", HKEY_CURRENT_USER, "Software\\Halvorn\\Parlanto\\Path"},
      {"software\\Microsoft\\Internet Explorer\\MenuExt\\X", HKEY_CURRENT_USER,
       "software\\Microsoft\\Internet Explorer\\MenuExt\\X"},
      {"SOFTWARE", HKEY_CURRENT_USER, "SOFTWARE"},
      {"SoftwareX\\Y", HKEY_CURRENT_USER, "SoftwareX\\Y"},  // only eight characters count
      {"Soft", HKEY_CURRENT_USER, "Software\\Halvorn\\Soft"},
      {"", HKEY_CURRENT_USER, "Software\\Halvorn\\"},
      {".txt", HKEY_CLASSES_ROOT, ".txt"},
      {"Parlanto", HKEY_CLASSES_ROOT, "Parlanto"},
  };
  for (const Row& r : rows) EXPECT_EQ(RegKeyPath(r.sub, r.hive), r.key) << r.sub;

  // What a program writes is where the reg tool and other programs look.
  const char path[] = "/home/me/a.txt";
  // A REG_SZ write with no length takes the text's own length. Under HKEY_CLASSES_ROOT, an empty
  // value name writes the key's default value, and no copy of the key appears under the prefix.
  ASSERT_EQ(RegWriteValue("Parlanto\\Path", "FirstRun Path", path, REG_SZ), 1);
  Value v;
  ASSERT_EQ(plat::registry::QueryValue(HKEY_CURRENT_USER, "Software\\Halvorn\\Parlanto\\Path",
                                       "FirstRun Path", &v),
            ERROR_SUCCESS);
  EXPECT_EQ(v.data, "/home/me/a.txt");  // without its terminating zero
  ASSERT_EQ(RegWriteValue(".txt\\shell\\speech", "", "Read aloud", REG_SZ, 0, HKEY_CLASSES_ROOT), 1);
  EXPECT_EQ(plat::registry::OpenKey(HKEY_CLASSES_ROOT, ".txt\\shell\\speech"), ERROR_SUCCESS);
  EXPECT_EQ(plat::registry::OpenKey(HKEY_CURRENT_USER, "Software\\Halvorn\\.txt"), ERROR_FILE_NOT_FOUND);
}

// Raw bytes are written with SetValue and then read through RegReadValue. The length output is
// always the stored byte count minus one: 4 bytes give 3, "abc" gives 2, and the 9 byte multi
// string gives 8. A DWORD reads as signed, so all ones gives "-1". Two DWORD bytes 01 01 pad to
// 257. A QWORD gives its low half (7), a multi string its first string, and binary gives empty
// text.
TEST(RegSettings, ValuesReadBackAsText) {
  const char* key = "Tests\\Forms";
  struct Row {
    const char* name;
    std::uint32_t type;
    std::string bytes;
    const char* text;
    std::int32_t length;
  };
  const Row rows[] = {
      {"dword max", REG_DWORD, std::string("\xff\xff\xff\xff", 4), "-1", 3},
      {"dword 5", REG_DWORD, std::string("\x05\0\0\0", 4), "5", 3},
      {"big endian", REG_DWORD_BIG_ENDIAN, std::string("\x05\0\0\0", 4), "5", 3},  // no swap
      {"qword", REG_QWORD, std::string("\x07\0\0\0\x01\0\0\0", 8), "7", 7},       // low half
      {"short dword", REG_DWORD, std::string("\x01\x01", 2), "257", 1},           // padded
      {"sz", REG_SZ, "abc", "abc", 2},
      {"sz with zero", REG_SZ, std::string("abc\0", 4), "abc", 3},
      {"single zero", REG_SZ, std::string(1, '\0'), "", 0},
      {"binary", REG_BINARY, std::string("\0AB", 3), "", 2},
      {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9), "one", 8},
      {"expand", REG_EXPAND_SZ, "$HOME/x", "$HOME/x", 6},
      {"link", REG_LINK, "xyz", "default", 2},  // no text form: the default, yet type and length
  };
  for (const Row& r : rows)
    ASSERT_EQ(plat::registry::SetValue(HKEY_CURRENT_USER, RegKeyPath(key, HKEY_CURRENT_USER),
                                       r.name, r.type, r.bytes),
              ERROR_SUCCESS);
  for (const Row& r : rows) {
    std::int32_t length = -100;
    std::uint32_t type = 99;
    EXPECT_EQ(RegReadValue(key, r.name, &length, &type, "default"), r.text) << r.name;
    EXPECT_EQ(length, r.length) << r.name;
    EXPECT_EQ(type, r.type) << r.name;
  }

  // Nothing readable: the default, and the outputs keep what they held.
  ASSERT_EQ(plat::registry::SetValue(HKEY_CURRENT_USER, RegKeyPath(key, HKEY_CURRENT_USER), "empty",
                                     REG_SZ, ""),
            ERROR_SUCCESS);
  for (const char* missing : {"empty", "absent"}) {
    std::int32_t length = -100;
    std::uint32_t type = 99;
    EXPECT_EQ(RegReadValue(key, missing, &length, &type, "39"), "39") << missing;
    EXPECT_EQ(length, -100);
    EXPECT_EQ(type, 99u);
  }
  EXPECT_EQ(RegReadValue("Tests\\No such key", "x", nullptr, nullptr, "1033"), "1033");
}

// The length argument is not what decides what is stored: a DWORD with length 99 still reads back
// as "-1", and REG_SZ with length 1000 stores only "abc" (read length 2). Binary keeps all three
// bytes, its zero included.
TEST(RegSettings, WritingByType) {
  const char* key = "Tests\\Write";
  std::uint32_t number = 0xFFFFFFFF;
  ASSERT_EQ(RegWriteValue(key, "Number", &number, REG_DWORD, 99), 1);
  EXPECT_EQ(RegReadValue(key, "Number"), "-1");
  const char blob[] = {'\x01', '\0', '\x02'};
  ASSERT_EQ(RegWriteValue(key, "Blob", blob, REG_BINARY, 3), 1);
  Value v;
  ASSERT_EQ(plat::registry::QueryValue(HKEY_CURRENT_USER, RegKeyPath(key, HKEY_CURRENT_USER), "Blob", &v),
            ERROR_SUCCESS);
  EXPECT_EQ(v.data, std::string(blob, 3));

  std::int32_t length = 0;
  ASSERT_EQ(RegWriteValue(key, "Text", "abc", REG_SZ, 1000), 1);
  EXPECT_EQ(RegReadValue(key, "Text", &length), "abc");
  EXPECT_EQ(length, 2);

  // Each refused type returns 0 and leaves no value behind.
  for (std::uint32_t refused : {0x5u, 0x6u, 0xBu, 0x8u}) {  // big-endian, link, qword, other
    EXPECT_EQ(RegWriteValue(key, "Refused", &number, refused, 4), 0) << refused;
    EXPECT_EQ(RegReadValue(key, "Refused", nullptr, nullptr, "none"), "none") << refused;
  }
}

// With no fourth argument, RegDeleteEntry removes a value, and a second delete returns 0. With a
// fourth argument of 1, it removes a key but refuses one that still has a sub key. "LEAF" removes
// "Leaf", so key names match regardless of case; once Leaf is gone, Sub can be deleted.
TEST(RegSettings, DeleteEntries) {
  const char* key = "Tests\\Delete";
  ASSERT_EQ(RegWriteValue(key, "v", "1", REG_SZ), 1);
  ASSERT_EQ(RegWriteValue("Tests\\Delete\\Sub\\Leaf", "v", "1", REG_SZ), 1);
  EXPECT_EQ(RegDeleteEntry(key, "v"), 1);
  EXPECT_EQ(RegDeleteEntry(key, "v"), 0);
  EXPECT_EQ(RegDeleteEntry(key, "Sub", HKEY_CURRENT_USER, 1), 0);  // has a sub key of its own
  EXPECT_EQ(RegDeleteEntry("Tests\\Delete\\Sub", "LEAF", HKEY_CURRENT_USER, 1), 1);
  EXPECT_EQ(RegDeleteEntry(key, "Sub", HKEY_CURRENT_USER, 7), 1);
  EXPECT_EQ(plat::registry::OpenKey(HKEY_CURRENT_USER, "Software\\Halvorn\\Tests\\Delete\\Sub"),
            ERROR_FILE_NOT_FOUND);

  // Deleting from a key that never existed returns 0, whichever form is used, and does not create
  // the key.
  EXPECT_EQ(RegDeleteEntry("Tests\\Never", "x"), 0);
  EXPECT_EQ(RegDeleteEntry("Tests\\Never", "x", HKEY_CURRENT_USER, 1), 0);
  EXPECT_EQ(plat::registry::OpenKey(HKEY_CURRENT_USER, "Software\\Halvorn\\Tests\\Never"),
            ERROR_FILE_NOT_FOUND);
}

// The environment variable is saved and restored around a store path under /proc that cannot be
// created. The write fails, the read falls back to its default, and an error text is left behind.
TEST(RegSettings, UnusableStoreLeavesAnErrorText) {
  SetLastErrorText("");
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  setenv("HALVORN_REGISTRY", "/proc/no/such/place/registry.sqlite", 1);
  EXPECT_EQ(RegWriteValue("Tests\\X", "v", "1", REG_SZ), 0);
  EXPECT_EQ(RegReadValue("Tests\\X", "v", nullptr, nullptr, "fallback"), "fallback");
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
  EXPECT_FALSE(LastErrorText().empty());
}

// A value that is not there is no error of the caller's: a later error text with nothing of its
// own to say does not name a missing file. A key that cannot be made still gives its reason.
TEST(RegSettings, MissingValuesLeaveNoReasonBehind) {
  // A missing value makes the read return its default and the delete return 0, with GetLastError
  // still at ERROR_SUCCESS. So the error text has nothing after "Context: ". A later failed write
  // then replaces it with a reason.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(RegReadValue("Tests\\Nowhere", "Nothing", nullptr, nullptr, "d"), "d");
  EXPECT_EQ(RegDeleteEntry("Tests\\Nowhere", "Nothing"), 0);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  FormatErrorText("Context", nullptr);
  EXPECT_EQ(LastErrorText(), "Context: ");

  const std::string saved = std::getenv("HALVORN_REGISTRY");
  setenv("HALVORN_REGISTRY", "/proc/no/such/place/registry.sqlite", 1);
  EXPECT_EQ(RegWriteValue("Tests\\X", "v", "1", REG_SZ), 0);
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
  EXPECT_NE(LastErrorText(), "Context: ");
  EXPECT_NE(LastErrorText(), "");
}

// A group is stored whole or not at all. A store that cannot take it (here a file size limit of
// nothing, as on a full disk) fails it with the system's reason, and so does a write refused in an
// inner group; a delete of what is not there does not.
TEST(RegSettings, AGroupIsStoredWholeOrNotAtAll) {
  // Each row first resets "a" to "old" and removes "b". The outer group rewrites "a", and the
  // inner group writes "b". A DWORD write with null data fails the inner commit and then the outer
  // one; a size limit of 0 during the outer commit fails it with ERROR_FILE_TOO_LARGE. Afterwards,
  // either both values are new or "a" is old and "b" absent.
  const char* key = "Tests\\Group";
  enum class Fault { None, NoRoom, RefusedInside };
  const struct Row {
    const char* what;
    Fault fault;
    std::uint32_t error;
  } rows[] = {{"room for it", Fault::None, ERROR_SUCCESS},
              {"no room", Fault::NoRoom, ERROR_FILE_TOO_LARGE},
              {"a write refused in an inner group", Fault::RefusedInside, ERROR_INVALID_PARAMETER}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(RegWriteValue(key, "a", "old", REG_SZ), 1);
    RegDeleteEntry(key, "b");
    {
      RegWriteGroup group;
      RegWriteValue(key, "a", "new", REG_SZ);
      EXPECT_EQ(RegDeleteEntry(key, "missing"), 0);
      {
        RegWriteGroup inner;
        RegWriteValue(key, "b", "new", REG_SZ);
        if (r.fault == Fault::RefusedInside) RegWriteValue(key, "c", nullptr, REG_DWORD);
        EXPECT_EQ(inner.Commit(), r.fault != Fault::RefusedInside);
      }
      // The last error is cleared just before the commit, so the error checked afterwards is the
      // commit's own. The size limit is lifted before the values are read back.
      SetLastError(ERROR_SUCCESS);
      std::optional<testenv::FileSizeLimit> full;
      if (r.fault == Fault::NoRoom) full.emplace(0);
      EXPECT_EQ(group.Commit(), r.fault == Fault::None);
      full.reset();
      EXPECT_EQ(GetLastError(), r.error);
    }
    EXPECT_EQ(RegReadValue(key, "a"), r.fault == Fault::None ? "new" : "old");
    EXPECT_EQ(RegReadValue(key, "b", nullptr, nullptr, "none"), r.fault == Fault::None ? "new" : "none");
  }
}
