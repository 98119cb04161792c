/*
 * Exercises the document file helpers. Reading detects an encoding, and encoding then writing with
 * that same encoding must give back the original bytes. Failed reads and writes set GetLastError
 * codes and leave the caller's text and the file on disk as they were. Successful saves keep the
 * file's permission bits. Other cases compose window titles and save names from a path, parse
 * save-dialog type strings and rewrite audio tag paths when a document moves to another folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

#include "documentfile.h"
#include "lasterror.h"
#include "testenv.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST(DocumentFile, RoundTripsBytesExactly) {
  const std::string dir = testenv::MakeTempDir("doc");
  // Covers an empty file, LF and CRLF ends, mixed ends, UTF-8, a byte-order mark, Latin-1 bytes
  // that are not valid UTF-8, and tag text with a backslash.
  const std::string samples[] = {
      "",
      "plain text",
      "two\nlines\n",
      "windows\r\nlines\r\n",
      "umlauts \xC3\xA4\xC3\xB6 and \xE2\x82\xAC",
      "\xEF\xBB\xBFwith a byte-order mark",
      "latin-1 \xE4\xF6\xFC not UTF-8\r\n",
      "mixed\r\nends\n",
      "<pause value=\"500\"/> tags \\ stay",
  };
  // Gives each sample its own input name, while out.txt is overwritten on every pass.
  int n = 0;
  for (const std::string& bytes : samples) {
    const std::string path = testenv::WriteFile(dir + "/in" + std::to_string(n++) + ".txt", bytes);
    QString text;
    DocumentEncoding enc;
    ASSERT_TRUE(ReadDocumentFile(Q(path), text, enc)) << bytes;
    const std::string out = dir + "/out.txt";
    // The DocumentEncoding from the read is what carries the byte-order mark, line-end and
    // one-byte choices back into the written bytes.
    ASSERT_TRUE(WriteDocumentFile(Q(out), EncodeDocumentText(text, enc)));
    EXPECT_EQ(testenv::ReadFile(out), bytes);
  }
}

TEST(DocumentFile, EditorSeesOneCharacterPerLineEnd) {
  const std::string dir = testenv::MakeTempDir("doc");
  QString text;
  DocumentEncoding enc;
  // "a\r\nb" reaches the editor as "a\nb", with crlf recorded so saving can restore the CRLF pair.
  ASSERT_TRUE(ReadDocumentFile(Q(testenv::WriteFile(dir + "/a.txt", "a\r\nb")), text, enc));
  EXPECT_EQ(text, QStringLiteral("a\nb"));
  EXPECT_TRUE(enc.crlf);
  // Characters the one-byte form cannot hold are written as UTF-8, never lost.
  DocumentEncoding latin;
  latin.latin1 = true;
  // The one character here lies outside the one-byte range, so the latin1 setting yields its three
  // UTF-8 bytes rather than dropping it.
  EXPECT_EQ(EncodeDocumentText(QStringLiteral("\u20AC"), latin), QByteArray("\xE2\x82\xAC"));
}

TEST(DocumentFile, RefusesWhatItCannotLoadWhole) {
  const std::string dir = testenv::MakeTempDir("doc");
  // Preset so the last check can show that none of the failed reads touched the output text.
  QString text = QStringLiteral("kept");
  DocumentEncoding enc;
  // The length argument keeps the bytes after the NUL. A file holding a NUL is refused with
  // ERROR_INVALID_DATA.
  const std::string zero = testenv::WriteFile(dir + "/zero.txt", std::string("ab\0cd", 5));
  EXPECT_FALSE(ReadDocumentFile(Q(zero), text, enc));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  const QString missing = Q(dir + "/missing.txt");
  EXPECT_FALSE(ReadDocumentFile(missing, text, enc));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(QFile::exists(missing));  // no empty file is left behind
  // Reading a directory fails too; only the untouched text is checked for it.
  EXPECT_FALSE(ReadDocumentFile(Q(dir), text, enc));
  EXPECT_EQ(text, QStringLiteral("kept"));
}

TEST(DocumentFile, FailedWriteKeepsTheOldFile) {
  const std::string dir = testenv::MakeTempDir("ro");
  // A file where a folder should be, and a folder where the file should be: both fail for
  // every user.
  const std::string blocker = testenv::WriteFile(dir + "/blocker", "x");
  EXPECT_FALSE(WriteDocumentFile(Q(blocker + "/doc.txt"), "new"));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(testenv::ReadFile(blocker), "x");
  EXPECT_FALSE(WriteDocumentFile(Q(dir), "new"));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);

  // A read-only folder and a read-only file are honoured, also by root.
  const std::string path = testenv::WriteFile(dir + "/doc.txt", "old contents");
  // With the folder at 0555, replacing an existing file gives ERROR_ACCESS_DENIED and creating a
  // new one fails as well.
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  EXPECT_FALSE(WriteDocumentFile(Q(path), "new contents"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WriteDocumentFile(Q(dir + "/new.txt"), "new contents"));
  // The folder is made writable again so that only the file's own 0444 mode can block the next
  // write.
  chmod(dir.c_str(), 0755);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(WriteDocumentFile(Q(path), "new contents"));
  chmod(path.c_str(), 0644);
  EXPECT_EQ(testenv::ReadFile(path), "old contents");
  // A successful save keeps the file's own mode.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  EXPECT_TRUE(WriteDocumentFile(Q(path), "new contents"));
  EXPECT_EQ(testenv::ReadFile(path), "new contents");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(DocumentFile, NamesAndTitles) {
  // The title drops only the last extension and appends " - Parlanto". The .tmf test ignores case.
  // A save name replaces the last extension, or appends one when the name has none.
  struct {
    const char* path;
    const char* title;
    bool tmf;
    const char* asTxt;
    const char* asTmf;
  } cases[] = {
      {"/home/u/story.txt", "story - Parlanto", false, "/home/u/story.txt", "/home/u/story.tmf"},
      {"/home/u/NOTES.TMF", "NOTES - Parlanto", true, "/home/u/NOTES.txt", "/home/u/NOTES.tmf"},
      {"/home/u/notes.tmf.txt", "notes.tmf - Parlanto", false, "/home/u/notes.tmf.txt",
       "/home/u/notes.tmf.tmf"},
      {"/home/u/README", "README - Parlanto", false, "/home/u/README.txt", "/home/u/README.tmf"},
      // A dot in a folder name is no extension.
      {"/home/u.v/README", "README - Parlanto", false, "/home/u.v/README.txt",
       "/home/u.v/README.tmf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeWindowTitle(c.path), QString::fromUtf8(c.title)) << c.path;
    EXPECT_EQ(IsTagMarkedPath(c.path), c.tmf) << c.path;
    EXPECT_EQ(ProposeSaveName(c.path, false), QString::fromUtf8(c.asTxt)) << c.path;
    EXPECT_EQ(ProposeSaveName(c.path, true), QString::fromUtf8(c.asTmf)) << c.path;
  }
}

TEST(DocumentFile, SaveDialogTypes) {
  // Entries are split at '|', and each yields the pattern in its parentheses and the extension
  // after the '*'.
  const auto types = ParseExportTypes(QStringLiteral("Text files(*.txt)|Tag marked files(*.tmf)|All files(*.*)"));
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[1].pattern, QStringLiteral("*.tmf"));
  EXPECT_EQ(types[2].extension, QStringLiteral(".*"));
  // The index counts from 1. Unknown extensions and a dot in a folder name both fall back to the
  // first type.
  EXPECT_EQ(InitialTypeIndex(QStringLiteral("/a/b.tmf"), types), 2);
  EXPECT_EQ(InitialTypeIndex(QStringLiteral("/a/x.doc"), types), 1);
  EXPECT_EQ(InitialTypeIndex(QStringLiteral("/a.tmf/x"), types), 1);
  // Everything from the first dot is replaced, so "my.report.tmf" becomes "my.txt". An empty name
  // becomes "*.txt", and even ".*" replaces the old extension.
  EXPECT_EQ(NameForType(QStringLiteral("my.report.tmf"), QStringLiteral(".txt")), QStringLiteral("my.txt"));
  EXPECT_EQ(NameForType(QStringLiteral("report"), QStringLiteral(".txt")), QStringLiteral("report.txt"));
  EXPECT_EQ(NameForType(QString(), QStringLiteral(".txt")), QStringLiteral("*.txt"));
  EXPECT_EQ(NameForType(QStringLiteral("report.txt"), QStringLiteral(".*")), QStringLiteral("report.*"));
}

TEST(DocumentFile, AudioPathsFollowTheDocument) {
  const QString text = QStringLiteral(
      R"(a <audio src="a.wav"/> b <pause value="5"/> <audio src="/abs/x.wav"/> <audio src=""/>)");
  // Relative and absolute sources are both re-expressed relative to the new folder. The empty src
  // and the pause tag come out unchanged.
  EXPECT_EQ(RewriteAudioPaths(text, QStringLiteral("/docs/"), QStringLiteral("/docs/sub/")),
            QStringLiteral(
                R"(a <audio src="../a.wav"/> b <pause value="5"/> <audio src="../../abs/x.wav"/> <audio src=""/>)"));
  // The same folder written without its trailing slash leaves the text as it was.
  EXPECT_EQ(RewriteAudioPaths(text, QStringLiteral("/docs/"), QStringLiteral("/docs")), text);
}

}  // namespace
