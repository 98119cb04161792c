#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "registry.h"
#include "testenv.h"

extern char** environ;

using namespace plat::registry;

namespace {

// Each test works below a key of its own, so tests share the process's store without meeting.
std::string Base() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("Software\\Tests\\") + info->name();
}

std::string Sz(const std::string& s) { return s + '\0'; }

std::string Dword(std::uint32_t v) {
  std::string b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
  return b;
}

}  // namespace

TEST(Registry, NamesAreCaseInsensitiveButKeptAsWritten) {
  const std::string k = Base() + "\\Parlanto\\Voice Settings";
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "Default Language", REG_SZ, Sz("1031")), ERROR_SUCCESS);

  Value v;
  ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, Base() + "\\PARLANTO\\voice settings\\", "default LANGUAGE", &v),
            ERROR_SUCCESS);
  EXPECT_EQ(v.name, "Default Language");
  EXPECT_EQ(v.type, REG_SZ);
  EXPECT_EQ(v.data, Sz("1031"));

  // Rewriting under another spelling changes the data, not the stored name.
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "DEFAULT LANGUAGE", REG_DWORD, Dword(7)), ERROR_SUCCESS);
  std::vector<Value> values;
  ASSERT_EQ(EnumValues(HKEY_CURRENT_USER, k, &values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Default Language");
  EXPECT_EQ(values[0].type, REG_DWORD);
  EXPECT_EQ(values[0].data, Dword(7));

  std::vector<std::string> keys;
  ASSERT_EQ(EnumKeys(HKEY_CURRENT_USER, Base(), &keys), ERROR_SUCCESS);
  EXPECT_EQ(keys, std::vector<std::string>{"Parlanto"});

  // Non-ASCII names fold too.
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, Base() + "\\Äpfel", "Größe", REG_SZ, Sz("x")), ERROR_SUCCESS);
  ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, Base() + "\\äPFEL", "GRÖSSE", &v), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, Base() + "\\äPFEL", "gRÖße", &v), ERROR_SUCCESS);
  EXPECT_EQ(v.name, "Größe");
}

TEST(Registry, NamesAreComparedAsGivenButForCase) {
  // A leading U+FEFF is a character of the name like any other, never a byte-order mark.
  const std::string k = Base();
  const std::string bom = "\xEF\xBB\xBF";
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "Name", REG_SZ, Sz("plain")), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, bom + "Name", REG_SZ, Sz("marked")), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "", REG_SZ, Sz("default")), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, bom, REG_SZ, Sz("only the mark")), ERROR_SUCCESS);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\" + bom + "Sub"), ERROR_SUCCESS);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\Sub"), ERROR_SUCCESS);

  const struct {
    std::string name;
    std::string data;
  } rows[] = {
      {"NAME", "plain"}, {bom + "name", "marked"}, {"", "default"}, {bom, "only the mark"}};
  for (const auto& r : rows) {
    Value v;
    ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, k, r.name, &v), ERROR_SUCCESS) << r.name;
    EXPECT_EQ(v.data, Sz(r.data)) << r.name;
  }
  std::vector<std::string> keys;
  ASSERT_EQ(EnumKeys(HKEY_CURRENT_USER, k, &keys), ERROR_SUCCESS);
  EXPECT_EQ(keys.size(), 2u);
}

TEST(Registry, DefaultValueAndTypedBytesRoundTrip) {
  const std::string k = Base();
  struct Row {
    const char* name;
    std::uint32_t type;
    std::string data;
  };
  const Row rows[] = {
      {"", REG_SZ, Sz("the default value")},
      {"empty", REG_SZ, ""},
      {"zero", REG_SZ, std::string(1, '\0')},
      {"binary", REG_BINARY, std::string("\0\x01\xff\x00", 4)},
      {"dword", REG_DWORD, Dword(0xFFFFFFFF)},
      {"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {"none", REG_NONE, "raw"},
  };
  for (const Row& r : rows)
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, r.name, r.type, r.data), ERROR_SUCCESS) << r.name;
  for (const Row& r : rows) {
    Value v;
    ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, k, r.name, &v), ERROR_SUCCESS) << r.name;
    EXPECT_EQ(v.type, r.type) << r.name;
    EXPECT_EQ(v.data, r.data) << r.name;
  }
  std::vector<Value> values;
  ASSERT_EQ(EnumValues(HKEY_CURRENT_USER, k, &values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), std::size(rows));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].name, rows[i].name);

  ASSERT_EQ(DeleteValue(HKEY_CURRENT_USER, k, ""), ERROR_SUCCESS);
  Value v;
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k, "", &v), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, k, ""), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, KeysParentsHivesAndDeletion) {
  const std::string k = Base();
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\A\\B\\C\\"), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\A"), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\a\\b"), ERROR_SUCCESS);
  // A failure is the result only; the caller's last error stays.
  SetLastError(ERROR_BUSY);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\A\\X"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k + "\\A\\X", "v", nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  // The hives are separate trees.
  EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, k + "\\A"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, ".txt\\shell\\speech"), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, ".txt"), ERROR_FILE_NOT_FOUND);

  // Malformed paths are refused rather than guessed at.
  for (const char* bad : {"\\Lead", "Two\\\\Bars"})
    EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\" + bad), ERROR_INVALID_PARAMETER) << bad;

  // A key with sub keys stays; a leaf goes together with its values.
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k + "\\A\\B\\C", "v", REG_SZ, Sz("x")), ERROR_SUCCESS);
  EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, k + "\\A\\B"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\A\\B\\C"), ERROR_SUCCESS);
  EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, k + "\\A\\B\\C\\"), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\A\\B\\C"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\A\\B\\C"), ERROR_SUCCESS);
  Value v;
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k + "\\A\\B\\C", "v", &v), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, k + "\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

  // Reading a missing key creates nothing.
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k + "\\Ghost\\Deeper", "x", &v), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, k + "\\Ghost", "x"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\Ghost"), ERROR_FILE_NOT_FOUND);

  std::vector<std::string> keys;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\A\\alpha"), ERROR_SUCCESS);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\A\\Zulu"), ERROR_SUCCESS);
  ASSERT_EQ(EnumKeys(HKEY_CURRENT_USER, k + "\\A", &keys), ERROR_SUCCESS);
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "B", "Zulu"}));
  EXPECT_EQ(EnumKeys(HKEY_CURRENT_USER, k + "\\Nope", &keys), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, DeleteTreeTakesEverythingBelowAndNothingBeside) {
  const std::string k = Base();
  // A deep chain (the reg tool deletes such trees) with values on the way, and a sibling.
  std::string deep = k + "\\Tree";
  for (int i = 0; i < 3000; ++i) deep += "\\L";
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, deep, "leaf", REG_SZ, Sz("x")), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k + "\\Tree\\L\\Side", "v", REG_SZ, Sz("y")), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k + "\\Tree", "top", REG_SZ, Sz("z")), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k + "\\TreeNext", "keep", REG_SZ, Sz("k")), ERROR_SUCCESS);

  EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, k + "\\tree"), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, k + "\\Tree"), ERROR_FILE_NOT_FOUND);
  Value v;
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k + "\\TreeNext", "keep", &v), ERROR_SUCCESS);
  // Nothing of the old tree comes back under a new key of the same name.
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, k + "\\Tree\\L"), ERROR_SUCCESS);
  std::vector<std::string> keys;
  ASSERT_EQ(EnumKeys(HKEY_CURRENT_USER, k + "\\Tree\\L", &keys), ERROR_SUCCESS);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k + "\\Tree", "top", &v), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, k + "\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

namespace {

// The tables as every version of the store has written them.
const char kStoredSchema[] =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    "  fold TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT INTO keys VALUES(1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    "  (2, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'), (3, 1, 'Software', 'software'),"
    "  (4, 3, 'Old', 'old');"
    "INSERT INTO vals VALUES(4, 'Kept', 'kept', 1, CAST('kept' || char(0) AS BLOB));";

// A store in WAL mode as a program leaves it when it ends: with `checkpoint` false, its last
// changes still only in the -wal file, as after a kill.
std::string MakeOldStore(const std::string& path, bool checkpoint, int extraValues = 0,
                         const std::string& schema = kStoredSchema) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;" + schema;
  for (int i = 0; i < extraValues; ++i)
    sql += "INSERT INTO vals VALUES(4, 'v" + std::to_string(i) + "', 'v" + std::to_string(i) +
           "', 3, randomblob(200));";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  if (!checkpoint) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db);
  ::chmod(path.c_str(), 0600);
  return path;
}

// What the store's folder holds, sorted.
std::vector<std::string> NamesBeside(const std::string& store) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(store).parent_path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Registry, ADamagedStoreReadsAsEmptyAndIsLeftAlone) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  // A damaged header, and a store whose header and key table are sound but one of whose value
  // pages is not (found only by reading every page).
  const std::string header = testenv::WriteFile(testenv::MakeTempDir("bad") + "/registry.sqlite",
                                                std::string(4096, 'x'));
  const std::string pages = MakeOldStore(testenv::MakeTempDir("pages") + "/registry.sqlite", true, 200);
  std::string bytes = testenv::ReadFile(pages);
  ASSERT_GE(bytes.size(), 8 * 4096u);
  bytes.replace(bytes.size() - 4096 + 8, 64, std::string(64, '\xff'));
  testenv::WriteFile(pages, bytes);
  for (const std::string& damaged : {header, pages}) {
    SCOPED_TRACE(damaged);
    const std::string before = testenv::ReadFile(damaged);
    const std::vector<std::string> listed = NamesBeside(damaged);
    setenv("HALVORN_REGISTRY", damaged.c_str(), 1);
    const StoreState state = CheckStore();
    EXPECT_EQ(state.mode, StoreMode::Unusable);
    EXPECT_EQ(state.error, ERROR_BADDB);
    EXPECT_EQ(state.path, damaged);
    Value v;
    EXPECT_NE(QueryValue(HKEY_CURRENT_USER, "Software\\Old", "Kept", &v), ERROR_SUCCESS);
    EXPECT_NE(SetValue(HKEY_CURRENT_USER, "Software", "x", REG_SZ, Sz("y")), ERROR_SUCCESS);
    // Another thread, too, finds it damaged, and nobody writes into it.
    std::thread([] { EXPECT_EQ(CheckStore().mode, StoreMode::Unusable); }).join();
    EXPECT_TRUE(testenv::ReadFile(damaged) == before);
    // Nor does anything appear beside it (a journal of the refused store).
    EXPECT_EQ(NamesBeside(damaged), listed);
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
  EXPECT_EQ(CheckStore().mode, StoreMode::Writable);
}

namespace {

// The first row a check pragma gives, read outside the registry.
std::string Checked(const std::string& store, const char* pragma) {
  sqlite3* db = nullptr;
  std::string result = "(not opened)";
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return result;
}

int RootPage(const std::string& store, const std::string& name) {
  return std::stoi(Checked(store, ("SELECT rootpage FROM sqlite_schema WHERE name = '" + name + "'").c_str()));
}

// A store with a value's entry in the (key, fold) index changed, its pages still well formed.
std::string MakeStoreWithDamagedIndex(const std::string& path) {
  MakeOldStore(path, true, 20);
  std::string bytes = testenv::ReadFile(path);
  const std::size_t page = 4096 * static_cast<std::size_t>(RootPage(path, "sqlite_autoindex_vals_1") - 1);
  const std::size_t at = bytes.find("kept", page);
  EXPECT_LT(at, page + 4096);
  if (at < page + 4096) bytes[at + 3] = 'z';
  return testenv::WriteFile(path, bytes);
}

// The store harness's baseline with one of its inputs applied (an even first byte: three bytes a
// change, where low and high and the new byte).
std::string MakeHarnessFinding(const std::string& path, const std::string& input) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  const std::string baseline = path + ".baseline";
  setenv("HALVORN_REGISTRY", baseline.c_str(), 1);
  std::thread([] {
    SetValue(HKEY_CURRENT_USER, "Software\\Parlanto\\General", "Rate", REG_SZ, "12");
    SetValue(HKEY_CURRENT_USER, "Software\\Parlanto\\General", "Count", REG_DWORD, Dword(5));
    SetValue(HKEY_CLASSES_ROOT, ".tmf", "", REG_SZ, "Parlanto.Document");
  }).join();
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
  std::string bytes = testenv::ReadFile(baseline);
  for (std::size_t i = 1; i + 3 <= input.size(); i += 3)
    bytes[(static_cast<unsigned char>(input[i]) | std::size_t(static_cast<unsigned char>(input[i + 1])) << 8) %
          bytes.size()] = input[i + 2];
  return testenv::WriteFile(path, bytes);
}

// How often the file was opened (by anyone) while body ran.
template <class Body>
int OpensOf(const std::string& path, Body body) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(inotify_add_watch(fd, path.c_str(), IN_OPEN), 0);
  body();
  int opens = 0;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
      ++opens;
  ::close(fd);
  return opens;
}

}  // namespace

// A damaged store is found so once for the whole process and file, not again by every call of
// every thread; damage only the full check finds (an index that lost a row; the type of the key
// table's id changed, so keys are no longer found by it) counts like any other. Nothing is read
// from it or written to it.
TEST(Registry, ADamagedStoreIsFoundOnceAndNothingIsWritten) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  std::string pages = MakeOldStore(testenv::MakeTempDir("pages") + "/registry.sqlite", true, 200);
  std::string bytes = testenv::ReadFile(pages);
  bytes.replace(bytes.size() - 4096 + 8, 64, std::string(64, '\xff'));
  testenv::WriteFile(pages, bytes);
  struct Case {
    std::string store;
    bool quickCheckFinds;
  };
  const Case cases[] = {
      {pages, true},
      {MakeStoreWithDamagedIndex(testenv::MakeTempDir("index") + "/registry.sqlite"), false},
      // What the store harness found: `reg add` reported success for a value that could not be
      // read back.
      {MakeHarnessFinding(testenv::MakeTempDir("finding") + "/registry.sqlite",
                          std::string("\x20\x01\x6e\x6f\x6e\xff\xff\xff\x6f\x74\x20\x61\x20\x74\xef\x72"
                                      "\x65\xff\xff\xff\xff\xff\xff",
                                      23)),
       false},
  };
  for (const Case& c : cases) {
    const std::string& damaged = c.store;
    SCOPED_TRACE(damaged);
    EXPECT_EQ(Checked(damaged, "PRAGMA quick_check") == "ok", !c.quickCheckFinds);
    EXPECT_NE(Checked(damaged, "PRAGMA integrity_check"), "ok");
    const std::string before = testenv::ReadFile(damaged);
    setenv("HALVORN_REGISTRY", damaged.c_str(), 1);
    const int opens = OpensOf(damaged, [] {
      EXPECT_EQ(CheckStore().mode, StoreMode::Unusable);
      EXPECT_EQ(CheckStore().error, ERROR_BADDB);
      for (int i = 0; i < 20; ++i) {
        Value v;
        EXPECT_NE(QueryValue(HKEY_CURRENT_USER, "Software\\Old", "Kept", &v), ERROR_SUCCESS);
        EXPECT_NE(SetValue(HKEY_CURRENT_USER, "Fuzz\\Key", "Name", REG_SZ, Sz("written")), ERROR_SUCCESS);
      }
      std::thread([] {
        EXPECT_EQ(CheckStore().mode, StoreMode::Unusable);
        EXPECT_NE(CreateKey(HKEY_CURRENT_USER, "Software\\Main Frame"), ERROR_SUCCESS);
      }).join();
    });
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(testenv::ReadFile(damaged) == before);
    // A sound store put in its place is another file: it is used.
    const std::string sound = MakeOldStore(damaged + ".new", true);
    ASSERT_EQ(::rename(sound.c_str(), damaged.c_str()), 0);
    EXPECT_EQ(CheckStore().mode, StoreMode::Writable);
    Value v;
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Old", "Kept", &v), ERROR_SUCCESS);
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

// A store sound to every check but whose key ids are no longer row ids: a new key cannot be found
// again. A write that does not read back fails as a damaged store, with everything its call or
// its caller's transaction wrote rolled back, and the store is not used again.
TEST(Registry, AWriteThatDoesNotReadBackFailsAndIsUndone) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  std::string schema = kStoredSchema;
  schema.replace(schema.find("id INTEGER PRIMARY KEY"), 22, "id INTEGR PRIMARY KEY");
  const std::function<std::uint32_t()> writes[] = {
      [] { return SetValue(HKEY_CURRENT_USER, "Software\\Fresh\\Deeper", "x", REG_SZ, Sz("y")); },
      [] { return CreateKey(HKEY_CURRENT_USER, "Software\\Fresh\\Deeper"); },
      [] {
        Transaction t;
        EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Old", "Sound", REG_SZ, Sz("1")), ERROR_SUCCESS);
        EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Fresh\\Deeper", "x", REG_SZ, Sz("y")), ERROR_BADDB);
        return t.Commit();
      },
  };
  for (const auto& write : writes) {
    const std::string store =
        MakeOldStore(testenv::MakeTempDir("foreign") + "/registry.sqlite", true, 0, schema);
    ASSERT_EQ(Checked(store, "PRAGMA integrity_check"), "ok");
    const std::string before = testenv::ReadFile(store);
    setenv("HALVORN_REGISTRY", store.c_str(), 1);
    ASSERT_EQ(CheckStore().mode, StoreMode::Writable);
    EXPECT_EQ(write(), ERROR_BADDB);
    EXPECT_EQ(CheckStore().mode, StoreMode::Unusable);
    EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Old", "Later", REG_SZ, Sz("1")), ERROR_BADDB);
    EXPECT_TRUE(testenv::ReadFile(store) == before);
    EXPECT_EQ(Checked(store, "SELECT count(*) FROM keys"), "4");
    EXPECT_EQ(Checked(store, "SELECT count(*) FROM vals"), "1");
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

TEST(Registry, AStoreOfEarlierVersionsKeepsItsValues) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  for (bool checkpointed : {true, false}) {
    SCOPED_TRACE(checkpointed ? "closed" : "killed");
    const std::string store = MakeOldStore(testenv::MakeTempDir("old") + "/registry.sqlite", checkpointed);
    setenv("HALVORN_REGISTRY", store.c_str(), 1);
    EXPECT_EQ(CheckStore().mode, StoreMode::Writable);
    Value v;
    ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Old", "Kept", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.data, Sz("kept"));
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Old", "New", REG_SZ, Sz("new")), ERROR_SUCCESS);
    // Read back by another connection.
    std::thread([] {
      Value w;
      EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Old", "New", &w), ERROR_SUCCESS);
      EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Old", "Kept", &w), ERROR_SUCCESS);
    }).join();
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

TEST(Registry, TransactionsCommitOrRollBackAsAWhole) {
  const std::string k = Base();
  Value v;
  {
    Transaction t;
    ASSERT_EQ(t.Begun(), ERROR_SUCCESS);
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "a", REG_SZ, Sz("1")), ERROR_SUCCESS);
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "b", REG_SZ, Sz("2")), ERROR_SUCCESS);
    // A failing call inside undoes only itself.
    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, k + "\\Missing"), ERROR_FILE_NOT_FOUND);
    {
      Transaction inner;
      ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "c", REG_SZ, Sz("3")), ERROR_SUCCESS);
    }  // not committed: "c" goes again
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k, "c", &v), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(t.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k, "a", &v), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k, "b", &v), ERROR_SUCCESS);
  {
    Transaction t;
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "a", REG_SZ, Sz("changed")), ERROR_SUCCESS);
    ASSERT_EQ(DeleteValue(HKEY_CURRENT_USER, k, "b"), ERROR_SUCCESS);
  }  // dropped without Commit
  ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, k, "a", &v), ERROR_SUCCESS);
  EXPECT_EQ(v.data, Sz("1"));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, k, "b", &v), ERROR_SUCCESS);
}

// A store with no room to grow (here a file size limit of nothing, as on a full disk) gives the
// system's reason, not a bare I/O error, and keeps what it had: for a change, and for a store
// opened when even its shared-memory file cannot be made.
TEST(Registry, AStoreWithNoRoomSaysWhyAndKeepsWhatItHad) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  const std::string store = testenv::MakeTempDir("full") + "/registry.sqlite";
  setenv("HALVORN_REGISTRY", store.c_str(), 1);
  const std::string k = "Software\\Full";
  // Each thread has a connection of its own, closed (and the store's side files with it) when
  // the thread ends.
  std::thread([&] { ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "Kept", REG_SZ, Sz("old")), ERROR_SUCCESS); }).join();
  for (const bool openedBefore : {true, false}) {
    SCOPED_TRACE(openedBefore ? "a change" : "opened without room");
    std::thread([&] {
      Value v;
      if (openedBefore) {
        ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, k, "Kept", &v), ERROR_SUCCESS);
      }
      std::uint32_t rc;
      {
        testenv::FileSizeLimit full(0);
        rc = SetValue(HKEY_CURRENT_USER, k, "Kept", REG_SZ, Sz(std::string(100000, 'x')));
      }
      EXPECT_EQ(rc, static_cast<std::uint32_t>(ERROR_FILE_TOO_LARGE));
      ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, k, "Kept", &v), ERROR_SUCCESS);
      EXPECT_EQ(v.data, Sz("old"));
    }).join();
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

TEST(Registry, DefaultStoreIsPrivate) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  const std::string config = testenv::MakeTempDir("config");
  unsetenv("HALVORN_REGISTRY");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(StorePath(), config + "/halvorn/registry.sqlite");
  EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Halvorn\\X", "y", REG_SZ, Sz("z")), ERROR_SUCCESS);
  struct stat folder {}, file {};
  ASSERT_EQ(::stat((config + "/halvorn").c_str(), &folder), 0);
  ASSERT_EQ(::stat((config + "/halvorn/registry.sqlite").c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
  // Back on the test's own store, which never saw that value.
  Value v;
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Halvorn\\X", "y", &v), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, OnlyAPrivateFileOfThisUserIsAStore) {
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  const std::string dir = testenv::MakeTempDir("link");
  testenv::WriteFile(dir + "/target", "");
  ASSERT_EQ(::symlink((dir + "/target").c_str(), (dir + "/store.sqlite").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/fifo.sqlite").c_str(), 0600), 0);
  // Neither a link nor a fifo is opened as the store (nor waited on).
  for (const char* name : {"/store.sqlite", "/fifo.sqlite"}) {
    setenv("HALVORN_REGISTRY", (dir + name).c_str(), 1);
    EXPECT_NE(CreateKey(HKEY_CURRENT_USER, "A"), ERROR_SUCCESS) << name;
    EXPECT_EQ(CheckStore().mode, StoreMode::Unusable) << name;
  }
  EXPECT_EQ(testenv::ReadFile(dir + "/target"), "");

  // A store others may read is made private; one that is not there yet is made so.
  const std::string open = MakeOldStore(dir + "/open.sqlite", true);
  ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
  for (const std::string& store : {open, dir + "/new.sqlite"}) {
    setenv("HALVORN_REGISTRY", store.c_str(), 1);
    EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Old", "x", REG_SZ, Sz("y")), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << store;
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}

namespace {

// One writer's turn: a value of its own, then the shared counter, read and bumped in one
// transaction (a lost update shows as a short count).
void WriteOne(const std::string& writer, int i) {
  const std::string k = "Software\\Concurrent\\Writer" + writer;
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, k, "v" + std::to_string(i), REG_DWORD, Dword(i)),
            ERROR_SUCCESS);
  Transaction t;
  ASSERT_EQ(t.Begun(), ERROR_SUCCESS);
  Value v;
  std::uint32_t count = 0;
  if (QueryValue(HKEY_CURRENT_USER, "Software\\Concurrent", "Count", &v) == ERROR_SUCCESS)
    count = static_cast<unsigned char>(v.data[0]) | static_cast<unsigned char>(v.data[1]) << 8;
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Concurrent", "Count", REG_DWORD, Dword(count + 1)),
            ERROR_SUCCESS);
  ASSERT_EQ(t.Commit(), ERROR_SUCCESS);
}

pid_t SpawnWriter(const std::string& store, const std::string& id, int n) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back("REGISTRY_WRITER_STORE=" + store);
  env.push_back("REGISTRY_WRITER_ID=" + id);
  env.push_back("REGISTRY_WRITER_COUNT=" + std::to_string(n));
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=Registry.WriterChild";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

// The store's files this process holds open although they were deleted.
std::vector<std::string> DeletedStoreFiles(const std::string& store) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code lec;
    const std::string target = std::filesystem::read_symlink(fd.path(), lec).string();
    if (target.rfind(store, 0) == 0 && target.find(" (deleted)") != std::string::npos)
      found.push_back(target);
  }
  return found;
}

}  // namespace

// Started as a child process by the test below: adds its own values and bumps a shared counter.
TEST(Registry, WriterChild) {
  const char* id = std::getenv("REGISTRY_WRITER_ID");
  if (!id) GTEST_SKIP() << "runs only as a child of ConcurrentProcessesLoseNothing";
  const int n = std::atoi(std::getenv("REGISTRY_WRITER_COUNT"));
  // The test main gave this process a store of its own; use the shared one.
  setenv("HALVORN_REGISTRY", std::getenv("REGISTRY_WRITER_STORE"), 1);
  for (int i = 0; i < n; ++i) {
    WriteOne(id, i);
    if (HasFatalFailure()) return;
  }
}

// Two threads of this process write while other processes come, write and go, and while
// something else in the process (a file dialog sniffing the folder, say) opens and closes the
// store's files behind the store's back.
TEST(Registry, ConcurrentProcessesLoseNothing) {
  const int n = 100, kRounds = 4;
  const std::string store = testenv::MakeTempDir("shared") + "/store.sqlite";
  const std::string saved = std::getenv("HALVORN_REGISTRY");
  setenv("HALVORN_REGISTRY", store.c_str(), 1);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Software\\Concurrent"), ERROR_SUCCESS);

  std::atomic<bool> stop{false}, childrenDone{false};
  std::mutex seenMutex;
  std::vector<std::string> deletedSeen;
  std::thread foreign([&] {
    while (!stop) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const int fd = ::open((store + suffix).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          char head[16];
          (void)!::read(fd, head, sizeof head);
          ::close(fd);
        }
      }
      std::vector<std::string> deleted = DeletedStoreFiles(store);
      if (!deleted.empty()) {
        std::lock_guard lock(seenMutex);
        deletedSeen.insert(deletedSeen.end(), deleted.begin(), deleted.end());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Each writer of this process goes on until the other processes are gone, and then some,
  // so that writes on both sides of their last close are counted.
  auto writeHere = [&](const std::string& id, int* done) {
    int after = 0;
    for (int i = 0; i < n || !childrenDone || after < 20; ++i) {
      WriteOne(id, i);
      if (::testing::Test::HasFatalFailure()) return;
      *done = i + 1;
      // A program does not write settings in a tight loop; one that did would starve the others.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (childrenDone) ++after;
    }
  };
  int workerDone = 0, mainDone = 0;
  std::thread worker([&] {
    setenv("HALVORN_REGISTRY", store.c_str(), 1);
    writeHere("Worker", &workerDone);
  });
  // The other processes one pair after the other, each closing the store while this one uses it.
  std::thread spawner([&] {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<pid_t> pids;
      for (const char* id : {"1", "2"}) {
        pid_t pid = SpawnWriter(store, std::to_string(round) + id, n / 2);
        EXPECT_GT(pid, 0);
        if (pid > 0) pids.push_back(pid);
      }
      for (pid_t pid : pids) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
    }
    childrenDone = true;
  });
  writeHere("Main", &mainDone);
  spawner.join();
  worker.join();
  {
    std::vector<std::string> deleted = DeletedStoreFiles(store);
    deletedSeen.insert(deletedSeen.end(), deleted.begin(), deleted.end());
  }
  stop = true;
  foreign.join();
  EXPECT_TRUE(deletedSeen.empty()) << deletedSeen.front();

  // Read back by a new connection once every connection of this process has closed.
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
  ASSERT_EQ(CheckStore().mode, StoreMode::Writable);
  setenv("HALVORN_REGISTRY", store.c_str(), 1);
  Value v;
  ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Concurrent", "Count", &v), ERROR_SUCCESS);
  EXPECT_EQ(v.data, Dword(static_cast<std::uint32_t>(kRounds * n + workerDone + mainDone)));
  std::vector<std::pair<std::string, int>> writers = {{"Worker", workerDone}, {"Main", mainDone}};
  for (int round = 0; round < kRounds; ++round)
    for (const char* id : {"1", "2"}) writers.emplace_back(std::to_string(round) + id, n / 2);
  for (const auto& [writer, count] : writers) {
    std::vector<Value> values;
    ASSERT_EQ(EnumValues(HKEY_CURRENT_USER, "Software\\Concurrent\\Writer" + writer, &values),
              ERROR_SUCCESS)
        << writer;
    EXPECT_EQ(values.size(), static_cast<size_t>(count)) << writer;
  }
  setenv("HALVORN_REGISTRY", saved.c_str(), 1);
}
