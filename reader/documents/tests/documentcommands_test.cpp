#include <gtest/gtest.h>

#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "dialogservice.h"
#include "documentcommands.h"
#include "editorcontrol.h"
#include "errortext.h"
#include "fileexportdialog.h"
#include "messagebox.h"
#include "regsettings.h"
#include "settings.h"
#include "tagcommands.h"
#include "testenv.h"

namespace {

using plat::ui::ScriptedMessageBoxes;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Open dialogs answered by the test; the print dialog confirmed with its defaults, printing to a
// PDF file.
class ScriptedDialogs : public plat::ui::DialogService {
 public:
  QStringList open;
  QString openFolder;  // where the last Open dialog started
  QStringList OpenFileNames(QWidget*, const QString&, const QString& folder, const QString&, bool) override {
    openFolder = folder;
    return open;
  }
  QString pdf, printedName;
  QRectF printable;  // in points
  bool ChoosePrinter(QWidget*, QPrinter& printer) override {
    printedName = printer.docName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printable = printer.pageLayout().paintRect(QPageLayout::Point);
    return true;
  }
};

QString RunTool(const QString& tool, const QStringList& arguments) {
  QProcess p;
  p.start(tool, arguments);
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::MakeTempDir("docs");
    CDocumentCommands::Callbacks cb;
    cb.isReading = [] { return false; };
    cb.stopReading = [] {};
    cb.setTitle = [this](const QString& t) { title_ = t; };
    docs_ = std::make_unique<CDocumentCommands>(settings_, &editor_, nullptr, cb);
    docs_->StartUntitled();
    plat::ui::SetDialogs(&dialogs_);
  }
  void TearDown() override {
    plat::ui::SetDialogs(nullptr);
    CFileExportDialog::SetRunner({});
  }
  // The next Save As dialog chooses this file and type.
  void AnswerSaveAs(const std::string& path, int type, QString* proposed = nullptr) {
    CFileExportDialog::SetRunner([=](CFileExportDialog& d) {
      if (proposed) *proposed = d.directory().absoluteFilePath(d.FileNameText());
      d.OnTypeChange(type);
      d.selectFile(Q(path));
      return int(QDialog::Accepted);
    });
  }
  void Type(const QString& text) {
    QTextCursor c = editor_.textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    editor_.setTextCursor(c);
  }

  // Each save puts a new file under the name; it is the reader's own, so the next asks nothing.
  void TypeAndSaveTwiceUnasked() {
    for (int i = 0; i < 2; ++i) {
      ScriptedMessageBoxes boxes;
      Type(QStringLiteral("!"));
      docs_->OnFileSave();
      EXPECT_TRUE(boxes.calls.empty());
    }
  }

  std::string dir_;
  CSettings settings_;
  CEditorControl editor_;
  QString title_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<CDocumentCommands> docs_;
};

TEST_F(DocumentTest, LoadAndSaveGiveBackTheSameBytes) {
  const std::string bytes = "first line\r\nsecond \xC3\xA4 line\r\n";
  const std::string path = testenv::WriteFile(dir_ + "/NOTES.TMF", bytes);
  ASSERT_TRUE(docs_->LoadDocument(Q(path)));
  EXPECT_EQ(editor_.toPlainText(), QStringLiteral("first line\nsecond \u00e4 line\n"));
  EXPECT_EQ(settings_.TagsEnabled, 1);
  EXPECT_EQ(title_, QStringLiteral("NOTES - Parlanto"));
  EXPECT_FALSE(docs_->IsUntitled());
  EXPECT_FALSE(editor_.document()->isModified());
  docs_->OnFileSave();
  EXPECT_TRUE(docs_->SaveDone());
  EXPECT_EQ(testenv::ReadFile(path), bytes);
}

TEST_F(DocumentTest, ParagraphSeparatorsAndOddLineEndsSaveBackAsTheyWere) {
  const std::string bytes = "one\xE2\x80\xA9two\rthree\r\nfour\xC2\xA0" "five\xE2\x80\xA8six\n";
  const std::string path = testenv::WriteFile(dir_ + "/odd.txt", bytes);
  ASSERT_TRUE(docs_->LoadDocument(Q(path)));
  docs_->OnFileSave();
  ASSERT_TRUE(docs_->SaveDone());
  EXPECT_EQ(testenv::ReadFile(path), bytes);

  // Save As into another name writes the same bytes.
  const std::string copy = dir_ + "/copy.txt";
  AnswerSaveAs(copy, 1);
  docs_->OnFileSaveAs();
  ASSERT_TRUE(docs_->SaveDone());
  EXPECT_EQ(testenv::ReadFile(copy), bytes);
}

// Print lays the pages out as the editor control does: one inch from the left and the top of the
// printable area, whole lines on each page. The print is named after the document's file, not
// its whole path, which the print dialog would turn into a PDF name in a folder that does not
// exist.
TEST_F(DocumentTest, PrintUsesTheEditorsMarginsAndTheDocumentsFileName) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "Line" + std::to_string(1000 + i) + " of the story.\n";
  ASSERT_TRUE(docs_->LoadDocument(Q(testenv::WriteFile(dir_ + "/Story.txt", text))));
  dialogs_.pdf = Q(dir_ + "/Story.pdf");
  docs_->OnFilePrint();
  EXPECT_EQ(dialogs_.printedName.toStdString(), "Story.txt");

  const QString printed = RunTool("pdftotext", {"-layout", dialogs_.pdf, "-"});
  ASSERT_FALSE(printed.isEmpty()) << "nothing printed";
  for (int i = 0; i < 120; ++i) EXPECT_EQ(printed.count(QStringLiteral("Line%1").arg(1000 + i)), 1) << i;
  EXPECT_GE(printed.count('\f'), 2);  // more than one page

  const QRegularExpressionMatch first =
      QRegularExpression(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)")re").match(RunTool("pdftotext", {"-bbox", dialogs_.pdf, "-"}));
  ASSERT_TRUE(first.hasMatch());
  EXPECT_NEAR(first.captured(1).toDouble(), dialogs_.printable.left() + 72, 3);
  EXPECT_NEAR(first.captured(2).toDouble(), dialogs_.printable.top() + 72, 6);
}

// Documents live where the user keeps them: Open starts in the current document's folder, else
// in the folder last used (kept across runs), else in the documents folder; an untitled document
// belongs there too. A folder that has gone is never offered.
TEST_F(DocumentTest, DialogsStartWhereTheDocumentsAre) {
  const std::string documents = testenv::MakeTempDir("Documents");
  testenv::WriteFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs",
                     "XDG_DOCUMENTS_DIR=\"" + documents + "\"\n");
  RegDeleteEntry("Parlanto\\Path", "Last Folder");
  auto folderOf = [](const QString& path) { return QFileInfo(path).absolutePath().toStdString(); };

  // A fresh profile: the documents folder, for Open and for the untitled document.
  docs_->OnFileNew();
  EXPECT_EQ(folderOf(docs_->DocumentPath()), documents);
  docs_->OnFileOpen();
  EXPECT_EQ(dialogs_.openFolder.toStdString(), documents);

  // A document of its own: its folder.
  ASSERT_TRUE(docs_->LoadDocument(Q(testenv::WriteFile(dir_ + "/a.txt", "a"))));
  docs_->OnFileOpen();
  EXPECT_EQ(dialogs_.openFolder.toStdString(), dir_);

  // A file chosen in Open: its folder is kept for the next untitled document and the next run.
  const std::string other = testenv::MakeTempDir("other");
  dialogs_.open = {Q(testenv::WriteFile(other + "/b.txt", "b"))};
  docs_->OnFileOpen();
  dialogs_.open.clear();
  docs_->OnFileNew();
  EXPECT_EQ(folderOf(docs_->DocumentPath()), other);
  docs_->OnFileOpen();
  EXPECT_EQ(dialogs_.openFolder.toStdString(), other);
  EXPECT_EQ(RegReadValue("Parlanto\\Path", "Last Folder"), other);

  // Save As: the untitled document is proposed in that folder; the folder chosen is kept.
  editor_.setPlainText("c");
  const std::string third = testenv::MakeTempDir("third");
  QString proposed;
  AnswerSaveAs(third + "/c.txt", 1, &proposed);
  docs_->OnFileSaveAs();
  ASSERT_TRUE(docs_->SaveDone());
  EXPECT_EQ(folderOf(proposed), other);
  EXPECT_EQ(RegReadValue("Parlanto\\Path", "Last Folder"), third);

  // The document's folder and the kept folder removed: Save As and Open fall back to the documents.
  std::filesystem::remove_all(third);
  AnswerSaveAs(documents + "/c.txt", 1, &proposed);
  docs_->OnFileSaveAs();
  EXPECT_EQ(folderOf(proposed), documents);
  std::filesystem::remove_all(other);
  RegWriteValue("Parlanto\\Path", "Last Folder", other.c_str(), REG_SZ);
  docs_->OnFileNew();
  EXPECT_EQ(folderOf(docs_->DocumentPath()), documents);
}

TEST_F(DocumentTest, UnreadableFilesLeaveTheEditorAlone) {
  editor_.setPlainText(QStringLiteral("kept"));
  const QString missing = Q(dir_ + "/missing.txt");
  EXPECT_FALSE(docs_->LoadDocument(missing));
  EXPECT_FALSE(QFile::exists(missing));
  EXPECT_NE(LastErrorText().find("missing.txt"), std::string::npos);
  const std::string zero = testenv::WriteFile(dir_ + "/zero.txt", std::string("a\0b", 3));
  EXPECT_FALSE(docs_->LoadDocument(Q(zero)));
  EXPECT_NE(LastErrorText().find("zero byte"), std::string::npos);
  EXPECT_EQ(editor_.toPlainText(), QStringLiteral("kept"));
  EXPECT_TRUE(docs_->IsUntitled());

  // Open shows the reason.
  ScriptedMessageBoxes boxes;
  dialogs_.open = {missing};
  docs_->OnFileOpen();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_TRUE(boxes.calls[0].text.contains(QStringLiteral("missing.txt")));
}

TEST_F(DocumentTest, FailedSaveKeepsTheDocumentChangedAndSaysSo) {
  const std::string sub = dir_ + "/ro";
  const std::string path = testenv::WriteFile(sub + "/doc.txt", "old");
  ASSERT_TRUE(docs_->LoadDocument(Q(path)));
  Type(QStringLiteral(" and new"));
  ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
  {
    ScriptedMessageBoxes boxes;
    docs_->OnFileSave();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(boxes.calls[0].text.contains(QStringLiteral("doc.txt")));
    EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
  }
  EXPECT_FALSE(docs_->SaveDone());
  EXPECT_TRUE(editor_.document()->isModified());
  EXPECT_EQ(docs_->DocumentPath(), Q(path));
  {
    // Yes to the save question with a failing save cancels what asked.
    ScriptedMessageBoxes boxes({IDYES});
    EXPECT_FALSE(docs_->AskSaveChanges());
    docs_->OnFileNew();
    EXPECT_EQ(editor_.toPlainText(), QStringLiteral("old and new"));
  }
  // Save As into the read-only folder fails too and keeps the old name.
  AnswerSaveAs(sub + "/other.txt", 1);
  {
    ScriptedMessageBoxes boxes;
    docs_->OnFileSaveAs();
    EXPECT_EQ(boxes.calls.size(), 1u);
  }
  EXPECT_EQ(docs_->DocumentPath(), Q(path));
  EXPECT_TRUE(editor_.document()->isModified());
  chmod(sub.c_str(), 0755);
  EXPECT_EQ(testenv::ReadFile(path), "old");
  EXPECT_FALSE(QFile::exists(Q(sub + "/other.txt")));
}

TEST_F(DocumentTest, SaveAsFollowsTheTagState) {
  const std::string path = testenv::WriteFile(
      dir_ + "/story.tmf", "a<pause value=\"5\"/>b<audio src=\"a.wav\"/>c<pause value=\"0\"/>");
  ASSERT_TRUE(docs_->LoadDocument(Q(path)));

  // Tags switched off: Save goes to Save As with ".txt" proposed.
  settings_.TagsEnabled = 0;
  QString proposed;
  CFileExportDialog::SetRunner([&](CFileExportDialog& d) {
    proposed = d.FileNameText();
    EXPECT_EQ(d.TypeIndex(), 1);
    return int(QDialog::Rejected);
  });
  docs_->OnFileSave();
  EXPECT_EQ(proposed, QStringLiteral("story.txt"));
  EXPECT_FALSE(docs_->SaveDone());

  // As a tag marked file into a sub folder: audio paths follow.
  settings_.TagsEnabled = 1;
  const std::string moved = dir_ + "/sub/story.tmf";
  testenv::WriteFile(dir_ + "/sub/.keep", "");
  AnswerSaveAs(moved, 2);
  docs_->OnFileSaveAs();
  EXPECT_TRUE(docs_->SaveDone());
  EXPECT_EQ(testenv::ReadFile(moved), "a<pause value=\"5\"/>b<audio src=\"../a.wav\"/>c<pause value=\"0\"/>");
  EXPECT_EQ(title_, QStringLiteral("story - Parlanto"));

  // As text: No keeps everything, Yes drops the tags.
  AnswerSaveAs(dir_ + "/plain.txt", 1);
  {
    ScriptedMessageBoxes boxes({IDNO});
    docs_->OnFileSaveAs();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  }
  EXPECT_FALSE(QFile::exists(Q(dir_ + "/plain.txt")));
  EXPECT_EQ(settings_.TagsEnabled, 1);
  {
    ScriptedMessageBoxes boxes({IDYES});
    docs_->OnFileSaveAs();
  }
  EXPECT_EQ(testenv::ReadFile(dir_ + "/plain.txt"), "abc<pause value=\"0\"/>");
  EXPECT_EQ(editor_.toPlainText(), QStringLiteral("abc<pause value=\"0\"/>"));
  EXPECT_EQ(settings_.TagsEnabled, 0);
  EXPECT_EQ(docs_->DocumentPath(), Q(dir_ + "/plain.txt"));
}

TEST_F(DocumentTest, SaveQuestion) {
  // Unchanged: nothing is asked.
  {
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(docs_->AskSaveChanges());
    EXPECT_TRUE(boxes.calls.empty());
  }
  Type(QStringLiteral("draft"));
  struct {
    int answer;
    bool result;
  } cases[] = {{IDNO, true}, {IDCANCEL, false}, {IDYES, false}};  // Yes on untitled: Save As, cancelled
  CFileExportDialog::SetRunner([](CFileExportDialog&) { return int(QDialog::Rejected); });
  for (const auto& c : cases) {
    ScriptedMessageBoxes boxes({c.answer});
    EXPECT_EQ(docs_->AskSaveChanges(), c.result) << c.answer;
    ASSERT_FALSE(boxes.calls.empty());
    EXPECT_TRUE(boxes.calls[0].text.contains(QStringLiteral("Untitled")));
    EXPECT_EQ(boxes.calls[0].type, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  }
  // New after No: empty untitled document.
  ScriptedMessageBoxes boxes({IDNO});
  docs_->OnFileNew();
  EXPECT_TRUE(editor_.toPlainText().isEmpty());
  EXPECT_TRUE(docs_->IsUntitled());
  EXPECT_FALSE(editor_.document()->isModified());
}

// A save that would replace what came under the document's name from outside since it was opened
// asks first, naming the file and what happened; No (the default) writes nothing and keeps the
// document changed, so a close that asked for the save is cancelled; Yes saves, and the next
// save, the reader's own file now, asks nothing.
TEST_F(DocumentTest, ASaveAsksBeforeReplacingAChangeMadeOutside) {
  struct Row {
    const char* what;
    std::function<void(const std::string& doc, const std::string& other)> change;
    const char* said;
  };
  const Row rows[] = {
      {"overwritten", [](const std::string& doc, const std::string&) { testenv::WriteFile(doc, "theirs, longer"); },
       "has been changed"},
      {"replaced by a rename",
       [](const std::string& doc, const std::string&) {
         testenv::WriteFile(doc + ".new", "theirs, longer");
         ASSERT_EQ(::rename((doc + ".new").c_str(), doc.c_str()), 0);
       },
       "has been changed"},
      {"deleted", [](const std::string& doc, const std::string&) { ASSERT_EQ(::unlink(doc.c_str()), 0); },
       "has been deleted"},
      {"replaced by a link to another file",
       [](const std::string& doc, const std::string& other) {
         ASSERT_EQ(::unlink(doc.c_str()), 0);
         ASSERT_EQ(::symlink(other.c_str(), doc.c_str()), 0);
       },
       "has been replaced by a link to "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string dir = testenv::MakeTempDir("outside");
    const std::string doc = testenv::WriteFile(dir + "/doc.txt", "old");
    const std::string other = testenv::WriteFile(dir + "/other.txt", "never opened");
    ASSERT_TRUE(docs_->LoadDocument(Q(doc)));
    Type(QStringLiteral(" mine"));
    row.change(doc, other);
    const std::string theirs = testenv::ReadFile(doc);
    const bool link = std::filesystem::is_symlink(doc);

    // The save question's Yes, then No to this one: nothing is written and the close waits.
    {
      ScriptedMessageBoxes boxes({IDYES, IDNO});
      EXPECT_FALSE(docs_->AskSaveChanges());
      ASSERT_EQ(boxes.calls.size(), 2u);
      const QString question = boxes.calls[1].text;
      EXPECT_TRUE(question.startsWith(Q(doc) + u' ' + QString::fromUtf8(row.said))) << question.toStdString();
      if (link) {
        EXPECT_TRUE(question.contains(Q(other + "?"))) << question.toStdString();
      }
      EXPECT_EQ(boxes.calls[1].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    EXPECT_FALSE(docs_->SaveDone());
    EXPECT_TRUE(editor_.document()->isModified());
    EXPECT_EQ(testenv::ReadFile(doc), theirs);
    EXPECT_EQ(testenv::ReadFile(other), "never opened");
    EXPECT_EQ(std::filesystem::is_symlink(doc), link);

    // Yes saves: through the link where the user agreed to it, naming the file it goes to.
    {
      ScriptedMessageBoxes boxes({IDYES});
      docs_->OnFileSave();
      EXPECT_EQ(boxes.calls.size(), 1u);
    }
    EXPECT_TRUE(docs_->SaveDone());
    EXPECT_EQ(testenv::ReadFile(doc), "old mine");
    EXPECT_EQ(testenv::ReadFile(other), link ? "old mine" : "never opened");
    EXPECT_EQ(std::filesystem::is_symlink(doc), link);
    TypeAndSaveTwiceUnasked();
    EXPECT_EQ(testenv::ReadFile(doc), "old mine!!");
  }
}

// A link the user opened stands for the file it names, which the saves replace without a
// question; Save As under the document's own name asks about a change from outside as Save does.
TEST_F(DocumentTest, AnOpenedLinkIsSavedThroughAndSaveAsUnderTheSameNameAsksToo) {
  const std::string doc = testenv::WriteFile(dir_ + "/rw/doc.txt", "old");
  const std::string link = dir_ + "/link.txt";
  ASSERT_EQ(::symlink("rw/doc.txt", link.c_str()), 0);
  ASSERT_TRUE(docs_->LoadDocument(Q(link)));
  TypeAndSaveTwiceUnasked();
  EXPECT_EQ(testenv::ReadFile(doc), "old!!");
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  testenv::WriteFile(doc, "theirs");
  AnswerSaveAs(link, 1);
  {
    ScriptedMessageBoxes boxes({IDNO});
    docs_->OnFileSaveAs();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(boxes.calls[0].text.startsWith(Q(link) + QStringLiteral(" has been changed")));
  }
  EXPECT_FALSE(docs_->SaveDone());
  EXPECT_EQ(testenv::ReadFile(doc), "theirs");
  {
    ScriptedMessageBoxes boxes({IDYES});
    docs_->OnFileSaveAs();
  }
  EXPECT_TRUE(docs_->SaveDone());
  EXPECT_EQ(testenv::ReadFile(doc), "old!!");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(DocumentTest, TypeChangeKeepsTheNameInStep) {
  CFileExportDialog d(QString(), QStringLiteral("Text files(*.txt)|Tag marked files(*.tmf)|All files(*.*)"),
                      Q(dir_ + "/my.report.tmf"));
  EXPECT_EQ(d.TypeIndex(), 2);
  EXPECT_EQ(d.FileNameText(), QStringLiteral("my.report.tmf"));
  d.OnTypeChange(1);
  EXPECT_EQ(d.FileNameText(), QStringLiteral("my.txt"));
  d.OnTypeChange(3);
  EXPECT_EQ(d.FileNameText(), QStringLiteral("my.*"));
  EXPECT_EQ(d.TypeIndex(), 3);
}

// Save As to a link to no file yet: the dialog asks about it as about any taken name (Qt's own
// takes it for a free one), or refuses it where the file it names cannot be made, and the
// document is saved into the file the link names; the link stays.
TEST_F(DocumentTest, SaveAsAsksAboutALinkToNoFileYetAndWritesThroughIt) {
  std::filesystem::create_directory(dir_ + "/t");
  std::filesystem::create_symlink("t/dang.txt", dir_ + "/dang.txt");
  std::filesystem::create_symlink("gone/lost.txt", dir_ + "/lost.txt");
  const struct {
    const char* name;
    int answer;
    QString asked;
    bool accepted;
  } rows[] = {
      {"dang.txt", IDNO, QStringLiteral("dang.txt already exists.\nDo you want to replace it?"), false},
      {"dang.txt", IDYES, QStringLiteral("dang.txt already exists.\nDo you want to replace it?"), true},
      {"lost.txt", IDYES,
       QStringLiteral("The name is a symbolic link to a file in a folder that does not exist, so nothing can be "
                      "written there. ") + Q(dir_ + "/lost.txt"),
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CFileExportDialog d(QString(), QStringLiteral("Text files(*.txt)|Tag marked files(*.tmf)|All files(*.*)"),
                        Q(dir_ + "/" + row.name));
    ScriptedMessageBoxes boxes({row.answer});
    d.accept();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, row.asked);
    EXPECT_EQ(d.result() == QDialog::Accepted, row.accepted);
  }
  Type(QStringLiteral("Hello"));
  AnswerSaveAs(dir_ + "/dang.txt", 1);
  docs_->OnFileSaveAs();
  EXPECT_EQ(testenv::ReadFile(dir_ + "/t/dang.txt"), "Hello");
  EXPECT_EQ(std::filesystem::read_symlink(dir_ + "/dang.txt"), "t/dang.txt");
  EXPECT_FALSE(editor_.document()->isModified());
}

TEST(TagCommands, DisablingDeletesTagsAndStepsFindThem) {
  CSettings settings;
  QTextEdit editor;
  const QString text = QStringLiteral(R"(a<pause value="5"/>b<voice value="V" rate="10" volume="050"/>c<pause value="0"/>)");
  editor.setPlainText(text);
  CTagCommands tags(settings, &editor, nullptr, {});
  settings.TagsEnabled = 1;

  tags.OnNextTag();
  EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral(R"(<pause value="5"/>)"));
  tags.OnNextTag();  // from inside the selected tag on to the next one
  EXPECT_TRUE(editor.textCursor().selectedText().startsWith(QStringLiteral("<voice")));
  tags.OnPreviousTag();
  EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral(R"(<pause value="5"/>)"));
  {
    ScriptedMessageBoxes boxes;
    tags.OnPreviousTag();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, QStringLiteral("Parlanto has finished finding the tags in the document."));
  }
  {
    ScriptedMessageBoxes boxes({IDNO});
    tags.OnEnableTags();
    EXPECT_EQ(settings.TagsEnabled, 1);
    EXPECT_EQ(editor.toPlainText(), text);
  }
  ScriptedMessageBoxes boxes({IDYES});
  tags.OnEnableTags();
  EXPECT_EQ(settings.TagsEnabled, 0);
  EXPECT_EQ(editor.toPlainText(), QStringLiteral(R"(abc<pause value="0"/>)"));
  editor.undo();
  EXPECT_EQ(editor.toPlainText(), text);
  tags.OnEnableTags();  // switching on asks nothing and changes no text
  EXPECT_EQ(settings.TagsEnabled, 1);
  EXPECT_EQ(boxes.calls.size(), 1u);
}

}  // namespace
