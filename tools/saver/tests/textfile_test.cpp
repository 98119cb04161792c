// Reading the saver's text files: what is read, and what is refused without waiting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testenv.h"
#include "textfile.h"

namespace {

TEST(SaverTextFile, ReadsUtf8AndReplacesWhatIsNot) {
  const std::string dir = testenv::MakeTempDir("text");
  struct Case {
    const char* name;
    std::string bytes;
    QString text;
  };
  const Case cases[] = {
      {"plain", "Hello there.\nSecond line.", QStringLiteral("Hello there.\nSecond line.")},
      {"utf8", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", QStringLiteral("Grüße aus Köln")},
      // 8-bit bytes of another code page are no UTF-8: each becomes the replacement character.
      {"latin1", "Gr\xFC\xDF" "e", QStringLiteral("Gr\uFFFD\uFFFDe")},
      {"bom", "\xEF\xBB\xBFStart", QStringLiteral("Start")},
      // A zero byte is dropped; the text goes on after it.
      {"zero", std::string("Before\0 after\0\0", 15), QStringLiteral("Before after")},
      // UTF-16 and UTF-32, as a byte-order mark says, and UTF-16 without one.
      {"utf16le", std::string("\xFF\xFEH\0i\0 \0\xFC\0\xAC\x20", 12), QStringLiteral("Hi \u00FC\u20AC")},
      {"utf16be", std::string("\xFE\xFF\0H\0i", 6), QStringLiteral("Hi")},
      {"utf32le", std::string("\xFF\xFE\0\0H\0\0\0", 8), QStringLiteral("H")},
      {"utf16le no mark", std::string("R\0e\0a\0d\0 \0m\0e\0", 14), QStringLiteral("Read me")},
      {"utf16be no mark", std::string("\0R\0e\0a\0d", 8), QStringLiteral("Read")},
      {"crlf", "One\r\nTwo", QStringLiteral("One\r\nTwo")},
      {"empty", "", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testenv::WriteFile(dir + "/" + c.name + ".txt", c.bytes);
    QString text = QStringLiteral("unchanged");
    ASSERT_EQ(ReadTextFile(QString::fromStdString(path), &text), TextFileResult::Read);
    EXPECT_EQ(text, c.text);
  }
}

TEST(SaverTextFile, RefusesWhatIsNoRegularFileOrTooLargeWithoutWaiting) {
  const std::string dir = testenv::MakeTempDir("refused");
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = testenv::WriteFile(dir + "/big.txt", std::string(101, 'a'));
  const std::string fits = testenv::WriteFile(dir + "/fits.txt", std::string(100, 'a'));
  const std::pair<std::string, TextFileResult> cases[] = {
      {dir + "/gone.txt", TextFileResult::Missing},
      {dir + "/gone/deeper.txt", TextFileResult::Missing},
      {big + "/below", TextFileResult::Missing},
      {"", TextFileResult::Missing},
      {dir, TextFileResult::NotAFile},
      {fifo, TextFileResult::NotAFile},  // no writer: an open that waited would never return
      {"/dev/zero", TextFileResult::NotAFile},
      {big, TextFileResult::TooLarge},
      {fits, TextFileResult::Read},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    QString text;
    EXPECT_EQ(ReadTextFile(QString::fromStdString(path), &text, 100), expected);
  }
}

}  // namespace
