#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
      {fifo, false, ERROR_BAD_FORMAT},  // no writer: an ordinary open would wait for good
      {"/dev/zero", false, ERROR_BAD_FORMAT},
      {dir, false, ERROR_DIRECTORY},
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
