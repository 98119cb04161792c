#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "lasterror.h"
#include "testenv.h"

using namespace plat::files;

TEST(Files, ProgramFolderHoldsTheRunningProgram) {
  EXPECT_TRUE(std::filesystem::exists(ProgramFolder() + "/" + NamePart(ProgramPath())));
  EXPECT_EQ(ProgramName(), "platform_files_tests");
}

TEST(Files, PrivateFolderIsTightenedAndLinksRefused) {
  std::string base = testenv::MakeTempDir();
  std::string dir = base + "/a/b";
  ASSERT_TRUE(EnsurePrivateFolder(dir));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(EnsurePrivateFolder(dir));
  ::lstat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string link = base + "/link";
  ASSERT_EQ(::symlink(dir.c_str(), link.c_str()), 0);
  EXPECT_FALSE(EnsurePrivateFolder(link));
}

TEST(Files, RuntimeFolderFollowsTheEnvironment) {
  std::string dir = testenv::MakeTempDir() + "/rt";
  setenv("HALVORN_RUNTIME_DIR", dir.c_str(), 1);
  EXPECT_EQ(RuntimeFolder(), dir);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(Files, MoveNeverReplaces) {
  std::string dir = testenv::MakeTempDir();
  testenv::WriteFile(dir + "/a", "one");
  testenv::WriteFile(dir + "/b", "two");
  EXPECT_FALSE(MoveFileNoReplace(dir + "/a", dir + "/b"));
  EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(testenv::ReadFile(dir + "/b"), "two");
  EXPECT_TRUE(MoveFileNoReplace(dir + "/a", dir + "/c"));
  EXPECT_EQ(testenv::ReadFile(dir + "/c"), "one");
  EXPECT_FALSE(std::filesystem::exists(dir + "/a"));
  EXPECT_FALSE(MoveFileNoReplace(dir + "/missing", dir + "/d"));
  EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, MoveCopiesAcrossFileSystems) {
  // /dev/shm is a different file system from the scratch folder on most machines.
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP();
  std::string dir = testenv::MakeTempDir();
  std::string from = testenv::WriteFile(dir + "/a", std::string(200000, 'x'));
  std::string to = "/dev/shm/parlanto-move-" + std::to_string(::getpid());
  ASSERT_TRUE(MoveFileNoReplace(from, to));
  EXPECT_EQ(testenv::ReadFile(to).size(), 200000u);
  EXPECT_FALSE(std::filesystem::exists(from));
  std::filesystem::remove(to);
}

// A move across file systems copies in blocks that a cleared flag ends: the source stays whole
// and nothing is left under the target's name.
TEST(Files, AStoppedMoveAcrossFileSystemsLeavesTheSourceAndNoTarget) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP();
  const std::string dir = testenv::MakeTempDir();
  const std::string bytes(3 << 20, 'x');
  const std::string from = testenv::WriteFile(dir + "/a", bytes);
  const std::string to = "/dev/shm/parlanto-stopped-" + std::to_string(::getpid());
  const std::atomic<int> stopped{0};
  SetLastError(0);
  EXPECT_FALSE(MoveFileNoReplace(from, to, &stopped));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  EXPECT_EQ(testenv::ReadFile(from), bytes);
  EXPECT_FALSE(std::filesystem::exists(to));
  // Running, the same move copies it all, on the disk when it returns.
  const std::atomic<int> running{1};
  ASSERT_TRUE(MoveFileNoReplace(from, to, &running));
  EXPECT_EQ(testenv::ReadFile(to), bytes);
  EXPECT_FALSE(std::filesystem::exists(from));
  std::filesystem::remove(to);
}

// A move whose source cannot go after its copy (a folder the user may read but not write) fails
// and is undone: the file stays where it was, under that name alone, and the move says why.
TEST(Files, AMoveThatCannotRemoveItsSourceFailsAndLeavesTheFileWhereItWas) {
  if (::getuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP();
  const std::string dir = testenv::MakeTempDir();
  const std::string from = testenv::WriteFile(dir + "/kept/Story.wav", "the sound");
  ASSERT_EQ(::chmod((dir + "/kept").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(from.c_str(), 0644), 0);
  const std::string to = "/dev/shm/parlanto-unmoved-" + std::to_string(::getpid());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Inside the folder before the rights go: the folders above it are root's alone.
    if (::chdir(dir.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(3);
    SetLastError(0);
    const bool moved = MoveFileNoReplace("kept/Story.wav", to);
    ::_exit(moved ? 1 : GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testenv::ReadFile(from), "the sound");
  EXPECT_FALSE(std::filesystem::exists(to));
  std::filesystem::remove(to);
}

// A file moved in is a new file there: in a shared folder that gives its new files its own group
// (set-group-id) it takes that group, renamed on the same file system as when copied across one,
// so that the folder's other members may replace it later; in any other folder it keeps its own.
TEST(Files, AMovedFileTakesTheGroupItsSharedFolderGivesNewFiles) {
  // A group of this user's other than its own, which it may give a file.
  gid_t shared = ::getuid() == 0 ? 65534 : ::getegid();
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  for (const gid_t g : groups)
    if (shared == ::getegid()) shared = g;
  if (shared == ::getegid()) GTEST_SKIP() << "needs a second group of this user's";
  const std::string shm = "/dev/shm/parlanto-group-" + std::to_string(::getpid());
  const struct {
    const char* what;
    std::string from;
    bool sharedFolder;
  } cases[] = {
      {"renamed into a shared folder", "", true},
      {"copied into a shared folder", shm, true},
      {"renamed into a folder of its own", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.from.empty() && !std::filesystem::is_directory("/dev/shm")) continue;
    const std::string dir = testenv::MakeTempDir();
    const std::string from = testenv::WriteFile(c.from.empty() ? dir + "/Story.wav" : c.from, "the sound");
    const std::string folder = dir + "/shared";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    if (c.sharedFolder) {
      ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), shared), 0);
      ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    }
    ASSERT_TRUE(MoveFileNoReplace(from, folder + "/Story.wav"));
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/Story.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, c.sharedFolder ? shared : ::getegid());
    EXPECT_EQ(testenv::ReadFile(folder + "/Story.wav"), "the sound");
    EXPECT_FALSE(std::filesystem::exists(from));
  }
}

// Writing a file back to the disk goes in pieces a cleared flag ends; the file is untouched either way.
TEST(Files, WritingBackToTheDiskEndsAtAStop) {
  const std::string path = testenv::WriteFile(testenv::MakeTempDir() + "/w", std::string(100000, 'y'));
  const std::atomic<int> stopped{0}, running{1};
  SetLastError(0);
  EXPECT_FALSE(WriteBackToDisk(path, &stopped));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  EXPECT_TRUE(WriteBackToDisk(path, &running));
  EXPECT_TRUE(WriteBackToDisk(path));
  EXPECT_EQ(testenv::ReadFile(path), std::string(100000, 'y'));
  SetLastError(0);
  EXPECT_FALSE(WriteBackToDisk(path + "-missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, PathParts) {
  EXPECT_EQ(FolderPart("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(NamePart("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(FolderPart("c.txt"), "");
}

// What a user may name where a file is expected: only a regular file opens, and nothing blocks.
TEST(Files, OnlyRegularFilesOpenAndNothingBlocks) {
  const std::string dir = testenv::MakeTempDir();
  const std::string plain = dir + "/plain.wav", fifo = dir + "/pipe.wav";
  FILE* w = std::fopen(plain.c_str(), "wb");
  ASSERT_TRUE(w);
  std::fputs("RIFF", w);
  std::fclose(w);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Row {
    std::string path;
    bool opens;
    unsigned error;
  };
  const Row rows[] = {
      {plain, true, 0},
      {fifo, false, ERROR_NAME_IS_PIPE},  // no writer: an ordinary open would wait for good
      {"/dev/zero", false, ERROR_NAME_IS_DEVICE},
      {dir, false, ERROR_NAME_IS_FOLDER},
      {dir + "/missing.wav", false, ERROR_FILE_NOT_FOUND},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    struct stat st {};
    const int fd = OpenRegularFile(row.path, &st);
    EXPECT_EQ(fd >= 0, row.opens);
    if (fd >= 0) {
      EXPECT_EQ(st.st_size, 4);
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      ::close(fd);
    } else {
      EXPECT_EQ(GetLastError(), row.error);
    }
    FILE* f = OpenRegularFileStream(row.path);
    EXPECT_EQ(f != nullptr, row.opens);
    if (f) {
      char head[4];
      EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
      std::fclose(f);
    }
  }
}

namespace {

// A name of each kind in dir; the device node and the other user's file only when running as root.
struct NameCase {
  std::string path;
  std::uint32_t error;  // what a name that is not a regular file of ours is said to be; 0 for one
};

std::vector<NameCase> NamesOfEveryKind(const std::string& dir) {
  std::vector<NameCase> cases = {
      {testenv::WriteFile(dir + "/plain.mp3", "mine"), 0},
      {dir + "/pipe.mp3", ERROR_NAME_IS_PIPE},
      {dir + "/folder.mp3", ERROR_NAME_IS_FOLDER},
      {dir + "/link.mp3", ERROR_NAME_IS_LINK},
  };
  EXPECT_EQ(::mkfifo(cases[1].path.c_str(), 0600), 0);
  EXPECT_EQ(::mkdir(cases[2].path.c_str(), 0700), 0);
  EXPECT_EQ(::symlink(cases[0].path.c_str(), cases[3].path.c_str()), 0);
  if (::getuid() == 0) {
    const std::string device = dir + "/null.mp3";
    EXPECT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    cases.push_back({device, ERROR_NAME_IS_DEVICE});
    const std::string theirs = testenv::WriteFile(dir + "/theirs.mp3", "someone else's");
    EXPECT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    cases.push_back({theirs, ERROR_NAME_IS_OTHER_USERS});
  }
  return cases;
}

}  // namespace

// Only a regular file of this user is deleted under a name from the store or a user; anything
// else stays, and the reason says what the name is.
TEST(Files, OnlyOwnRegularFilesAreRemoved) {
  const std::string dir = testenv::MakeTempDir();
  for (const NameCase& c : NamesOfEveryKind(dir)) {
    SCOPED_TRACE(c.path);
    SetLastError(0);
    EXPECT_EQ(RemoveOwnFile(c.path), c.error == 0);
    EXPECT_EQ(GetLastError(), c.error);
    struct stat st {};
    EXPECT_EQ(::lstat(c.path.c_str(), &st) == 0, c.error != 0);
  }
  EXPECT_TRUE(RemoveOwnFile(dir + "/missing.mp3"));
}

// A file may be written under a name that is free or a regular file (a link to one included).
TEST(Files, OnlyFreeNamesAndRegularFilesTakeAFile) {
  const std::string dir = testenv::MakeTempDir();
  for (const NameCase& c : NamesOfEveryKind(dir)) {
    SCOPED_TRACE(c.path);
    const bool takes = c.error == 0 || c.error == ERROR_NAME_IS_LINK || c.error == ERROR_NAME_IS_OTHER_USERS;
    SetLastError(0);
    EXPECT_EQ(NameTakesAFile(c.path), takes);
    EXPECT_EQ(GetLastError(), takes ? 0u : c.error);
  }
  EXPECT_TRUE(NameTakesAFile(dir + "/missing.mp3"));
  EXPECT_FALSE(NameTakesAFile(dir + "/plain.mp3/below"));
}

namespace {

struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
};

Owner OwnerOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
  return {st.st_uid, st.st_gid};
}

void PrintTo(const Owner& owner, std::ostream* out) { *out << owner.uid << ":" << owner.gid; }

// What a link holds; empty when the name is no link.
std::string LinkText(const std::string& path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A working file is hidden beside its target and takes the target's name in one rename, with the
// old file's permissions; until then the old file stays as it was.
TEST(Files, AWorkingFileReplacesItsTargetOnlyWhenPlaced) {
  const std::string dir = testenv::MakeTempDir();
  const std::string target = dir + "/Song.mp3";
  testenv::WriteFile(target, "the old one");
  ::chmod(target.c_str(), 0640);
  const std::string working = CreateWorkingFile(target);
  ASSERT_FALSE(working.empty());
  EXPECT_EQ(FolderPart(working), dir + "/");
  EXPECT_EQ(NamePart(working).rfind(".Song.mp3.", 0), 0u) << working;
  testenv::WriteFile(working, "the new one");
  EXPECT_EQ(testenv::ReadFile(target), "the old one");
  ASSERT_TRUE(PlaceWorkingFile(working, target));
  EXPECT_EQ(testenv::ReadFile(target), "the new one");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"Song.mp3"});
  // Nothing of it is left for a later start to find.
  const std::string records = std::string(std::getenv("XDG_CONFIG_HOME")) + "/halvorn/working/" + ProgramName();
  EXPECT_TRUE(std::filesystem::is_empty(records));
  EXPECT_TRUE(CreateWorkingFile(dir + "/missing-folder/x.mp3").empty());

  // Whatever else came under the name meanwhile stays; the working file is left to the caller.
  for (const NameCase& c : NamesOfEveryKind(testenv::MakeTempDir())) {
    if (c.error != ERROR_NAME_IS_PIPE && c.error != ERROR_NAME_IS_FOLDER && c.error != ERROR_NAME_IS_DEVICE) continue;
    SCOPED_TRACE(c.path);
    const std::string next = CreateWorkingFile(c.path);
    ASSERT_FALSE(next.empty());
    struct stat before {}, after {};
    ASSERT_EQ(::lstat(c.path.c_str(), &before), 0);
    EXPECT_FALSE(PlaceWorkingFile(next, c.path));
    EXPECT_EQ(GetLastError(), c.error);
    ASSERT_EQ(::lstat(c.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(std::filesystem::exists(next));
    ::unlink(next.c_str());
    ForgetWorkingFile(next);
  }
}

// Every way a user's file is replaced: a working file filled by its caller and placed, and bytes
// written whole (a link standing for its name, or for the file it names). The replaced file's
// mode, owner and group are kept and a new one gets the mode asked for; only a regular file is
// replaced, and a write that fails leaves the old file as it was. Nothing is left beside the file
// either way.
TEST(Files, EveryReplacementKeepsTheModeAndReplacesOnlyAFile) {
  struct Road {
    const char* what;
    bool followsLinks;
    std::function<bool(const std::string& target, const std::string& bytes)> replace;
  };
  const Road roads[] = {
      {"a placed working file", true,
       [](const std::string& target, const std::string& bytes) {
         const std::string working = CreateWorkingFile(target);
         if (working.empty()) return false;
         testenv::WriteFile(working, bytes);
         if (PlaceWorkingFile(working, target)) return true;
         ::unlink(working.c_str());
         ForgetWorkingFile(working);
         return false;
       }},
      {"written whole", false, [](const std::string& target,
                           const std::string& bytes) { return ReplaceFileWhole(target, bytes, 0640, false); }},
      {"written whole through a link", true, [](const std::string& target, const std::string& bytes) {
         return ReplaceFileWhole(target, bytes, 0640, true);
       }},
  };
  // This user's file, and where the test may give it away (as root) another user's in another
  // group, whose members lose nothing by the replacement.
  std::vector<Owner> owners = {{::getuid(), ::getgid()}};
  if (::getuid() == 0) owners.push_back({65534, 65534});
  const std::string records = std::string(std::getenv("XDG_CONFIG_HOME")) + "/halvorn/working/" + ProgramName();
  testenv::ScopedUmask mask(022);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const std::string dir = testenv::MakeTempDir();
    const std::string target = testenv::WriteFile(dir + "/Story.wav", "old");
    for (const Owner& owner : owners) {
      for (const unsigned mode : {0600u, 0640u, 0604u, 0664u}) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode << std::dec << ", owner " << owner.uid
                                        << ":" << owner.gid);
        ASSERT_EQ(::chown(target.c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(road.replace(target, "new " + std::to_string(mode)));
        EXPECT_EQ(testenv::ReadFile(target), "new " + std::to_string(mode));
        EXPECT_EQ(testenv::ModeOf(target), mode);
        EXPECT_EQ(OwnerOf(target), owner);
      }
    }
    const unsigned newMode = std::string(road.what) == "a placed working file" ? 0644u : 0640u;
    ASSERT_TRUE(road.replace(dir + "/New.wav", "made"));
    EXPECT_EQ(testenv::ModeOf(dir + "/New.wav"), newMode);
    EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"New.wav", "Story.wav"}));

    // A link, relative or not, stands for the file it names where the road follows links: that
    // one is replaced whole in its own folder, keeping its mode, owner and group, and a link to
    // no file yet makes the file it names; the links stay. Written whole without following, the
    // link itself is replaced and the file it names stays as it was.
    {
      const std::string links = testenv::MakeTempDir(), files = testenv::MakeTempDir();
      const std::string named = testenv::WriteFile(files + "/Story.wav", "old");
      const Owner owner = owners.back();
      ASSERT_EQ(::chown(named.c_str(), owner.uid, owner.gid), 0);
      ASSERT_EQ(::chmod(named.c_str(), 0664), 0);
      const std::string relative = "../" + NamePart(files) + "/Story.wav", absent = files + "/Made.wav";
      ASSERT_EQ(::symlink(relative.c_str(), (links + "/Story.wav").c_str()), 0);
      ASSERT_EQ(::symlink(absent.c_str(), (links + "/Made.wav").c_str()), 0);
      ASSERT_TRUE(road.replace(links + "/Story.wav", "through"));
      ASSERT_TRUE(road.replace(links + "/Made.wav", "made through"));
      if (road.followsLinks) {
        EXPECT_EQ(LinkText(links + "/Story.wav"), relative);
        EXPECT_EQ(LinkText(links + "/Made.wav"), absent);
        EXPECT_EQ(testenv::ReadFile(named), "through");
        EXPECT_EQ(testenv::ModeOf(named), 0664u);
        EXPECT_EQ(OwnerOf(named), owner);
        EXPECT_EQ(testenv::ReadFile(absent), "made through");
        EXPECT_EQ(testenv::ModeOf(absent), newMode);
        EXPECT_EQ(NamesIn(files), (std::vector<std::string>{"Made.wav", "Story.wav"}));
      } else {
        EXPECT_EQ(LinkText(links + "/Story.wav"), "");
        EXPECT_EQ(testenv::ReadFile(links + "/Story.wav"), "through");
        EXPECT_EQ(testenv::ReadFile(named), "old");
        EXPECT_EQ(NamesIn(files), std::vector<std::string>{"Story.wav"});
      }
      EXPECT_EQ(NamesIn(links), (std::vector<std::string>{"Made.wav", "Story.wav"}));
      if (road.followsLinks) {
        EXPECT_TRUE(FileCanBeMade(links + "/Made.wav"));
      }
    }

    // A link to no file in a folder that is missing, or (where the test may act as another user)
    // one the user may not write to: where the road follows links nothing is made anywhere, the
    // link stays, and the reason says that the link is why; FileCanBeMade tells so beforehand.
    if (road.followsLinks) {
      const std::string base = testenv::MakeTempDir();
      ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((base + "/links").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((base + "/closed").c_str(), 0755), 0);
      ASSERT_EQ(::symlink("../closed/gone/Lost.wav", (base + "/links/Lost.wav").c_str()), 0);
      ASSERT_EQ(::symlink("../closed/Shut.wav", (base + "/links/Shut.wav").c_str()), 0);
      struct Row {
        const char* name;
        std::uint32_t error;
        bool asAnotherUser;
      };
      const Row rows[] = {{"links/Lost.wav", ERROR_LINK_FOLDER_MISSING, false},
                          {"links/Shut.wav", ERROR_LINK_FOLDER_DENIED, true}};
      for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asAnotherUser && ::getuid() != 0) continue;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          if (::chdir(base.c_str()) != 0) ::_exit(10);
          if (row.asAnotherUser && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(11);
          SetLastError(0);
          if (FileCanBeMade(row.name) || GetLastError() != row.error) ::_exit(12);
          SetLastError(0);
          if (road.replace(row.name, "new") || GetLastError() != row.error) ::_exit(13);
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(NamesIn(base + "/closed").empty());
        EXPECT_EQ(NamesIn(base + "/links"), (std::vector<std::string>{"Lost.wav", "Shut.wav"}));
      }
      EXPECT_EQ(LinkText(base + "/links/Lost.wav"), "../closed/gone/Lost.wav");
    }

    // A pipe, a folder, a device, or a link to one of them, is no file to replace.
    for (const NameCase& c : NamesOfEveryKind(testenv::MakeTempDir())) {
      if (c.error != ERROR_NAME_IS_PIPE && c.error != ERROR_NAME_IS_FOLDER && c.error != ERROR_NAME_IS_DEVICE) continue;
      for (const bool linked : {false, true}) {
        const std::string name = linked ? c.path + ".link" : c.path;
        if (linked) {
          ASSERT_EQ(::symlink(c.path.c_str(), name.c_str()), 0);
        }
        SCOPED_TRACE(name);
        const std::vector<std::string> before = NamesIn(plat::files::FolderPart(name));
        struct stat was {}, is {};
        ASSERT_EQ(::lstat(name.c_str(), &was), 0);
        SetLastError(0);
        EXPECT_FALSE(road.replace(name, "new"));
        EXPECT_EQ(GetLastError(), c.error);
        ASSERT_EQ(::lstat(name.c_str(), &is), 0);
        EXPECT_EQ(is.st_ino, was.st_ino);
        EXPECT_EQ(NamesIn(plat::files::FolderPart(name)), before);
      }
    }
    EXPECT_TRUE(std::filesystem::is_empty(records));
  }
  // A write cut short (a full disk) replaces nothing.
  const std::string dir = testenv::MakeTempDir();
  const std::string target = testenv::WriteFile(dir + "/Story.wav", "old");
  ::chmod(target.c_str(), 0600);
  for (const bool followLink : {false, true}) {
    SetLastError(0);
    {
      testenv::FileSizeLimit limit(100);
      EXPECT_FALSE(ReplaceFileWhole(target, std::string(100000, 'x'), 0644, followLink));
    }
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(testenv::ReadFile(target), "old");
    EXPECT_EQ(testenv::ModeOf(target), 0600u);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"Story.wav"});
    EXPECT_TRUE(std::filesystem::is_empty(records));
  }
}

// A user who is not root replaces a file of another user as their own, but never takes a file
// from its group: where they may not give the new file the old one's group (they are not one of
// it), nothing is replaced and the reason says so.
TEST(Files, AGroupTheUserMayNotGiveStaysWithTheOldFile) {
  if (::getuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kUser = 65534;
  constexpr gid_t kTheirGroup = 65534;
  struct Case {
    const char* what;
    Owner before;
    bool placed;
    Owner after;
  };
  const Case cases[] = {
      {"another user's file in a group of the user's", {0, kTheirGroup}, true, {kUser, kTheirGroup}},
      {"the user's file in a group they are not one of", {kUser, 0}, false, {kUser, 0}},
      {"another user's file and group", {0, 0}, false, {0, 0}},
  };
  for (const bool whole : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (whole ? ", written whole" : ", a placed working file"));
      const std::string dir = testenv::MakeTempDir();
      ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
      const std::string target = testenv::WriteFile(dir + "/Story.txt", "old");
      ASSERT_EQ(::chown(target.c_str(), c.before.uid, c.before.gid), 0);
      ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Inside the folder before the rights go: the folders above it are root's alone.
        const gid_t groups[] = {kTheirGroup};
        if (::chdir(dir.c_str()) != 0 || ::setgroups(1, groups) != 0 || ::setgid(kTheirGroup) != 0 ||
            ::setuid(kUser) != 0)
          ::_exit(3);
        bool placed = false;
        if (whole) {
          placed = ReplaceFileWhole("Story.txt", "new", 0644, true);
        } else {
          const std::string working = CreateWorkingFile("Story.txt");
          const int fd = working.empty() ? -1 : ::open(working.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0 || ::write(fd, "new", 3) != 3 || ::close(fd) != 0) ::_exit(4);
          placed = PlaceWorkingFile(working, "Story.txt");
          if (!placed) ::unlink(working.c_str());
        }
        // Never back into the test: the parent reads the outcome.
        ::_exit(placed ? 0 : GetLastError() == ERROR_GROUP_NOT_KEPT ? 1 : 2);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.placed ? 0 : 1);
      EXPECT_EQ(testenv::ReadFile(target), c.placed ? "new" : "old");
      EXPECT_EQ(OwnerOf(target), c.after);
      EXPECT_EQ(testenv::ModeOf(target), 0664u);
      EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"Story.txt"});
    }
  }
}

// Files the user keeps get the mode of any file the user makes, whether they are complete or cut
// short; only the hidden working file is private. A cut-short file never replaces one.
TEST(Files, KeptFilesGetTheUsualModeAndOnlyWorkingFilesArePrivate) {
  struct Case {
    const char* what;
    unsigned umask;
    bool complete;
    bool old;  // a file of the target's name is there before
    const char* left;
    unsigned mode;
    bool link = false;  // the target is a link to no file yet, in a folder of its own
  };
  const Case cases[] = {
      {"complete", 022, true, false, "new", 0644},
      {"complete, group may write", 002, true, false, "new", 0664},
      {"cut short", 022, false, false, "new", 0644},
      {"cut short, group may write", 002, false, false, "new", 0664},
      {"cut short over an old file", 022, false, true, "old", 0640},
      {"complete, through a link to no file yet", 022, true, false, "new", 0644, true},
      {"cut short, through a link to no file yet", 022, false, false, "new", 0644, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::ScopedUmask mask(c.umask);
    const std::string dir = testenv::MakeTempDir();
    const std::string target = dir + "/Song.mp3";
    if (c.link) {
      ASSERT_EQ(::mkdir((dir + "/kept").c_str(), 0755), 0);
      ASSERT_EQ(::symlink("kept/Song.mp3", target.c_str()), 0);
    }
    if (c.old) {
      testenv::WriteFile(target, "old");
      ::chmod(target.c_str(), 0640);
    }
    const std::string working = CreateWorkingFile(target);
    ASSERT_FALSE(working.empty());
    EXPECT_EQ(testenv::ModeOf(working), 0600u);
    testenv::WriteFile(working, "new");
    EXPECT_EQ(NewFileMode(), 0666u & ~c.umask);
    EXPECT_EQ(c.complete ? PlaceWorkingFile(working, target) : KeepCutShortWorkingFile(working, target), !c.old);
    EXPECT_EQ(testenv::ReadFile(target), c.left);
    EXPECT_EQ(testenv::ModeOf(target), c.mode);
    if (c.link) {
      EXPECT_EQ(LinkText(target), "kept/Song.mp3");
      EXPECT_EQ(NamesIn(dir + "/kept"), std::vector<std::string>{"Song.mp3"});
    } else {
      EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"Song.mp3"});
    }
  }
}

// What a killed run left behind goes at the next start; a running instance's files, files of
// other forms and links stay.
TEST(Files, LeftoverWorkingFilesOfEndedRunsAreRemoved) {
  const std::string dir = testenv::MakeTempDir();
  const std::string records = std::string(std::getenv("XDG_CONFIG_HOME")) + "/halvorn/working/" + ProgramName();
  const std::string mine = CreateWorkingFile(dir + "/Mine.wav");
  ASSERT_FALSE(mine.empty());
  const pid_t child = ::fork();
  if (child == 0) {
    // Killed in the middle of its work: nothing is forgotten or placed.
    const std::string left = CreateWorkingFile(dir + "/Killed.wav");
    ::_exit(left.empty() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Records of ended runs that name what is no working file of ours.
  testenv::WriteFile(dir + "/Story.wav", "the user's");
  testenv::WriteFile(dir + "/.target.wav.AbC123", "linked to");
  ASSERT_EQ(::symlink((dir + "/.target.wav.AbC123").c_str(), (dir + "/.link.wav.XyZ789").c_str()), 0);
  testenv::WriteFile(records + "/1-1.aaaaaa", dir + "/Story.wav");
  testenv::WriteFile(records + "/1-1.bbbbbb", dir + "/.link.wav.XyZ789");
  testenv::WriteFile(records + "/1-1.cccccc", "");
  ASSERT_EQ(NamesIn(records).size(), 5u);

  RemoveLeftoverWorkingFiles();
  std::vector<std::string> left = NamesIn(dir);
  EXPECT_EQ(left.size(), 4u);
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(dir + "/Story.wav"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/.link.wav.XyZ789"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/.target.wav.AbC123"));
  for (const std::string& name : left) EXPECT_EQ(name.find(".Killed.wav."), std::string::npos) << name;
  EXPECT_EQ(NamesIn(records).size(), 1u);  // only the running one's
  ::unlink(mine.c_str());
  ForgetWorkingFile(mine);
  EXPECT_TRUE(std::filesystem::is_empty(records));
}

namespace {

// The state letter of a process ("Z" for one ended but not yet collected), "" when it is gone.
std::string ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren == std::string::npos || paren + 3 > text.size() ? std::string() : text.substr(paren + 2, 1);
}

// Records of `pid` in a program's record folder.
std::vector<std::string> RecordsOf(const std::string& folder, pid_t pid) {
  std::vector<std::string> found;
  for (const std::string& name : NamesIn(folder))
    if (name.rfind(std::to_string(pid) + "-", 0) == 0) found.push_back(folder + "/" + name);
  return found;
}

}  // namespace

// Any program of the suite, at its start, removes what the ended runs of every program recorded:
// a run killed a moment ago whose parent has not collected it yet has ended too. A run that goes
// on keeps its files, whichever program it is.
TEST(Files, LeftoversOfEveryProgramGoOnceTheirRunHasEnded) {
  const std::string working = std::string(std::getenv("XDG_CONFIG_HOME")) + "/halvorn/working/";
  const std::string mine = working + ProgramName(), other = working + "sonrafel-other";
  std::filesystem::create_directories(other);
  struct Case {
    const char* what;
    bool otherProgram;
    bool ended;     // the run ended before the start looks
    bool collected; // and its parent has collected it
  };
  const Case cases[] = {
      {"this program, killed, not yet collected", false, true, false},
      {"another program, killed and collected", true, true, true},
      {"another program, killed, not yet collected", true, true, false},
      {"another program, still running", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testenv::MakeTempDir();
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      const bool made = !CreateWorkingFile(dir + "/Story.wav").empty();
      char done = made ? 1 : 0;
      if (::write(fromChild[1], &done, 1) != 1) ::_exit(1);
      // Runs until told to end.
      char go;
      (void)::read(toChild[0], &go, 1);
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char made = 0;
    ASSERT_EQ(::read(fromChild[0], &made, 1), 1);
    ::close(fromChild[0]);
    ASSERT_EQ(made, 1);
    std::vector<std::string> records = RecordsOf(mine, child);
    ASSERT_EQ(records.size(), 1u);
    if (c.otherProgram) {
      const std::string moved = other + "/" + plat::files::NamePart(records[0]);
      ASSERT_EQ(::rename(records[0].c_str(), moved.c_str()), 0);
      records[0] = moved;
    }
    if (c.ended) {
      ::close(toChild[1]);
      ASSERT_TRUE(testenv::SpinUntil([child] { return ProcessState(child) == "Z"; }));
      if (c.collected) {
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
      }
    }
    ASSERT_EQ(NamesIn(dir).size(), 1u);

    RemoveLeftoverWorkingFiles();
    EXPECT_EQ(NamesIn(dir).empty(), c.ended);
    EXPECT_EQ(std::filesystem::exists(records[0]), !c.ended);

    if (!c.ended) ::close(toChild[1]);
    if (!c.collected) {
      ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    }
    RemoveLeftoverWorkingFiles();
    EXPECT_TRUE(NamesIn(dir).empty());
  }
  // Another program's work folder goes by that program's name for it; one of this program's
  // name in that program's records is no folder it made.
  const std::string parent = testenv::MakeTempDir("temp");
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended);
  const std::string theirs = parent + "/sonrafel-other-" + dead + "-a1B2c3";
  const std::string alike = parent + "/" + ProgramName() + "-" + dead + "-d4E5f6";
  testenv::WriteFile(theirs + "/Story.wav", "build");
  testenv::WriteFile(alike + "/Story.wav", "user");
  testenv::WriteFile(other + "/" + dead + "-1.eeeeee", theirs + std::string("\0Story.wav", 10));
  testenv::WriteFile(other + "/" + dead + "-1.ffffff", alike);
  RemoveLeftoverWorkingFiles();
  EXPECT_FALSE(std::filesystem::exists(theirs));
  EXPECT_EQ(testenv::ReadFile(alike + "/Story.wav"), "user");
  EXPECT_TRUE(std::filesystem::is_empty(other));
  std::filesystem::remove(other);
}

// The default temporary folder: the user's cache first (a relative XDG_CACHE_HOME counts as
// unset); in a shared folder such as /tmp only a folder that is ours, never a name someone else
// made first or a link, and the same one at every start, so nothing is left behind per run.
TEST(Files, TemporaryFolderIsNeverSomeoneElsesName) {
  const std::string cache = testenv::MakeTempDir("cache");
  const std::string home = testenv::MakeTempDir("home");
  const std::string shared = testenv::MakeTempDir("tmp");
  const std::string uid = std::to_string(::getuid());
  const std::string elsewhere = testenv::MakeTempDir("elsewhere");
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string keptCache = oldCache ? oldCache : "", keptHome = oldHome ? oldHome : "";
  setenv("TMPDIR", shared.c_str(), 1);
  setenv("HOME", home.c_str(), 1);

  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(UserTempFolder(), cache + "/halvorn");
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(UserTempFolder(), home + "/.cache/halvorn");
  EXPECT_FALSE(std::filesystem::exists("relative"));

  // No usable cache folder: the shared folder's name when it is ours.
  setenv("XDG_CACHE_HOME", testenv::WriteFile(cache + "/a-file", "x").c_str(), 1);
  setenv("HOME", "relative-home", 1);
  EXPECT_EQ(UserTempFolder(), shared + "/halvorn-" + uid);

  // The name is a link planted by someone: the next of the fixed names, at every start the same.
  std::filesystem::remove_all(shared + "/halvorn-" + uid);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (shared + "/halvorn-" + uid).c_str()), 0);
  const std::string made = UserTempFolder();
  EXPECT_EQ(made, shared + "/halvorn-" + uid + "-1");
  struct stat st {};
  ASSERT_EQ(::lstat(made.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(UserTempFolder(), made);
  EXPECT_EQ(NamesIn(shared).size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

  // Every fixed name taken: a folder of one run's own, gone with the run.
  for (int n = 1; n < 10; ++n) {
    const std::string name = shared + "/halvorn-" + uid + "-" + std::to_string(n);
    std::filesystem::remove_all(name);
    ASSERT_EQ(::symlink(elsewhere.c_str(), name.c_str()), 0);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Runs at exit after the run's folder has gone, before the test's own scratch folder would.
    static int childStatus = 1;
    std::atexit([] { ::_exit(childStatus); });
    const std::string own = UserTempFolder();
    const bool ok = own.rfind(shared + "/halvorn-" + uid + "-", 0) == 0 && std::filesystem::is_directory(own) &&
                    !testenv::WriteFile(own + "/Story.wav", "left at exit").empty();
    childStatus = ok ? 0 : 1;
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(NamesIn(shared).size(), 10u);

  setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
  setenv("HOME", keptHome.c_str(), 1);
  unsetenv("TMPDIR");
}

// A build's own folder: never a name that exists, its recorded files removed and then the folder,
// a link inside it removed without touching what it points to.
TEST(Files, WorkFoldersAreNewAndGoWithTheirFiles) {
  const std::string parent = testenv::MakeTempDir("shared");
  const std::string user = testenv::WriteFile(parent + "/Story.wav", "mine");
  const std::string a = MakeWorkFolder(parent + "/"), b = MakeWorkFolder(parent);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(FolderPart(a), parent + "/");
  struct stat st {};
  ASSERT_EQ(::lstat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  for (const char* name : {"Story.wav", "Story_Step1_Speech.wav", "Story.mp3"}) RecordWorkFolderFile(a + "/" + name);
  testenv::WriteFile(a + "/Story.wav", "build");
  testenv::WriteFile(a + "/Story_Step1_Speech.wav", "step");
  ASSERT_EQ(::symlink(user.c_str(), (a + "/Story.mp3").c_str()), 0);
  EXPECT_TRUE(RemoveWorkFolder(a));
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_EQ(testenv::ReadFile(user), "mine");
  EXPECT_TRUE(RemoveWorkFolder(a));  // gone already
  // Only the files the build recorded go: a pipe under a recorded name stays, so does a file the
  // user put there, and the folder with them.
  for (const char* name : {"Story.wav", "Story_Step1_Speech.wav"}) RecordWorkFolderFile(b + "/" + name);
  ASSERT_EQ(::mkfifo((b + "/Story.wav").c_str(), 0600), 0);
  testenv::WriteFile(b + "/Story_Step1_Speech.wav", "step");
  testenv::WriteFile(b + "/mynotes.txt", "user");
  EXPECT_FALSE(RemoveWorkFolder(b));
  EXPECT_TRUE(std::filesystem::is_fifo(b + "/Story.wav"));
  EXPECT_FALSE(std::filesystem::exists(b + "/Story_Step1_Speech.wav"));
  EXPECT_EQ(testenv::ReadFile(b + "/mynotes.txt"), "user");
  std::filesystem::remove_all(b);
  // A name outside this run's work folders is no build's: recording it leaves nothing to remove.
  RecordWorkFolderFile(user);
  EXPECT_EQ(testenv::ReadFile(user), "mine");

  EXPECT_TRUE(MakeWorkFolder(parent + "/missing").empty());
  EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

// At start only the work folders that ended runs of this program recorded go, with the files the
// run recorded inside (a working file made there too); folders merely named alike (a user's
// drafts, a hand-made one of a dead pid), a running one's and this run's stay, and so does
// whatever else is found inside a recorded one, which keeps that folder.
TEST(Files, LeftoverWorkFoldersOfEndedRunsAreRemoved) {
  const std::string parent = testenv::MakeTempDir("temp");
  const std::string records = std::string(std::getenv("XDG_CONFIG_HOME")) + "/halvorn/working/" + ProgramName();
  const std::string made = testenv::InAKilledRun([&] {
    // Killed in the middle of two builds: nothing is removed or forgotten.
    const std::string plain = MakeWorkFolder(parent), crowded = MakeWorkFolder(parent);
    bool ok = !plain.empty() && !crowded.empty();
    RecordWorkFolderFile(plain + "/Story.wav");
    RecordWorkFolderFile(plain + "/Story_Step2_Speech.wav");  // named, never made
    RecordWorkFolderFile(crowded + "/Story.mp3");
    ok = ok && !testenv::WriteFile(plain + "/Story.wav", "build").empty();
    ok = ok && !CreateWorkingFile(plain + "/Story.mp3").empty();
    ok = ok && !testenv::WriteFile(crowded + "/Story.mp3", "build").empty();
    return ok ? std::to_string(::getpid()) + "\n" + plain + "\n" + crowded + "\n" : std::string();
  });
  ASSERT_FALSE(made.empty());
  std::istringstream lines(made);
  std::string pid, plain, crowded;
  std::getline(lines, pid);
  const pid_t child = static_cast<pid_t>(std::stol(pid));
  std::getline(lines, plain);
  std::getline(lines, crowded);
  // The user put notes and a folder of notes into one of them meanwhile.
  testenv::WriteFile(crowded + "/notes/chapter1.txt", "user");
  testenv::WriteFile(crowded + "/mynotes.txt", "user");

  const std::string program = ProgramName(), dead = std::to_string(child);
  const std::vector<std::string> kept = {
      parent + "/" + program + "-2024-drafts/chapter1.txt",
      parent + "/" + program + "-1999-backup/notes.txt",
      parent + "/" + program + "-" + dead + "-a1B2c3/Story.wav",  // the same form, never recorded
      parent + "/" + program + "-1-a1B2c3/Story.wav",
  };
  for (const std::string& file : kept) testenv::WriteFile(file, "user");
  const std::string running = MakeWorkFolder(parent);
  ASSERT_FALSE(running.empty());
  RecordWorkFolderFile(running + "/Story.wav");
  testenv::WriteFile(running + "/Story.wav", "this run's");
  // A record of an ended run naming a user's folder of another run's form.
  testenv::WriteFile(records + "/1-1.dddddd", parent + "/" + program + "-2024-drafts");

  RemoveLeftoverWorkingFiles();
  EXPECT_FALSE(std::filesystem::exists(plain));
  EXPECT_FALSE(std::filesystem::exists(crowded + "/Story.mp3"));
  EXPECT_EQ(testenv::ReadFile(crowded + "/notes/chapter1.txt"), "user");
  EXPECT_EQ(testenv::ReadFile(crowded + "/mynotes.txt"), "user");
  for (const std::string& file : kept) EXPECT_EQ(testenv::ReadFile(file), "user") << file;
  EXPECT_EQ(testenv::ReadFile(running + "/Story.wav"), "this run's");
  EXPECT_EQ(NamesIn(records).size(), 1u);  // only the running one's
  EXPECT_TRUE(RemoveWorkFolder(running));
  EXPECT_TRUE(std::filesystem::is_empty(records));
}

namespace {

// Runs `work` in a child that is killed at its `n`th open of a file in one of `folders` (held
// there by a permission watch, so the kill lands exactly then). True when the kill came; false
// when the child got through first. Skips where the watch needs rights the test does not have.
bool KilledAtOpen(const std::vector<std::string>& folders, int n, const std::function<void()>& work) {
  const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
  if (watch < 0) throw std::runtime_error("no permission watch");
  for (const std::string& folder : folders)
    if (::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0)
      throw std::runtime_error("no permission watch");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(watch);
    work();
    ::_exit(0);  // as a kill would: nothing forgotten, nothing cleaned
  }
  bool killed = false;
  for (int seen = 0;;) {
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 50) == 0) {
      if (::waitpid(child, nullptr, WNOHANG) == child) break;
      continue;
    }
    alignas(fanotify_event_metadata) char buffer[4096];
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) break;
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
      if (event->pid == child && ++seen == n) {
        ::kill(child, SIGKILL);
        killed = true;
      }
      const fanotify_response answer{event->fd, FAN_ALLOW};
      (void)!::write(watch, &answer, sizeof answer);
      ::close(event->fd);
    }
    if (killed) {
      ::waitpid(child, nullptr, 0);
      break;
    }
  }
  ::close(watch);
  return killed;
}

}  // namespace

// A run killed at any moment of making a working file or a work folder leaves nothing that the
// next start does not remove: each is recorded before it exists.
TEST(Files, AKillWhileAWorkingFileIsMadeLeavesNothingBehind) {
  const std::string records = std::string(std::getenv("XDG_CONFIG_HOME")) + "/halvorn/working/" + ProgramName();
  ASSERT_TRUE(EnsurePrivateFolder(records));
  const struct {
    const char* what;
    std::function<bool(const std::string& folder)> make;
  } roads[] = {
      {"working file", [](const std::string& dir) { return !CreateWorkingFile(dir + "/doc.txt").empty(); }},
      {"whole replacement", [](const std::string& dir) { return ReplaceFileWhole(dir + "/doc.txt", "new", 0644, true); }},
      {"work folder", [](const std::string& dir) { return !MakeWorkFolder(dir).empty(); }},
  };
  for (const auto& road : roads) {
    bool through = false;
    for (int n = 1; !through && n < 20; ++n) {
      SCOPED_TRACE(std::string(road.what) + ", killed at open " + std::to_string(n));
      const std::string dir = testenv::MakeTempDir("kill");
      testenv::WriteFile(dir + "/doc.txt", "old");
      try {
        through = !KilledAtOpen({dir, records}, n, [&] { road.make(dir); });
      } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what();
      }
      RemoveLeftoverWorkingFiles();
      EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"doc.txt"});
      const std::string text = testenv::ReadFile(dir + "/doc.txt");
      EXPECT_TRUE(text == "old" || text == "new") << text;
      EXPECT_TRUE(std::filesystem::is_empty(records));
    }
    EXPECT_TRUE(through);
  }
}
