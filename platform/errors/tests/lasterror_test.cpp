/*
 * Checks the per-thread storage of the last error, the errno table with its fallback, and the text
 * lookup's line ending and empty result.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "lasterror.h"

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_CANCELLED);
  std::uint32_t seen = 99;
  // A fresh thread must read 0, and its SetLastError(5) must leave this thread's ERROR_CANCELLED
  // in place.
  std::thread([&] { seen = GetLastError(); SetLastError(5); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ERROR_CANCELLED));
}

TEST(LastError, ErrnoMapping) {
  struct Row { int err; std::uint32_t code; };
  const Row rows[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {ENOMEM, 8},
                      {ENOSPC, 112}, {EEXIST, 183}, {ECANCELED, 1223}, {-12345, 31}};
  for (const auto& r : rows) EXPECT_EQ(ErrnoToWin32(r.err), r.code) << r.err;
}

TEST(LastError, TextsEndWithLineBreakAndUnknownIsEmpty) {
  EXPECT_EQ(SystemErrorText(1223), "The operation was canceled by the user.\r\n");
  EXPECT_EQ(SystemErrorText(2), "The system cannot find the file specified.\r\n");
  EXPECT_EQ(SystemErrorText(0xDEAD), "");
}
