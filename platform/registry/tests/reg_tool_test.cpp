/*
 * Tests the reg command line tool by running it as a child process and checking its exit status,
 * standard output and standard error. Reg is the one way in: each test builds an argument list,
 * Reg starts the tool (through setpriv when a user id is given, with a store of the test's own
 * when one is named through HALVORN_REGISTRY), waits and returns what it saw. When no store is
 * named, the tool inherits this process's environment and so shares its store, which lets some
 * checks read through the registry API what the tool wrote.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "registry.h"
#include "testenv.h"

namespace {

// status is the tool's exit code, or -1 when QProcess reports that it did not exit normally.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool, as another user when `as` is given (and this process may change users).
Result Reg(const QStringList& args, const QString& store = {}, int as = -1) {
  QProcess p;
  // The environment is replaced only when a store is named; otherwise the child inherits this
  // process's, store included.
  if (!store.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORN_REGISTRY", store);
    p.setProcessEnvironment(env);
  }
  if (as >= 0) {
    // setpriv sets the real and effective user and group to `as` and clears supplementary groups
    // before it runs the tool with the same arguments.
    p.start("setpriv", QStringList{"--reuid=" + QString::number(as), "--regid=" + QString::number(as),
                                   "--clear-groups", QStringLiteral(PARLANTO_BIN_DIR "/reg")} + args);
  } else {
    p.start(QStringLiteral(PARLANTO_BIN_DIR "/reg"), args);
  }
  p.waitForFinished(30000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

}  // namespace

TEST(RegTool, AddThenQueryRoundTrips) {
  const QString key = "HKCU\\Software\\Halvorn\\RegTool";
  struct Row {
    const char* name;
    const char* type;
    const char* data;
    const char* shown;
  };
  // Each row gives the data as typed and as query prints it: a DWORD comes back as lower-case hex
  // with 0x (39 becomes 0x27), binary as upper-case hex pairs (00ff10 becomes 00FF10).
  const Row rows[] = {
      {"Max", "REG_DWORD", "0xFFFFFFFF", "0xffffffff"},
      {"Decimal", "REG_DWORD", "39", "0x27"},
      {"Path", "REG_SZ", "/home/me/Books/a b.txt", "/home/me/Books/a b.txt"},
      {"Blob", "REG_BINARY", "00ff10", "00FF10"},
  };
  for (const Row& r : rows) {
    Result add = Reg({"add", key, "/v", r.name, "/t", r.type, "/d", r.data, "/f"});
    EXPECT_EQ(add.status, 0) << r.name << add.err;
  }
  for (const Row& r : rows) {
    Result q = Reg({"query", key, "/v", r.name});
    EXPECT_EQ(q.status, 0) << q.err;
    // Expected shape: the key under its full hive name, then four spaces, the name, four spaces,
    // the type, four spaces and the shown data.
    EXPECT_EQ(q.out, "HKEY_CURRENT_USER\\Software\\Halvorn\\RegTool\n    " + std::string(r.name) +
                         "    " + r.type + "    " + r.shown + "\n");
  }

  // The store holds what the programs read: the number as 4 bytes, the text with its zero.
  plat::registry::Value v;
  // Asking for "max" when the tool wrote "Max" depends on names matching without regard to case;
  // 0xFFFFFFFF must be stored as four 0xff bytes.
  ASSERT_EQ(plat::registry::QueryValue(HKEY_CURRENT_USER, "Software\\Halvorn\\RegTool", "max", &v),
            ERROR_SUCCESS);
  EXPECT_EQ(v.type, REG_DWORD);
  EXPECT_EQ(v.data, std::string("\xff\xff\xff\xff"));

  // The sub key is made through the API and has no values; a query of the key (trailing backslash
  // tolerated) lists its values in the order written, a blank line, then each sub key's full path.
  plat::registry::CreateKey(HKEY_CURRENT_USER, "Software\\Halvorn\\RegTool\\Sub");
  Result all = Reg({"query", key + "\\"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out,
            "HKEY_CURRENT_USER\\Software\\Halvorn\\RegTool\n"
            "    Max    REG_DWORD    0xffffffff\n"
            "    Decimal    REG_DWORD    0x27\n"
            "    Path    REG_SZ    /home/me/Books/a b.txt\n"
            "    Blob    REG_BINARY    00FF10\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Halvorn\\RegTool\\Sub\n");
}

TEST(RegTool, DeleteAndFailures) {
  const QString key = "HKCR\\.txt\\shell\\speech";
  // /ve addresses the unnamed value, which query shows as (Default).
  ASSERT_EQ(Reg({"add", key + "\\command", "/ve", "/d", "parlanto %1"}).status, 0);
  // Without /f, adding over an existing value fails with status 1 and keeps the old data, as the
  // next query shows.
  EXPECT_EQ(Reg({"add", key + "\\command", "/ve", "/d", "other"}).status, 1);  // exists, no /f
  EXPECT_EQ(Reg({"query", key + "\\command", "/ve"}).out,
            "HKEY_CLASSES_ROOT\\.txt\\shell\\speech\\command\n    (Default)    REG_SZ    parlanto %1\n");

  struct Row {
    QStringList args;
    const char* why;
  };
  // 0x100000000 needs 33 bits and -1 is negative, so neither fits a DWORD; "0g" is not hex;
  // REG_LINK is refused as a type.
  const Row failures[] = {
      {{"query", "HKLM\\Software"}, "unknown hive"},
      {{"query", key, "/v", "missing"}, "missing value"},
      {{"query", "HKCU\\No\\Such\\Key"}, "missing key"},
      {{"add", key, "/v", "n", "/t", "REG_DWORD", "/d", "0x100000000", "/f"}, "too big"},
      {{"add", key, "/v", "n", "/t", "REG_DWORD", "/d", "-1", "/f"}, "negative"},
      {{"add", key, "/v", "n", "/t", "REG_BINARY", "/d", "0g", "/f"}, "bad hex"},
      {{"add", key, "/v", "n", "/t", "REG_LINK", "/d", "x", "/f"}, "type"},
      {{"add", key, "/v"}, "no name"},
      {{"delete", key}, "no /f"},
      {{"delete", "HKCU", "/f"}, "hive root"},
      {{"frobnicate", key}, "verb"},
  };
  for (const Row& r : failures) {
    Result res = Reg(r.args);
    EXPECT_EQ(res.status, 1) << r.why;
    // rfind with position 0 tests that stderr begins with "ERROR: ".
    EXPECT_EQ(res.err.rfind("ERROR: ", 0), 0u) << r.why << ": " << res.err;
  }

  // Deleting a key takes its whole tree, as the command line tool always has.
  EXPECT_EQ(Reg({"delete", key + "\\command", "/ve", "/f"}).status, 0);
  EXPECT_EQ(Reg({"query", key + "\\command", "/ve"}).status, 1);
  // With /f the whole .txt tree goes, down to shell\speech\command, which the API confirms is
  // gone.
  EXPECT_EQ(Reg({"delete", "HKCR\\.txt", "/f"}).status, 0);
  EXPECT_EQ(plat::registry::OpenKey(HKEY_CLASSES_ROOT, ".txt"), ERROR_FILE_NOT_FOUND);
}

TEST(RegTool, AStoreThatCannotBeWrittenIsStillRead) {
  // A folder that another user may enter, as the store is tried under that user when this test
  // runs as root (the mode bits bind root in nothing).
  char pattern[] = "/tmp/parlanto-ro-XXXXXX";
  // mkdtemp fills in the XXXXXX of pattern in place and makes the folder 0700, hence the chmod to
  // 0755.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  ::chmod(folder.c_str(), 0755);
  const QString store = QString::fromStdString(folder + "/registry.sqlite");
  const QString key = "HKCU\\Software\\Halvorn\\Kept";
  ASSERT_EQ(Reg({"add", key, "/v", "Name", "/d", "value", "/f"}, store).status, 0);

  // As root, the tool runs as user 65534 and the folder, store and its side files are handed to
  // that user, failures ignored for side files that are not there; otherwise as stays -1 and the
  // tool runs as this user.
  const int as = ::geteuid() == 0 ? 65534 : -1;
  if (as >= 0) {
    const std::string wal = folder + "/registry.sqlite";
    for (const std::string& f : {folder, wal, wal + "-wal", wal + "-shm"}) (void)::chown(f.c_str(), 65534, 65534);
  }
  // This first query also shows whether the tool can be run as that user at all; status -1 skips
  // the test.
  if (Reg({"query", "HKCU"}, store, as).status == -1) GTEST_SKIP() << "cannot run the tool as another user";
  // The file read-only, then the folder too (no room for SQLite's files beside the store).
  for (const char* what : {"file", "folder"}) {
    SCOPED_TRACE(what);
    ::chmod((folder + "/registry.sqlite").c_str(), 0400);
    if (std::string(what) == "folder") ::chmod(folder.c_str(), 0555);
    const Result q = Reg({"query", key, "/v", "Name"}, store, as);
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find("value"), std::string::npos);
    const Result add = Reg({"add", key, "/v", "Other", "/d", "x", "/f"}, store, as);
    EXPECT_EQ(add.status, 1);
    EXPECT_EQ(add.err, "ERROR: Access is denied.\n");
  }
  ::chmod(folder.c_str(), 0755);
  std::filesystem::remove_all(folder);
}

// A damaged store is refused without a trace: the tool makes no journal beside it, and its
// folder holds afterwards what it held before.
TEST(RegTool, ADamagedStoreIsRefusedWithoutAddingFiles) {
  struct Case {
    const char* what;
    // Used only to choose the damage: 0 overwrites the first 16 bytes with 'x', any other value 64
    // bytes at offset 8 of the last 4096-byte page with 0xff.
    std::size_t at;  // where from the end the damage goes
  };
  const Case cases[] = {
      {"a damaged header", 0},
      {"a damaged page", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = testenv::MakeTempDir("damaged");
    const QString store = QString::fromStdString(folder + "/registry.sqlite");
    const QString key = "HKCU\\Software\\Halvorn\\Damaged";
    // Eight values of 2000 characters each make the store at least four 4096-byte pages long, as
    // asserted below, so the last page is not the header.
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(Reg({"add", key, "/v", "V" + QString::number(i), "/d", QString(2000, QChar(u'a' + i % 26)), "/f"}, store).status, 0);
    std::string bytes = testenv::ReadFile(store.toStdString());
    ASSERT_GE(bytes.size(), 4 * 4096u);
    if (c.at == 0)
      bytes.replace(0, 16, std::string(16, 'x'));
    else
      bytes.replace(bytes.size() - 4096 + 8, 64, std::string(64, '\xff'));
    testenv::WriteFile(store.toStdString(), bytes);
    // Sorted folder entries, so the before-and-after comparison does not depend on directory
    // order.
    const auto names = [&folder] {
      std::vector<std::string> list;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) list.push_back(entry.path().filename().string());
      std::sort(list.begin(), list.end());
      return list;
    };
    const std::vector<std::string> before = names();
    ASSERT_EQ(before, std::vector<std::string>{"registry.sqlite"});
    // Both a read and a write must fail with the corrupt-database message, leave the folder
    // listing as it was and, checked after the loop, leave the file's bytes unchanged.
    for (const QStringList& args : {QStringList{"query", key}, QStringList{"add", key, "/v", "X", "/d", "y", "/f"}}) {
      const Result r = Reg(args, store);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.err, "ERROR: The configuration registry database is corrupt.\n");
      EXPECT_EQ(names(), before);
    }
    EXPECT_TRUE(testenv::ReadFile(store.toStdString()) == bytes);
  }
}

// A store name that is not a file is refused with what it is, and left as it was.
TEST(RegTool, AStoreNameThatIsNotAFileIsToldAsWhatItIs) {
  const std::string folder = testenv::MakeTempDir("kinds");
  // Non-regular names: a fifo, a folder, a link to an empty file and a link to nothing, plus two
  // devices below.
  ASSERT_EQ(::mkfifo((folder + "/fifo.sqlite").c_str(), 0600), 0);
  std::filesystem::create_directory(folder + "/folder.sqlite");
  testenv::WriteFile(folder + "/target.sqlite", "");
  std::filesystem::create_symlink(folder + "/target.sqlite", folder + "/link.sqlite");
  std::filesystem::create_symlink(folder + "/nothing.sqlite", folder + "/dangling.sqlite");
  struct Case {
    std::string store;
    const char* said;
  };
  const Case cases[] = {
      {folder + "/fifo.sqlite", "The name is a pipe (FIFO), not a regular file."},
      {"/dev/zero", "The name is a device, not a regular file."},
      {"/dev/null", "The name is a device, not a regular file."},
      {folder + "/folder.sqlite", "The name is a folder, not a file."},
      {folder + "/link.sqlite", "The name is a symbolic link, not a regular file."},
      {folder + "/dangling.sqlite", "The name is a symbolic link, not a regular file."},
  };
  const QString key = "HKCU\\Software\\Halvorn\\Kinds";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    struct stat before {};
    // lstat reports the name itself, not what a link points at, so only the mode of the name is
    // compared before and after.
    ASSERT_EQ(::lstat(c.store.c_str(), &before), 0);
    for (const QStringList& args : {QStringList{"query", key}, QStringList{"add", key, "/v", "X", "/d", "y", "/f"}}) {
      const Result r = Reg(args, QString::fromStdString(c.store));
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.err, std::string("ERROR: ") + c.said + "\n");
    }
    struct stat after {};
    ASSERT_EQ(::lstat(c.store.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  // The link's target stays empty, the dangling link's target is never created and no -wal appears
  // beside the fifo.
  EXPECT_EQ(testenv::ReadFile(folder + "/target.sqlite"), "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/nothing.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/fifo.sqlite-wal"));
}

// The README's examples, run as a user runs them after a build: from the source folder, by the
// path they write, in their order, on a new store. Each must succeed.
TEST(RegTool, TheReadmesExamplesWorkAsWritten) {
  std::ifstream readme(PARLANTO_SOURCE_DIR "/README.md");
  ASSERT_TRUE(readme.good());
  std::vector<std::string> commands;
  // A line whose first text is "reg " fails the test, since the tool is not on the PATH; a line
  // with both "/reg " and "'HK" is taken as a command, from its first non-space character.
  for (std::string line; std::getline(readme, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, 4, "reg ") == 0)
      ADD_FAILURE() << "a bare reg, which no user has on the PATH: " << line;
    if (start != std::string::npos && line.find("/reg ", start) != std::string::npos && line.find("'HK", start) != std::string::npos)
      commands.push_back(line.substr(start));
  }
  ASSERT_GE(commands.size(), 6u);
  // A source folder whose build is this one.
  const std::string source = testenv::MakeTempDir("source");
  std::filesystem::create_directories(source + "/build");
  std::filesystem::create_symlink(PARLANTO_BIN_DIR, source + "/build/bin");
  const QString store = QString::fromStdString(testenv::MakeTempDir("store") + "/r.sqlite");
  // Each command runs through bash -c, in README order, on one fresh store, so later commands see
  // what earlier ones wrote; each must exit with 0.
  for (const std::string& command : commands) {
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORN_REGISTRY", store);
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(QString::fromStdString(source));
    shell.start("bash", {"-c", QString::fromStdString(command)});
    ASSERT_TRUE(shell.waitForFinished(30000)) << command;
    EXPECT_EQ(shell.exitCode(), 0) << command << "\n" << shell.readAllStandardError().toStdString();
  }
}
