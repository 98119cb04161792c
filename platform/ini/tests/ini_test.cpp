#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <string>

#include "ini.h"
#include "lasterror.h"
#include "testenv.h"

namespace fs = std::filesystem;
using plat::ini::Profile;

namespace {

struct GetCase {
  const char* file;
  const char* section;
  const char* key;
  std::size_t buffer;
  std::string expected;
};

TEST(IniGet, Table) {
  const std::string longValue(300, 'x');
  const GetCase cases[] = {
      // Nothing there: the default.
      {"", "Scheme", "Rate", 256, "dflt"},
      {"[Other]\nRate=1\n", "Scheme", "Rate", 256, "dflt"},
      {"[Scheme]\nTempo=1\n", "Scheme", "Rate", 256, "dflt"},
      {"Rate=1\n[Scheme]\n", "Scheme", "Rate", 256, "dflt"},
      // Names in any case, blanks around names and values.
      {"[SCHEME]\nRATE=5\n", "Scheme", "rate", 256, "5"},
      {"  [ Scheme ]  \n  Rate  =  -7  \n", "scheme", "RATE", 256, "-7"},
      // The first key wins, and the first section of that name.
      {"[Scheme]\nRate=1\nrate=2\n", "Scheme", "Rate", 256, "1"},
      {"[Scheme]\nRate=1\n[scheme]\nRate=2\nTempo=3\n", "Scheme", "Tempo", 256, "dflt"},
      // Comment lines are no keys; a value is read whole, ";" included.
      {"[Scheme]\n;Rate=9\n  ; Rate=8\nRate=1\n", "Scheme", "Rate", 256, "1"},
      {"[Scheme]\nToken=a;b ; c=d\n", "Scheme", "Token", 256, "a;b ; c=d"},
      {"[Scheme]\nToken=\n", "Scheme", "Token", 256, ""},
      // CRLF files and a byte order mark.
      {"[Scheme]\r\nRate=4\r\n", "Scheme", "Rate", 256, "4"},
      {"\xEF\xBB\xBF[Scheme]\nRate=4", "Scheme", "Rate", 256, "4"},
      // Values are cut to the buffer, never inside a character; so is the default.
      {"[S]\nK=\xC3\xA9\xC3\xA9\n", "S", "K", 4, "\xC3\xA9"},
      {"[S]\nK=abc\n", "S", "K", 1, ""},
      {"[S]\n", "S", "K", 3, "df"},
  };
  for (const GetCase& c : cases) {
    Profile p;
    p.Parse(c.file);
    EXPECT_EQ(p.Get(c.section, c.key, "dflt", c.buffer), c.expected) << c.file;
  }
  Profile p;
  p.Parse("[S]\nK=" + longValue + "\n");
  EXPECT_EQ(p.Get("S", "K", "", 256), longValue.substr(0, 255));
}

struct SetCase {
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST(IniSet, Table) {
  const SetCase cases[] = {
      {"", "Scheme", "Rate", "5", "[Scheme]\nRate=5\n"},
      // In place, with the file's spelling of the key; blank and comment lines and other
      // sections stay as they were.
      {"; mine\n[Scheme]\n\n rate = 1 \n; note\nVolume=3\n\n[Other]\nRate=9\n", "SCHEME", "Rate", "5",
       "; mine\n[Scheme]\n\nrate=5\n; note\nVolume=3\n\n[Other]\nRate=9\n"},
      {"[S]\nA=1\nA=2\n", "S", "a", "9", "[S]\nA=9\nA=2\n"},
      // A new key at the end of its section, before the blank lines that part it from the next.
      {"[Scheme]\nA=1\n\n\n[Other]\nB=2\n", "Scheme", "C", "3", "[Scheme]\nA=1\nC=3\n\n\n[Other]\nB=2\n"},
      {"[Scheme]\n", "Scheme", "C", "3", "[Scheme]\nC=3\n"},
      // A new section at the end.
      {"[Other]\nB=2\n", "Scheme", "C", "3", "[Other]\nB=2\n[Scheme]\nC=3\n"},
      // CRLF files keep CRLF; a file without a last line end keeps that unless lines follow.
      {"[S]\r\nA=1\r\n", "S", "A", "2", "[S]\r\nA=2\r\n"},
      {"[S]\r\nA=1\r\n", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
      {"[S]\r\nA=1", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
      {"[S]\nA=1", "S", "A", "2", "[S]\nA=2"},
      {"[S]\nA=1", "T", "B", "2", "[S]\nA=1\n[T]\nB=2\n"},
      {"\xEF\xBB\xBF[S]\nA=1\n", "S", "A", "2", "\xEF\xBB\xBF[S]\nA=2\n"},
  };
  for (const SetCase& c : cases) {
    Profile p;
    p.Parse(c.before);
    ASSERT_TRUE(p.Set(c.section, c.key, c.value)) << c.before;
    EXPECT_EQ(p.Text(), c.after) << c.before;
    EXPECT_EQ(p.Get(c.section, c.key, "", 256), c.value) << c.before;
  }
}

// Names and values that would add, end or hide lines are refused; the text stays as it was.
TEST(IniSet, RefusesWhatWouldChangeTheLines) {
  const std::pair<const char*, const char*> names[] = {
      {"", "K"}, {"S]x", "K"}, {"S\n[T", "K"}, {" S", "K"}, {"S", ""}, {"S", "K=1"}, {"S", "K\r"},
      {"S", ";K"}, {"S", "[K"}, {"S", "K "},
  };
  Profile p;
  p.Parse("[S]\nK=1\n");
  for (const auto& [section, key] : names) {
    SetLastError(0);
    EXPECT_FALSE(p.Set(section, key, "2")) << section << "/" << key;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(p.Set("S", "K", "2\nEvil=1"));
  EXPECT_FALSE(p.Set("S", "K", "2\r"));
  EXPECT_EQ(p.Text(), "[S]\nK=1\n");
}

TEST(IniFile, MissingFileIsEmptyAndASaveCreatesIt) {
  const std::string path = testenv::MakeTempDir("ini") + "/new.sch";
  Profile p;
  ASSERT_TRUE(p.Load(path));
  EXPECT_EQ(p.Get("Scheme", "Rate", "0", 256), "0");
  ASSERT_TRUE(p.Set("Scheme", "Rate", "3"));
  ASSERT_TRUE(p.Save(path));
  EXPECT_EQ(testenv::ReadFile(path), "[Scheme]\nRate=3\n");
  Profile again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.Get("scheme", "rate", "", 256), "3");
}

// What is not a readable profile file is refused at once (a pipe would otherwise hang the
// reader), and the profile is left empty.
TEST(IniFile, UnreadableFilesAreRefused) {
  const std::string dir = testenv::MakeTempDir("ini");
  const std::string fifo = dir + "/pipe.sch";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = testenv::WriteFile(dir + "/big.sch", "[S]\nK=1\n" + std::string(plat::ini::kMaxFileBytes, ';'));
  const std::string locked = testenv::WriteFile(dir + "/locked.sch", "[S]\nK=1\n");
  ::chmod(locked.c_str(), 0);
  struct Case {
    std::string path;
    std::uint32_t error;
  } cases[] = {{dir, ERROR_NAME_IS_FOLDER}, {fifo, ERROR_NAME_IS_PIPE}, {"/dev/null", ERROR_NAME_IS_DEVICE},
               {big, ERROR_FILE_TOO_LARGE}, {locked, ERROR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    if (c.path == locked && ::geteuid() == 0) continue;  // root reads anything
    Profile p;
    p.Parse("[S]\nK=old\n");
    SetLastError(0);
    EXPECT_FALSE(p.Load(c.path)) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
    EXPECT_EQ(p.Get("S", "K", "none", 256), "none");
  }
}

// A save replaces the file in one step: its mode stays, a link stays a link to the file it
// names, and a save that cannot be made (a read-only file, a folder) leaves the old file and no
// temporary file behind.
TEST(IniFile, SaveReplacesTheWholeFileOrNothing) {
  const std::string dir = testenv::MakeTempDir("ini");
  const std::string path = testenv::WriteFile(dir + "/kept.sch", "; mine\n[Scheme]\nRate=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string link = dir + "/link.sch";
  fs::create_symlink("kept.sch", link);

  Profile p;
  ASSERT_TRUE(p.Load(link));
  ASSERT_TRUE(p.Set("Scheme", "Rate", "2"));
  ASSERT_TRUE(p.Save(link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testenv::ReadFile(path), "; mine\n[Scheme]\nRate=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A link to no file yet makes the file it names, and stays.
  fs::create_symlink("made.sch", dir + "/new.sch");
  ASSERT_TRUE(p.Save(dir + "/new.sch"));
  EXPECT_TRUE(fs::is_symlink(dir + "/new.sch"));
  EXPECT_EQ(testenv::ReadFile(dir + "/made.sch"), "; mine\n[Scheme]\nRate=2\n");
  ::unlink((dir + "/made.sch").c_str());
  ::unlink((dir + "/new.sch").c_str());

  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    ASSERT_TRUE(p.Set("Scheme", "Rate", "3"));
    SetLastError(0);
    EXPECT_FALSE(p.Save(path));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(testenv::ReadFile(path), "; mine\n[Scheme]\nRate=2\n");
  }
  // A read-only file stays as it is, for root too.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_TRUE(p.Set("Scheme", "Rate", "4"));
  SetLastError(0);
  EXPECT_FALSE(p.Save(path));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(testenv::ReadFile(path), "; mine\n[Scheme]\nRate=2\n");
  ::chmod(path.c_str(), 0640);
  // A name that is not a regular file is refused by what it is, and nothing is put in its place.
  // So is a link into a folder that is missing, saying that the link is why.
  const std::string fifo = dir + "/pipe.sch", lost = dir + "/lost.sch";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("gone/lost.sch", lost);
  const std::pair<std::string, std::uint32_t> refused[] = {{dir, ERROR_NAME_IS_FOLDER},
                                                           {fifo, ERROR_NAME_IS_PIPE},
                                                           {"/dev/null", ERROR_NAME_IS_DEVICE},
                                                           {lost, ERROR_LINK_FOLDER_MISSING}};
  for (const auto& [name, error] : refused) {
    SetLastError(0);
    EXPECT_FALSE(p.Save(name)) << name;
    EXPECT_EQ(GetLastError(), error) << name;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  ::unlink(fifo.c_str());
  EXPECT_TRUE(fs::is_symlink(lost));
  ::unlink(lost.c_str());
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() || e.is_symlink() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

}  // namespace
