#include "registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QString>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "files.h"
#include "storefile.h"

namespace plat::registry {
namespace {

constexpr int kBusyTimeoutMs = 10000;

// One connection per thread (SQLite connections are not shared between threads), reopened when
// the environment names another store.
struct Connection {
  std::string openedFor;
  std::string path;
  sqlite3* db = nullptr;
  int depth = 0;         // caller transactions held by this thread
  bool damaged = false;  // a call inside the caller's transaction found the store damaged
  unsigned damagedSeen = 0;  // the count of damaged stores when it was opened
  ~Connection() { Close(); }
  void Close() {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }
};
thread_local Connection tConn;

std::uint32_t FromSqlite(int rc) {
  // SQLite calls a write the disk refused (its shared-memory file on a full disk) an I/O error.
  if ((rc & 0xff) == SQLITE_IOERR)
    if (const int err = detail::LastWriteError(); err == ENOSPC || err == EDQUOT || err == EFBIG)
      return ErrnoToWin32(err);
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_IOERR:
      return ERROR_IO_DEVICE;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_BADDB;
    default:
      return ERROR_GEN_FAILURE;
  }
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  // Ready for the next row of bindings.
  void Reset() {
    if (s_) sqlite3_reset(s_);
  }
  std::uint32_t error() const { return FromSqlite(rc_); }

  Stmt& Text(int i, std::string_view v) {
    // A null pointer would bind SQL NULL; the empty text must stay a text.
    if (ok()) rc_ = sqlite3_bind_text(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                                      SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Blob(int i, std::string_view v) {
    if (ok()) rc_ = sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                                      SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Int(int i, std::int64_t v) {
    if (ok()) rc_ = sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() {
    if (!ok()) return rc_;
    int rc = sqlite3_step(s_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
    return rc;
  }
  std::int64_t ColInt(int i) { return sqlite3_column_int64(s_, i); }
  std::string ColBytes(int i) {
    const void* p = sqlite3_column_blob(s_, i);
    int n = sqlite3_column_bytes(s_, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_ = SQLITE_OK;
};

std::uint32_t Exec(sqlite3* db, const char* sql) {
  return FromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// Names compare without regard to case (full Unicode case folding for UTF-8 names) and otherwise
// exactly as given: a leading U+FEFF is part of the name, not a byte-order mark.
std::string Fold(std::string_view s) {
  bool ascii = true;
  for (unsigned char ch : s) ascii = ascii && ch < 0x80;
  if (!ascii) {
    QStringDecoder dec(QStringDecoder::Utf8,
                       QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString q = dec(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    if (!dec.hasError()) return q.toCaseFolded().toStdString();
  }
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Splits a key path; a trailing "\" is tolerated, an empty component is not.
bool SplitPath(std::string_view path, std::vector<std::string_view>* parts) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  parts->clear();
  if (path.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t bs = path.find('\\', start);
    std::string_view part = path.substr(start, bs == std::string_view::npos ? bs : bs - start);
    if (part.empty()) return false;
    parts->push_back(part);
    if (bs == std::string_view::npos) return true;
    start = bs + 1;
  }
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    "  (1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    "  (2, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root');";

// What the last attempt to open the store found, for every thread.
struct Status {
  std::mutex mutex;
  StoreState state;
} gStatus;

void NoteStatus(StoreMode mode, std::uint32_t error, const std::string& path) {
  std::lock_guard lock(gStatus.mutex);
  gStatus.state = StoreState{mode, error, path};
}

// A file by its device, inode number and birth: a new file that got the number of a removed
// one is another file.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t born = 0;
  auto operator<=>(const FileId&) const = default;
};

// Opens the store at path, under name (the path itself or a URI of it); the file is checked on
// the descriptor SQLite opened (storefile.h).
std::uint32_t OpenStore(const std::string& path, const std::string& name, int flags, sqlite3** out,
                        FileId* id) {
  detail::StoreOpenWatch watch(path);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db,
                                 flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, "unix");
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    // A name that is not a file (a pipe, a device, a folder, a link) is told as what it is.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
      if (const std::uint32_t kind = files::NotRegularError(st)) return kind;
    return watch.Refused() ? watch.Refused() : FromSqlite(rc);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  *id = {watch.Device(), watch.Inode(), watch.Born()};
  struct stat st {};
  // SQLite took a descriptor it already had for this file, checked when it was opened.
  if (const char* file = sqlite3_db_filename(db, "main"); !watch.Opened() && ::stat(file, &st) == 0)
    *id = {st.st_dev, st.st_ino, detail::BirthOf(AT_FDCWD, file)};
  *out = db;
  return ERROR_SUCCESS;
}

// What this process found of store files: a sound one is not checked again, and a damaged one
// is not even opened again while it is the same file, unchanged (every thread's calls would
// otherwise open it and read it whole, each time).
struct Findings {
  struct Seen {
    off_t size = 0;
    timespec modified{};
  };
  std::mutex mutex;
  std::set<FileId> whole;
  std::map<FileId, Seen> damaged;
  std::atomic<unsigned> damagedCount{0};
};
Findings& Found() {
  static auto* found = new Findings;  // connections may close after static destructors ran
  return *found;
}

bool SameSeen(const Findings::Seen& seen, const struct stat& st) {
  return seen.size == st.st_size && seen.modified.tv_sec == st.st_mtim.tv_sec &&
         seen.modified.tv_nsec == st.st_mtim.tv_nsec;
}

bool KnownDamaged(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  Findings& f = Found();
  {
    std::lock_guard lock(f.mutex);
    if (f.damaged.empty()) return false;
  }
  const FileId id{st.st_dev, st.st_ino, detail::BirthOf(AT_FDCWD, path.c_str())};
  std::lock_guard lock(f.mutex);
  auto it = f.damaged.find(id);
  return it != f.damaged.end() && SameSeen(it->second, st);
}

void NoteDamaged(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const FileId id{st.st_dev, st.st_ino, detail::BirthOf(AT_FDCWD, path.c_str())};
  Findings& f = Found();
  std::lock_guard lock(f.mutex);
  f.whole.erase(id);
  f.damaged[id] = {st.st_size, st.st_mtim};
  ++f.damagedCount;
}

// A store with damaged pages or indexes is treated like one with a damaged header. The full
// check is made once per file and process, not for every thread's connection: the quick one
// misses an index that lost rows, and a key then read through it is not found and made again.
std::uint32_t CheckPages(sqlite3* db, const FileId& id) {
  Findings& f = Found();
  {
    std::lock_guard lock(f.mutex);
    if (f.whole.count(id)) return ERROR_SUCCESS;
  }
  Stmt check(db, "PRAGMA integrity_check(1)");
  const int rc = check.Step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_BADDB : check.error();
  if (check.ColBytes(0) != "ok") return ERROR_BADDB;
  std::lock_guard lock(f.mutex);
  f.whole.insert(id);
  return ERROR_SUCCESS;
}

// Closes a connection to a store found damaged without writing anything into it.
void CloseUntouched(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db);
}

// A store that cannot be written is still read: SQLite opens it read-only, and when it cannot make
// the shared-memory file of a WAL store beside it either, as an immutable file.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (char ch : path) {
    if (ch == '%' || ch == '?' || ch == '#') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(ch));
      uri += buf;
    } else {
      uri += ch;
    }
  }
  return uri + "?immutable=1";
}

// A store is checked before it is opened for writing: SQLite would first make the journal and
// shared-memory files of a WAL store beside it, and a damaged store would keep them. Only a store
// with no journal beside it can be read whole this way; ERROR_BADDB only when the file stayed as
// it was while it was read (another program may have been writing into it).
std::uint32_t CheckBeforeWriting(const std::string& path) {
  struct stat before {}, after {}, journal {};
  const std::string wal = path + "-wal";
  if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || ::lstat(wal.c_str(), &journal) == 0)
    return ERROR_SUCCESS;
  sqlite3* db = nullptr;
  FileId id{};
  if (OpenStore(path, ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db, &id) != ERROR_SUCCESS)
    return ERROR_SUCCESS;
  const std::uint32_t err = CheckPages(db, id);
  CloseUntouched(db);
  if (err != ERROR_BADDB) return ERROR_SUCCESS;
  const bool unchanged = ::lstat(path.c_str(), &after) == 0 && after.st_ino == before.st_ino &&
                         after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                         after.st_mtim.tv_nsec == before.st_mtim.tv_nsec && ::lstat(wal.c_str(), &journal) != 0;
  return unchanged ? ERROR_BADDB : ERROR_SUCCESS;
}

std::uint32_t OpenReadOnly(const std::string& path, sqlite3** out) {
  const std::string uri = ImmutableUri(path);
  std::uint32_t err = ERROR_GEN_FAILURE;
  for (const std::string& name : {path, uri}) {
    sqlite3* db = nullptr;
    FileId id{};
    err = OpenStore(path, name, SQLITE_OPEN_READONLY | (name == uri ? SQLITE_OPEN_URI : 0), &db, &id);
    if (err) {
      // Refused as not ours, not a file, or a link: no other way of opening changes that.
      if (err != ERROR_CANTOPEN) return err;
      continue;
    }
    // An empty or foreign file has no keys to read.
    const int rc = sqlite3_exec(db, "SELECT count(*) FROM keys", nullptr, nullptr, nullptr);
    err = rc == SQLITE_ERROR ? ERROR_BADDB : FromSqlite(rc);
    if (!err) err = CheckPages(db, id);
    if (!err) {
      *out = db;
      return ERROR_SUCCESS;
    }
    CloseUntouched(db);
    if (err == ERROR_BADDB) return err;
  }
  return err;
}

std::uint32_t OpenConnection(Connection& c) {
  std::string wanted = EnvText("HALVORN_REGISTRY") + '\n' + EnvText("XDG_CONFIG_HOME");
  const unsigned damagedSeen = Found().damagedCount.load();
  if (c.db && c.depth > 0) return ERROR_SUCCESS;
  if (c.db && c.openedFor == wanted && c.damagedSeen == damagedSeen) return ERROR_SUCCESS;
  c.Close();
  const std::uint32_t callersError = GetLastError();
  std::string path = StorePath();
  if (path.empty()) {
    std::uint32_t err = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
    SetLastError(callersError);
    NoteStatus(StoreMode::Unusable, err, path);
    return err;
  }
  if (!detail::InstallStoreFileCalls()) {
    NoteStatus(StoreMode::Unusable, ERROR_NOT_SUPPORTED, path);
    return ERROR_NOT_SUPPORTED;
  }
  if (KnownDamaged(path)) {
    NoteStatus(StoreMode::Unusable, ERROR_BADDB, path);
    return ERROR_BADDB;
  }
  if (CheckBeforeWriting(path) == ERROR_BADDB) {
    NoteDamaged(path);
    NoteStatus(StoreMode::Unusable, ERROR_BADDB, path);
    return ERROR_BADDB;
  }

  sqlite3* db = nullptr;
  FileId id{};
  std::uint32_t err = OpenStore(path, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db, &id);
  // SQLite opens a file it may not write to for reading instead.
  if (!err && sqlite3_db_readonly(db, "main") == 1) err = ERROR_ACCESS_DENIED;
  if (!err) err = CheckPages(db, id);
  if (!err) {
    // Two programs opening a new store at once: the switch to WAL needs the file to itself,
    // and SQLite answers the loser at once instead of waiting, so it asks again for a while.
    for (int waited = 0;; waited += 5) {
      err = Exec(db, "PRAGMA journal_mode=WAL");
      if (err != ERROR_BUSY || waited >= kBusyTimeoutMs) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!err) err = Exec(db, "BEGIN IMMEDIATE");
  if (!err) {
    err = Exec(db, kSchema);
    err = err ? (Exec(db, "ROLLBACK"), err) : Exec(db, "COMMIT");
  }
  // A file we may not change (or whose folder we may not write to) is still read.
  const bool readOnly = err == ERROR_ACCESS_DENIED || err == ERROR_CANTOPEN;
  if (err && db) {
    CloseUntouched(db);
    db = nullptr;
  }
  if (readOnly) {
    const std::uint32_t whyReadOnly = err;
    err = OpenReadOnly(path, &db);
    if (!err) NoteStatus(StoreMode::ReadOnly, whyReadOnly, path);
  }
  if (err) {
    if (err == ERROR_BADDB) NoteDamaged(path);
    NoteStatus(StoreMode::Unusable, err, path);
    return err;
  }
  if (!readOnly) NoteStatus(StoreMode::Writable, ERROR_SUCCESS, path);
  c.db = db;
  c.openedFor = wanted;
  c.path = path;
  c.damaged = false;
  c.damagedSeen = damagedSeen;
  return ERROR_SUCCESS;
}

// A call found the store damaged after it was opened (its changes are rolled back): from now on
// this process neither writes to it nor reads from it.
void GiveUpDamaged(Connection& c) {
  NoteDamaged(c.path);
  NoteStatus(StoreMode::Unusable, ERROR_BADDB, c.path);
  CloseUntouched(c.db);
  c.db = nullptr;
  c.damaged = false;
}

// Runs one call as a short transaction of its own, or as a savepoint inside the caller's.
template <class Body>
std::uint32_t Run(bool write, Body&& body) {
  Connection& c = tConn;
  if (std::uint32_t rc = OpenConnection(c)) return rc;
  std::uint32_t rc;
  if (c.depth > 0) {
    if (c.damaged) return ERROR_BADDB;
    rc = Exec(c.db, "SAVEPOINT call");
    if (rc) return rc;
    rc = body(c.db);
    if (rc) Exec(c.db, "ROLLBACK TO call");
    Exec(c.db, "RELEASE call");
    // The caller's whole transaction is rolled back when it ends.
    if (rc == ERROR_BADDB) c.damaged = true;
    return rc;
  }
  // Writers take the write lock up front: in WAL mode a reader that later wants to write can be
  // refused without waiting.
  rc = Exec(c.db, write ? "BEGIN IMMEDIATE" : "BEGIN");
  if (rc) return rc;
  rc = body(c.db);
  if (!rc) rc = Exec(c.db, "COMMIT");
  if (rc) Exec(c.db, "ROLLBACK");
  if (rc == ERROR_BADDB) GiveUpDamaged(c);
  return rc;
}

// Finds (or with create, makes) the key; *id receives its row id.
std::uint32_t FindKey(sqlite3* db, Hive hive, std::string_view path, bool create, std::int64_t* id) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return ERROR_INVALID_PARAMETER;
  std::int64_t cur = static_cast<std::int64_t>(hive);
  // Prepared once for the whole path: a deep key costs one step per level, not one parse.
  Stmt find(db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  std::unique_ptr<Stmt> add;
  for (std::string_view part : parts) {
    std::string fold = Fold(part);
    find.Reset();
    find.Int(1, cur).Text(2, fold);
    int rc = find.Step();
    if (rc == SQLITE_ROW) {
      cur = find.ColInt(0);
      continue;
    }
    if (rc != SQLITE_DONE) return find.error();
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (!add) add = std::make_unique<Stmt>(db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
    add->Reset();
    add->Int(1, cur).Text(2, part).Text(3, fold);
    if (add->Step() != SQLITE_DONE) return add->error();
    cur = sqlite3_last_insert_rowid(db);
  }
  *id = cur;
  return ERROR_SUCCESS;
}

std::uint32_t ReadValue(sqlite3* db, Hive hive, std::string_view path, std::string_view name, Value* out) {
  std::int64_t id;
  if (std::uint32_t rc = FindKey(db, hive, path, false, &id)) return rc;
  Stmt q(db, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  q.Int(1, id).Text(2, Fold(name));
  int rc = q.Step();
  if (rc == SQLITE_DONE) return static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND);
  if (rc != SQLITE_ROW) return q.error();
  if (out) {
    out->name = q.ColBytes(0);
    out->type = static_cast<std::uint32_t>(q.ColInt(1));
    out->data = q.ColBytes(2);
  }
  return static_cast<std::uint32_t>(ERROR_SUCCESS);
}

bool ValidHive(Hive hive) { return hive == Hive::CurrentUser || hive == Hive::ClassesRoot; }

}  // namespace

StoreState CheckStore() {
  OpenConnection(tConn);
  std::lock_guard lock(gStatus.mutex);
  return gStatus.state;
}

std::string StorePath() {
  std::string path = EnvText("HALVORN_REGISTRY");
  if (!path.empty()) {
    std::string folder = plat::files::FolderPart(path);
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec) &&
        !plat::files::EnsurePrivateFolder(folder.substr(0, folder.size() - 1)))
      return {};
    return path;
  }
  std::string folder = plat::files::ConfigFolder();
  return folder.empty() ? std::string() : folder + "/registry.sqlite";
}

std::uint32_t OpenKey(Hive hive, std::string_view path) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  return Run(false, [&](sqlite3* db) {
    std::int64_t id;
    return FindKey(db, hive, path, false, &id);
  });
}

std::uint32_t CreateKey(Hive hive, std::string_view path) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  return Run(true, [&](sqlite3* db) {
    std::int64_t id, found;
    if (std::uint32_t rc = FindKey(db, hive, path, true, &id)) return rc;
    // A key that cannot be found again where it was made is a damaged store, not a success.
    const std::uint32_t rc = FindKey(db, hive, path, false, &found);
    return rc == ERROR_FILE_NOT_FOUND || (!rc && found != id) ? static_cast<std::uint32_t>(ERROR_BADDB) : rc;
  });
}

std::uint32_t QueryValue(Hive hive, std::string_view path, std::string_view name, Value* out) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  return Run(false, [&](sqlite3* db) { return ReadValue(db, hive, path, name, out); });
}

std::uint32_t SetValue(Hive hive, std::string_view path, std::string_view name, std::uint32_t type,
                       std::string_view data) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  return Run(true, [&](sqlite3* db) {
    std::int64_t id;
    if (std::uint32_t rc = FindKey(db, hive, path, true, &id)) return rc;
    Stmt set(db,
             "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
             "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    set.Int(1, id).Text(2, name).Text(3, Fold(name)).Int(4, type).Blob(5, data);
    if (set.Step() != SQLITE_DONE) return set.error();
    // Read back the way every reader finds it: a value that cannot be is a damaged store, and
    // the write is rolled back instead of reported as done.
    Value back;
    const std::uint32_t rc = ReadValue(db, hive, path, name, &back);
    if (rc == ERROR_FILE_NOT_FOUND || (!rc && (back.type != type || back.data != data)))
      return static_cast<std::uint32_t>(ERROR_BADDB);
    return rc;
  });
}

std::uint32_t DeleteValue(Hive hive, std::string_view path, std::string_view name) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  return Run(true, [&](sqlite3* db) {
    std::int64_t id;
    if (std::uint32_t rc = FindKey(db, hive, path, false, &id)) return rc;
    Stmt del(db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    del.Int(1, id).Text(2, Fold(name));
    if (del.Step() != SQLITE_DONE) return del.error();
    return sqlite3_changes(db) ? static_cast<std::uint32_t>(ERROR_SUCCESS)
                               : static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND);
  });
}

std::uint32_t DeleteKey(Hive hive, std::string_view path) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  return Run(true, [&](sqlite3* db) {
    std::int64_t id;
    if (std::uint32_t rc = FindKey(db, hive, path, false, &id)) return rc;
    if (id == static_cast<std::int64_t>(hive)) return static_cast<std::uint32_t>(ERROR_ACCESS_DENIED);
    Stmt kids(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    kids.Int(1, id);
    int rc = kids.Step();
    if (rc == SQLITE_ROW) return static_cast<std::uint32_t>(ERROR_ACCESS_DENIED);
    if (rc != SQLITE_DONE) return kids.error();
    Stmt vals(db, "DELETE FROM vals WHERE key = ?1");
    vals.Int(1, id);
    if (vals.Step() != SQLITE_DONE) return vals.error();
    Stmt key(db, "DELETE FROM keys WHERE id = ?1");
    key.Int(1, id);
    return key.Step() == SQLITE_DONE ? static_cast<std::uint32_t>(ERROR_SUCCESS) : key.error();
  });
}

std::uint32_t DeleteTree(Hive hive, std::string_view path) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  return Run(true, [&](sqlite3* db) {
    std::int64_t id;
    if (std::uint32_t rc = FindKey(db, hive, path, false, &id)) return rc;
    if (id == static_cast<std::int64_t>(hive)) return static_cast<std::uint32_t>(ERROR_ACCESS_DENIED);
    // The tree is walked through the (parent, fold) index, each key once; values go first,
    // while the keys still lead to them.
    const char* kTree =
        "(WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM tree)";
    for (const std::string& sql : {std::string("DELETE FROM vals WHERE key IN ") + kTree,
                                  std::string("DELETE FROM keys WHERE id IN ") + kTree}) {
      Stmt del(db, sql.c_str());
      del.Int(1, id);
      if (del.Step() != SQLITE_DONE) return del.error();
    }
    return static_cast<std::uint32_t>(ERROR_SUCCESS);
  });
}

std::uint32_t EnumKeys(Hive hive, std::string_view path, std::vector<std::string>* names) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  names->clear();
  return Run(false, [&](sqlite3* db) {
    std::int64_t id;
    if (std::uint32_t rc = FindKey(db, hive, path, false, &id)) return rc;
    Stmt q(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
    q.Int(1, id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) names->push_back(q.ColBytes(0));
    return rc == SQLITE_DONE ? static_cast<std::uint32_t>(ERROR_SUCCESS) : q.error();
  });
}

std::uint32_t EnumValues(Hive hive, std::string_view path, std::vector<Value>* values) {
  if (!ValidHive(hive)) return ERROR_INVALID_HANDLE;
  values->clear();
  return Run(false, [&](sqlite3* db) {
    std::int64_t id;
    if (std::uint32_t rc = FindKey(db, hive, path, false, &id)) return rc;
    Stmt q(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
    q.Int(1, id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW)
      values->push_back(
          Value{q.ColBytes(0), static_cast<std::uint32_t>(q.ColInt(1)), q.ColBytes(2)});
    return rc == SQLITE_DONE ? static_cast<std::uint32_t>(ERROR_SUCCESS) : q.error();
  });
}

Transaction::Transaction() {
  Connection& c = tConn;
  if (c.depth > 0) {
    begun_ = Exec(c.db, "SAVEPOINT caller");
  } else {
    begun_ = OpenConnection(c);
    if (!begun_) begun_ = Exec(c.db, "BEGIN IMMEDIATE");
    outer_ = true;
  }
  if (begun_) {
    done_ = true;
    return;
  }
  ++c.depth;
}

std::uint32_t Transaction::Commit() {
  if (done_) return begun_ ? begun_ : ERROR_INVALID_FUNCTION;
  done_ = true;
  Connection& c = tConn;
  --c.depth;
  if (!outer_) return c.damaged ? ERROR_BADDB : Exec(c.db, "RELEASE caller");
  std::uint32_t rc = c.damaged ? ERROR_BADDB : Exec(c.db, "COMMIT");
  if (rc) Exec(c.db, "ROLLBACK");
  if (rc == ERROR_BADDB) GiveUpDamaged(c);
  return rc;
}

Transaction::~Transaction() {
  if (done_) return;
  Connection& c = tConn;
  --c.depth;
  if (outer_) {
    Exec(c.db, "ROLLBACK");
    if (c.damaged) GiveUpDamaged(c);
  } else {
    Exec(c.db, "ROLLBACK TO caller");
    Exec(c.db, "RELEASE caller");
  }
}

}  // namespace plat::registry
