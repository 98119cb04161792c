#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <filesystem>
#include <functional>
#include <memory>
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "documentfile.h"
#include "lasterror.h"
#include "sessionend.h"
#include "testenv.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST(DocumentFile, RoundTripsBytesExactly) {
  const std::string dir = testenv::MakeTempDir("doc");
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
      // Large files are decoded in pieces of 4 MiB: a character across the cut, a mark at the
      // start of a piece, and a byte that is no UTF-8 only in a later piece.
      std::string((1 << 22) - 1, 'a') + "\xE2\x82\xAC tail",
      std::string(1 << 22, 'a') + "\xEF\xBB\xBF mark",
      std::string((1 << 22) + 5, 'a') + " latin-1 \xE4",
  };
  int n = 0;
  for (const std::string& bytes : samples) {
    const std::string path = testenv::WriteFile(dir + "/in" + std::to_string(n++) + ".txt", bytes);
    QString text;
    DocumentEncoding enc;
    ASSERT_TRUE(ReadDocumentFile(Q(path), text, enc)) << bytes;
    const std::string out = dir + "/out.txt";
    ASSERT_TRUE(WriteDocumentFile(Q(out), EncodeDocumentText(text, enc)));
    EXPECT_EQ(testenv::ReadFile(out), bytes);
  }
}

// The bytes of a file after it went through the editor as the reader loads and saves it.
std::string ThroughTheEditor(const std::string& dir, const std::string& bytes,
                             const std::function<void(QTextEdit&)>& edit = {}) {
  QString text;
  DocumentEncoding enc;
  if (!ReadDocumentFile(Q(testenv::WriteFile(dir + "/e.txt", bytes)), text, enc)) return "(unreadable)";
  QTextEdit editor;
  editor.setPlainText(text);
  MarkLineEnds(*editor.document(), text);
  if (edit) edit(editor);
  return EncodeDocumentText(DocumentFileText(*editor.document(), enc), enc).toStdString();
}

TEST(DocumentFile, UnchangedDocumentsLeaveTheEditorByteForByte) {
  // Every line end the editor folds into a paragraph break, and the characters plain text
  // would change, come back as they were.
  const std::string dir = testenv::MakeTempDir("doc");
  const std::string samples[] = {
      "",
      "one\ntwo\n\n",
      "windows\r\nlines\r\n\r\n",
      "mixed\r\nends\nand\rold mac\r",
      "para\xE2\x80\xA9graph\xE2\x80\xA9",      // U+2029
      "line\xE2\x80\xA8separator",                  // U+2028
      "no\xC2\xA0" "break space",                       // U+00A0
      "frame \xEF\xB7\x90 marks \xEF\xB7\x91 end",  // U+FDD0, U+FDD1
      "object \xEF\xBF\xBC here",                   // U+FFFC
      "\xEF\xBB\xBF\r\nbyte-order mark first",
      "latin-1 \xE4\r\n\xA0\n",
  };
  for (const std::string& bytes : samples) EXPECT_EQ(ThroughTheEditor(dir, bytes), bytes) << bytes;
}

TEST(DocumentFile, LinesTheUserAddsEndLikeTheDocumentsOthers) {
  const std::string dir = testenv::MakeTempDir("doc");
  auto enterAfterFirstWord = [](QTextEdit& e) {
    QTextCursor c(e.document());
    c.movePosition(QTextCursor::NextWord);
    c.insertText(QStringLiteral("\n"));
  };
  EXPECT_EQ(ThroughTheEditor(dir, "a b\r\nc\r\n", enterAfterFirstWord), "a \r\nb\r\nc\r\n");
  EXPECT_EQ(ThroughTheEditor(dir, "a b\nc", enterAfterFirstWord), "a \nb\nc");
  // A line end the user did not touch keeps its kind when one before it is added or removed.
  EXPECT_EQ(ThroughTheEditor(dir, "a b\xE2\x80\xA9" "c\rd", enterAfterFirstWord),
            "a \nb\xE2\x80\xA9" "c\rd");
  EXPECT_EQ(ThroughTheEditor(dir, "a\r\nb\rc",
                             [](QTextEdit& e) {
                               QTextCursor c(e.document());
                               c.movePosition(QTextCursor::EndOfBlock);
                               c.deleteChar();  // joins the first two lines
                             }),
            "ab\rc");

  // Characters the one-byte form cannot hold are written as UTF-8, never lost.
  DocumentEncoding latin;
  latin.latin1 = true;
  EXPECT_EQ(EncodeDocumentText(QStringLiteral("\u20AC"), latin), QByteArray("\xE2\x82\xAC"));
}

// A byte-order mark tells how the file is written, as its line ends do: it is no character of
// the editor's text (nothing to see, delete or speak) and goes back first whatever the user does
// at the start. A U+FEFF after the start is text.
TEST(DocumentFile, AByteOrderMarkStaysFirstAndOutOfTheText) {
  const std::string dir = testenv::MakeTempDir("doc");
  const std::string mark = "\xEF\xBB\xBF";
  const auto typeAtStart = [](QTextEdit& e) { QTextCursor(e.document()).insertText(QStringLiteral("X")); };
  const auto deleteAtStart = [](QTextEdit& e) { QTextCursor(e.document()).deleteChar(); };
  struct Case {
    const char* what;
    std::string bytes;
    std::function<void(QTextEdit&)> edit;
    std::string saved;
  };
  const Case cases[] = {
      {"typed at the start", mark + "Gr\xC3\xB6\xC3\x9F" "e mit BOM\n", typeAtStart,
       mark + "XGr\xC3\xB6\xC3\x9F" "e mit BOM\n"},
      {"the first character deleted", mark + "Gr\xC3\xB6\xC3\x9F" "e\r\n", deleteAtStart,
       mark + "r\xC3\xB6\xC3\x9F" "e\r\n"},
      {"one byte a character", mark + "latin-1 \xE4", typeAtStart, mark + "Xlatin-1 \xE4"},
      {"nothing but the mark", mark, typeAtStart, mark + "X"},
      {"a U+FEFF inside", "a" + mark + "b", deleteAtStart, mark + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString text;
    DocumentEncoding enc;
    ASSERT_TRUE(ReadDocumentFile(Q(testenv::WriteFile(dir + "/m.txt", c.bytes)), text, enc));
    EXPECT_EQ(text.startsWith(QChar(0xFEFF)), false) << text.toStdString();
    EXPECT_EQ(ThroughTheEditor(dir, c.bytes, c.edit), c.saved);
  }
}

TEST(DocumentFile, RefusesWhatItCannotLoadWhole) {
  const std::string dir = testenv::MakeTempDir("doc");
  QString text = QStringLiteral("kept");
  DocumentEncoding enc;
  const std::string zero = testenv::WriteFile(dir + "/zero.txt", std::string("ab\0cd", 5));
  EXPECT_FALSE(ReadDocumentFile(Q(zero), text, enc));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  const QString missing = Q(dir + "/missing.txt");
  EXPECT_FALSE(ReadDocumentFile(missing, text, enc));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(QFile::exists(missing));  // no empty file is left behind
  // Not a file: a folder, a device, and a pipe nobody writes to, are refused at once, saying which.
  EXPECT_FALSE(ReadDocumentFile(Q(dir), text, enc));
  EXPECT_EQ(GetLastError(), ERROR_NAME_IS_FOLDER);
  ASSERT_FALSE(ReadDocumentFile(QStringLiteral("/dev/null"), text, enc));
  EXPECT_EQ(GetLastError(), ERROR_NAME_IS_DEVICE);
  const std::string pipe = dir + "/pipe.txt";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(ReadDocumentFile(Q(pipe), text, enc));
  EXPECT_EQ(GetLastError(), ERROR_NAME_IS_PIPE);
  EXPECT_EQ(text, QStringLiteral("kept"));
}

// A logout or kill while a document is read ends the reading, rather than waiting for the whole
// of a large file to be decoded. Run apart, since the signal ends the test program's session.
TEST(DocumentFileDeathTest, ASessionEndGivesTheReadingUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::ui::EndSessionOnSignals([] {});
        const std::string dir = testenv::MakeTempDir("doc");
        const std::string path = testenv::WriteFile(dir + "/big.txt", std::string(1 << 20, 'a'));
        std::raise(SIGTERM);
        QString text = QStringLiteral("kept");
        DocumentEncoding enc;
        const bool read = ReadDocumentFile(Q(path), text, enc);
        std::exit(!read && GetLastError() == ERROR_CANCELLED && text == QStringLiteral("kept") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file system that runs out of room while the file is written (a file size limit fails the
// write the same way): small and large texts both fail with the system's reason, and the old file
// stays whole instead of being replaced by the cut one.
TEST(DocumentFile, AWriteWithNoRoomLeftFailsWithItsReasonAndKeepsTheOldFile) {
  const std::string path = testenv::WriteFile(testenv::MakeTempDir("full") + "/doc.txt", "old contents");
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const int size : {1000, 100000}) {
    SCOPED_TRACE(size);
    rlimit tight = old;
    tight.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool written = WriteDocumentFile(Q(path), QByteArray(size, 'x'));
    const auto error = GetLastError();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_NE(error, ERROR_SUCCESS);
    EXPECT_NE(error, ERROR_WRITE_FAULT);  // the system's reason, not a general one
    EXPECT_EQ(testenv::ReadFile(path), "old contents");
  }
  std::signal(SIGXFSZ, oldHandler);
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
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  EXPECT_FALSE(WriteDocumentFile(Q(path), "new contents"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WriteDocumentFile(Q(dir + "/new.txt"), "new contents"));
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
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A save goes through where the user may write, by the system's answer for every group they are
// in, and is refused where they may not, leaving the file as it was. A link counts for the file
// it names, in that file's folder.
TEST(DocumentFile, ASaveIsRefusedOnlyWhereTheUserMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kUser = 4242;
  constexpr gid_t kOwn = 4242, kShared = 4444;
  struct Row {
    const char* what;
    mode_t folderMode;  // the document's folder, root's, of the shared group
    mode_t fileMode;
    uid_t fileOwner;  // the file is of the shared group
    bool throughLink;  // saved as "ro/link.txt", a link to it from a folder the user may not write
    gid_t primary;
    std::vector<gid_t> more;
    bool saved;
  };
  const Row rows[] = {
      {"shared group as a second group", 02775, 0664, 0, false, kOwn, {kShared}, true},
      {"shared group as the primary group", 02775, 0664, 0, false, kShared, {}, true},
      {"not in the shared group", 02775, 0664, 0, false, kOwn, {}, false},
      // The rename would replace the file whatever its mode, and needs the folder.
      {"file read-only for the group", 02775, 0644, 0, false, kOwn, {kShared}, false},
      {"folder read-only for the group", 02755, 0666, 0, false, kOwn, {kShared}, false},
      // The owner's bits bind the owner, even where the group's would let them write.
      {"own file read-only for its owner", 02775, 0464, kUser, false, kOwn, {kShared}, false},
      {"link to a file the user may write", 02775, 0664, 0, true, kOwn, {kShared}, true},
      {"link to a file in a folder read-only for the group", 02755, 0666, 0, true, kOwn, {kShared}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Outside the test's private folder, which the user could not reach.
    std::string base = "/tmp/parlanto-groups-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
        &base, [](const std::string* folder) { std::filesystem::remove_all(*folder); });
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    const std::string rw = base + "/rw", ro = base + "/ro", config = base + "/config";
    for (const std::string& folder : {rw, ro, config}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(config.c_str(), kUser, kOwn), 0);
    ASSERT_EQ(chown(rw.c_str(), 0, kShared), 0);
    ASSERT_EQ(chmod(rw.c_str(), row.folderMode), 0);
    const std::string doc = testenv::WriteFile(rw + "/doc.txt", "old");
    ASSERT_EQ(chown(doc.c_str(), row.fileOwner, kShared), 0);
    ASSERT_EQ(chmod(doc.c_str(), row.fileMode), 0);
    ASSERT_EQ(symlink("../rw/doc.txt", (ro + "/link.txt").c_str()), 0);
    const std::string saved = row.throughLink ? ro + "/link.txt" : doc;

    const std::string result = testenv::InAKilledRun([&] {
      if (setgroups(row.more.size(), row.more.data()) != 0 || setgid(row.primary) != 0 || setuid(kUser) != 0)
        return std::string("no such user");
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      SetLastError(0);
      if (WriteDocumentFile(Q(saved), "new")) return std::string("saved");
      return "refused " + std::to_string(GetLastError());
    });
    EXPECT_EQ(result, row.saved ? "saved" : "refused " + std::to_string(ERROR_ACCESS_DENIED));
    EXPECT_EQ(testenv::ReadFile(doc), row.saved ? "new" : "old");
    // The group and mode stay with the document; the link stays a link; nothing is left beside.
    struct stat st {};
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kShared);
    EXPECT_EQ(st.st_mode & 07777, row.fileMode);
    ASSERT_EQ(lstat((ro + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(QDir(Q(rw)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"doc.txt"});
  }
}

// Save and Save As to a name that is a pipe, a device or a folder are refused before anything
// opens it (a pipe would hold the window until someone reads it), saying what the name is, and
// the name stays what it was.
TEST(DocumentFile, AWriteToAPipeADeviceOrAFolderIsRefusedByWhatItIs) {
  const std::string dir = testenv::MakeTempDir("special");
  ASSERT_EQ(mkfifo((dir + "/pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder.txt").c_str(), 0700), 0);
  ASSERT_EQ(symlink("pipe.txt", (dir + "/link.txt").c_str()), 0);
  // A device node of our own, where we may make one (as root).
  const bool device = mknod((dir + "/null.txt").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case {
    std::string name;
    std::uint32_t error;
    mode_t type;
  } cases[] = {{"pipe.txt", ERROR_NAME_IS_PIPE, S_IFIFO},
               {"link.txt", ERROR_NAME_IS_PIPE, S_IFLNK},
               {"folder.txt", ERROR_NAME_IS_FOLDER, S_IFDIR},
               {"null.txt", ERROR_NAME_IS_DEVICE, S_IFCHR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type == S_IFCHR && !device) continue;
    const std::string path = dir + "/" + c.name;
    SetLastError(0);
    EXPECT_FALSE(WriteDocumentFile(Q(path), "new contents"));
    EXPECT_EQ(GetLastError(), c.error);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
}

TEST(DocumentFile, NamesAndTitles) {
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
  const auto types = ParseExportTypes(QStringLiteral("Text files(*.txt)|Tag marked files(*.tmf)|All files(*.*)"));
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[1].pattern, QStringLiteral("*.tmf"));
  EXPECT_EQ(types[2].extension, QStringLiteral(".*"));
  EXPECT_EQ(InitialTypeIndex(QStringLiteral("/a/b.tmf"), types), 2);
  EXPECT_EQ(InitialTypeIndex(QStringLiteral("/a/x.doc"), types), 1);
  EXPECT_EQ(InitialTypeIndex(QStringLiteral("/a.tmf/x"), types), 1);
  EXPECT_EQ(NameForType(QStringLiteral("my.report.tmf"), QStringLiteral(".txt")), QStringLiteral("my.txt"));
  EXPECT_EQ(NameForType(QStringLiteral("report"), QStringLiteral(".txt")), QStringLiteral("report.txt"));
  EXPECT_EQ(NameForType(QString(), QStringLiteral(".txt")), QStringLiteral("*.txt"));
  EXPECT_EQ(NameForType(QStringLiteral("report.txt"), QStringLiteral(".*")), QStringLiteral("report.*"));
}

TEST(DocumentFile, AudioPathsFollowTheDocument) {
  const QString text = QStringLiteral(
      R"(a <audio src="a.wav"/> b <pause value="5"/> <audio src="/abs/x.wav"/> <audio src=""/>)");
  EXPECT_EQ(RewriteAudioPaths(text, QStringLiteral("/docs/"), QStringLiteral("/docs/sub/")),
            QStringLiteral(
                R"(a <audio src="../a.wav"/> b <pause value="5"/> <audio src="../../abs/x.wav"/> <audio src=""/>)"));
  EXPECT_EQ(RewriteAudioPaths(text, QStringLiteral("/docs/"), QStringLiteral("/docs")), text);
}

}  // namespace
