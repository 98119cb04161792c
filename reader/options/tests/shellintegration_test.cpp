// The reader's entries outside itself: the text-file verb with its desktop entry, the browser
// items and the add-in, as the actions and language pages write, read, relabel and remove them.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "messagebox.h"
#include "optionstest.h"
#include "shellintegration.h"

namespace {

using namespace optionstest;

constexpr const char* kBrowserKey = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";
constexpr const char* kReaderCurrent = "Read current page with Parlanto";
constexpr const char* kReaderSelection = "Read selected with Parlanto";
constexpr const char* kSiblingCurrent = "Read current page with Quorvel";
constexpr const char* kSiblingSelection = "Read selected with Quorvel";

void WriteItem(const std::string& name, const std::string& page, std::uint32_t contexts) {
  const std::string key = kBrowserKey + name;
  RegWriteValue(key.c_str(), "", page.c_str(), REG_SZ, 0, HKEY_CURRENT_USER);
  RegWriteValue(key.c_str(), "contexts", &contexts, REG_DWORD, sizeof contexts, HKEY_CURRENT_USER);
}

void WriteVerb(const std::string& textClass, const std::string& text) {
  RegWriteValue((textClass + "\\shell\\speech").c_str(), "", text.c_str(), REG_SZ, 0, HKEY_CLASSES_ROOT);
  RegWriteValue((textClass + "\\shell\\speech\\command").c_str(), "", "\"/old/parlanto\" \"%1\"", REG_SZ, 0,
                HKEY_CLASSES_ROOT);
}

// name -> (page, contexts) of every browser item, sorted by name.
std::vector<std::string> Items() {
  std::vector<std::string> out;
  std::string key = kBrowserKey;
  key.pop_back();
  for (const std::string& name : SubKeys(HKEY_CURRENT_USER, key))
    out.push_back(name + " -> " + Read(HKEY_CURRENT_USER, kBrowserKey + name) + " " +
                  Read(HKEY_CURRENT_USER, kBrowserKey + name, "contexts"));
  std::sort(out.begin(), out.end());
  return out;
}

std::string Entry(const std::string& name, const std::string& page, int contexts) {
  return name + " -> " + page + " " + std::to_string(contexts);
}

std::string DesktopEntry() {
  QFile file(DesktopEntryPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// What the applications folder's cache says about types.
std::string MimeCache() {
  QFile file(QFileInfo(DesktopEntryPath()).path() + QStringLiteral("/mimeinfo.cache"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// desktop-file-validate's complaints; empty when the entry is valid.
std::string ValidateDesktopEntry() {
  QProcess validate;
  validate.start(QStringLiteral("desktop-file-validate"), {DesktopEntryPath()});
  if (!validate.waitForFinished(30000)) return "desktop-file-validate did not run";
  const std::string said = (validate.readAllStandardOutput() + validate.readAllStandardError()).toStdString();
  return validate.exitCode() == 0 && said.empty() ? std::string() : said + "(exit " + std::to_string(validate.exitCode()) + ")";
}

class ShellIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WipeStore();
    QFile::remove(DesktopEntryPath());
    folder_ = ProgramFolder();
  }
  void TearDown() override { WipeStore(); }
  std::string folder_;
};

}  // namespace

TEST_F(ShellIntegrationTest, StateFollowsTheEntriesOfThisInstallation) {
  const std::string other = "/opt/other/";
  const struct {
    const char* what;
    std::function<void(const std::string& folder)> store;
    bool verb, items;
  } rows[] = {
      {"nothing stored", [](const std::string&) {}, false, false},
      {"verb of txtfile", [](const std::string&) { WriteVerb("txtfile", "&Read with Parlanto"); }, true, false},
      {"verb with an empty text",  [](const std::string&) { WriteVerb("txtfile", ""); }, false, false},
      // The verb is looked for under the class ".txt" names, and only there.
      {"verb of the named class",
       [](const std::string&) {
         RegWriteValue(".txt", "", "Plain.Text", REG_SZ, 0, HKEY_CLASSES_ROOT);
         WriteVerb("Plain.Text", "&Read with Parlanto");
       },
       true, false},
      {"verb of txtfile while .txt names another class",
       [](const std::string&) {
         RegWriteValue(".txt", "", "Plain.Text", REG_SZ, 0, HKEY_CLASSES_ROOT);
         WriteVerb("txtfile", "&Read with Parlanto");
       },
       false, false},
      {"selection item only", [](const std::string& f) { WriteItem("x", f + "Parlanto_Selection.htm", 16); }, false, true},
      // Letter case of the page's path does not matter; another installation's items do not count.
      {"item in other letter case",
       [](const std::string& f) { WriteItem("y", QString::fromStdString(f + "parlanto_current.HTM").toUpper().toStdString(), 1); },
       false, true},
      {"another installation's items",
       [other](const std::string&) {
         WriteItem(kReaderCurrent, other + "Parlanto_Current.htm", 1);
         WriteItem(kReaderSelection, other + "Parlanto_Selection.htm", 16);
       },
       false, false},
      {"the sibling's items only", [](const std::string& f) { WriteItem(kSiblingCurrent, f + "Zindra_Current.htm", 1); }, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WipeStore();
    row.store(folder_);
    const ShellIntegrationState state = ReadShellIntegrationState(folder_);
    EXPECT_EQ(state.textFileVerb, row.verb);
    EXPECT_EQ(state.browserItems, row.items);
  }
}

// The verb and its desktop entry are written together and go together; the entry is one a
// desktop accepts, whatever the program folder is called.
TEST_F(ShellIntegrationTest, VerbAndDesktopEntryComeAndGoTogether) {
  const struct {
    const char* what;
    const char* textClass;  // what ".txt" names; null: nothing
    const char* folderName;
  } rows[] = {
      {"no .txt class: txtfile", nullptr, "plain"},
      {"class of .txt", "Plain.Text", "plain"},
      {"folder with blanks, quotes and field codes", nullptr, "my \"reader\" $HOME `x` 100% \\ %f"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WipeStore();
    const std::string folder = testenv::MakeTempDir("prog") + "/" + row.folderName + "/";
    std::filesystem::create_directories(folder);
    if (row.textClass) RegWriteValue(".txt", "", row.textClass, REG_SZ, 0, HKEY_CLASSES_ROOT);
    const std::string textClass = row.textClass ? row.textClass : "txtfile";
    EXPECT_EQ(FindTextFileClass(), textClass);

    ApplyShellIntegration(folder, true, false);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, textClass + "\\shell\\speech"), "&Read with Parlanto");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, textClass + "\\shell\\speech\\command"), "\"" + folder + "parlanto\" \"%1\"");
    EXPECT_TRUE(ReadShellIntegrationState(folder).textFileVerb);
    const std::string entry = DesktopEntry();
    EXPECT_NE(entry.find("\nName=Read with Parlanto\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=text/plain;\n"), std::string::npos) << entry;
    // The same icon as the installed reader's own entry.
    EXPECT_NE(entry.find("\nIcon=parlanto\n"), std::string::npos) << entry;
    EXPECT_EQ(ValidateDesktopEntry(), "") << entry;
    // File managers look it up by type through the folder's cache.
    EXPECT_NE(MimeCache().find("text/plain=parlanto-read.desktop;"), std::string::npos) << MimeCache();
    EXPECT_TRUE(Items().empty());

    ApplyShellIntegration(folder, false, false);
    EXPECT_TRUE(SubKeys(HKEY_CLASSES_ROOT, textClass + "\\shell").empty());
    EXPECT_FALSE(ReadShellIntegrationState(folder).textFileVerb);
    EXPECT_FALSE(QFile::exists(DesktopEntryPath()));
    EXPECT_EQ(MimeCache().find("parlanto-read.desktop"), std::string::npos) << MimeCache();
  }
}

// The Exec line hands the reader the file and nothing else: the program and "%f" are its only
// fields, however the folder is named.
TEST_F(ShellIntegrationTest, DesktopEntryStartsTheReaderOfItsFolderWithTheFile) {
  const std::string folder = testenv::MakeTempDir("prog") + "/a \"b\" $c %d/";
  const QString text = DesktopEntryText(folder, QStringLiteral("Read with Parlanto"));
  const qsizetype at = text.indexOf(QStringLiteral("\nExec="));
  ASSERT_GE(at, 0);
  const QString exec = text.mid(at + 6, text.indexOf(u'\n', at + 1) - at - 6);
  // Undo the string escapes, then split as a desktop does: quoted arguments with \" \$ \` \\.
  QString value;
  for (qsizetype i = 0; i < exec.size(); ++i) value += exec[i] == u'\\' && i + 1 < exec.size() ? exec[++i] : exec[i];
  QStringList args;
  QString current;
  bool quoted = false, any = false;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (quoted && c == u'\\' && i + 1 < value.size()) current += value[++i];
    else if (c == u'"') quoted = !quoted, any = true;
    else if (c == u' ' && !quoted) { if (any || !current.isEmpty()) args << current; current.clear(); any = false; }
    else current += c;
  }
  if (any || !current.isEmpty()) args << current;
  ASSERT_EQ(args.size(), 2) << value.toStdString();
  EXPECT_EQ(args[0].replace(QStringLiteral("%%"), QStringLiteral("%")).toStdString(), folder + "parlanto");
  EXPECT_EQ(args[1], QStringLiteral("%f"));
}

// Saving removes every item of this installation whatever its name, adjacent ones included, and
// writes the two items in the interface language; other installations' and the sibling's stay.
TEST_F(ShellIntegrationTest, SavingReplacesThisInstallationsItemsOnly) {
  const std::string upper = QString::fromStdString(folder_).toUpper().toStdString();
  WriteItem("Aaa old current", folder_ + "Parlanto_Current.htm", 1);
  WriteItem("Aab old selection", upper + "PARLANTO_SELECTION.HTM", 16);
  WriteItem("Aac other", "/opt/other/Parlanto_Current.htm", 1);
  WriteItem(kSiblingCurrent, folder_ + "Zindra_Current.htm", 1);
  const std::vector<std::string> kept = {Entry("Aac other", "/opt/other/Parlanto_Current.htm", 1),
                                         Entry(kSiblingCurrent, folder_ + "Zindra_Current.htm", 1)};

  ApplyShellIntegration(folder_, false, true);
  std::vector<std::string> expected = kept;
  expected.push_back(Entry(kReaderCurrent, folder_ + "Parlanto_Current.htm", 1));
  expected.push_back(Entry(kReaderSelection, folder_ + "Parlanto_Selection.htm", 16));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Items(), expected);
  EXPECT_TRUE(ReadShellIntegrationState(folder_).browserItems);

  ApplyShellIntegration(folder_, false, false);
  EXPECT_EQ(Items(), kept);
  EXPECT_FALSE(ReadShellIntegrationState(folder_).browserItems);
}

// The interface is German; the language page chooses French. Every item of this folder, the
// sibling's too, is named anew in French; the verb and its desktop entry follow; nothing is made.
TEST_F(ShellIntegrationTest, RelabellingNamesTheEntriesInTheChosenLanguage) {
  WriteLanguageFile(folder_, "1031",
                    {{kReaderCurrent, "Aktuelle Seite mit Parlanto lesen"},
                     {kReaderSelection, "Auswahl mit Parlanto lesen"},
                     {"&Read with Parlanto", "Mit Parlanto &lesen"}});
  WriteLanguageFile(folder_, "1036",
                    {{kReaderCurrent, "Lire la page avec Parlanto"},
                     {kReaderSelection, "Lire la s\xC3\xA9lection avec Parlanto"},
                     {kSiblingCurrent, "Lire la page avec Quorvel"},
                     {kSiblingSelection, "Lire\\la s\xC3\xA9lection avec Quorvel"},  // no key path
                     {"&Read with Parlanto", "&Lire avec Parlanto"}});
  InterfaceLanguage german(folder_, "1031");
  ApplyShellIntegration(folder_, true, true);
  ASSERT_EQ(Read(HKEY_CLASSES_ROOT, "txtfile\\shell\\speech"), "Mit Parlanto &lesen");
  ASSERT_NE(DesktopEntry().find("\nName=Mit Parlanto lesen\n"), std::string::npos);
  // Two adjacent items of one page, and the sibling's two.
  WriteItem("Aktuelle Seite (alt)", folder_ + "Parlanto_Current.htm", 1);
  WriteItem(kSiblingCurrent, folder_ + "Zindra_Current.htm", 1);
  WriteItem(kSiblingSelection, folder_ + "zindra_selection.htm", 16);
  WriteItem("Other", "/opt/other/Parlanto_Selection.htm", 16);

  RelabelShellIntegration(folder_, 1036);
  std::vector<std::string> expected = {
      Entry("Lire la page avec Parlanto", folder_ + "Parlanto_Current.htm", 1),
      Entry("Lire la s\xC3\xA9lection avec Parlanto", folder_ + "Parlanto_Selection.htm", 16),
      Entry("Lire la page avec Quorvel", folder_ + "Zindra_Current.htm", 1),
      Entry(kSiblingSelection, folder_ + "Zindra_Selection.htm", 16),
      Entry("Other", "/opt/other/Parlanto_Selection.htm", 16)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Items(), expected);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "txtfile\\shell\\speech"), "&Lire avec Parlanto");
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "txtfile\\shell\\speech\\command"), "\"" + folder_ + "parlanto\" \"%1\"");
  EXPECT_NE(DesktopEntry().find("\nName=Lire avec Parlanto\n"), std::string::npos) << DesktopEntry();
  EXPECT_EQ(ValidateDesktopEntry(), "");
  // The reader itself still speaks German.
  EXPECT_EQ(Translate(std::string(kReaderCurrent)), "Aktuelle Seite mit Parlanto lesen");

  // Where there is nothing, relabelling makes nothing.
  WipeStore();
  QFile::remove(DesktopEntryPath());
  RelabelShellIntegration(folder_, 1036);
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(SubKeys(HKEY_CLASSES_ROOT, "").empty());
  EXPECT_FALSE(QFile::exists(DesktopEntryPath()));
}

// The add-in beside the reader is registered whenever the items are written; a missing or
// broken one is passed over without a word.
TEST_F(ShellIntegrationTest, AddInIsRegisteredWhenTheItemsAreWritten) {
  const std::string mark = testenv::MakeTempDir("mark") + "/registered";
  setenv("TOLLIN_MARK", mark.c_str(), 1);
  plat::ui::ScriptedMessageBoxes boxes;
  const struct {
    const char* what;
    const char* addIn;  // null: none beside the reader
    bool items;
    const char* marked;
  } rows[] = {
      {"items on", TOLLIN_FIXTURE, true, "registered\n"},
      {"items off", TOLLIN_FIXTURE, false, ""},
      {"no add-in", nullptr, true, ""},
      {"not a library", "", true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WipeStore();
    std::filesystem::remove(mark);
    const std::string folder = ProgramFolder();
    if (row.addIn && *row.addIn) std::filesystem::copy_file(row.addIn, folder + kBrowserAddIn);
    else if (row.addIn) testenv::WriteFile(folder + kBrowserAddIn, "not a library");
    ApplyShellIntegration(folder, false, row.items);
    EXPECT_EQ(std::filesystem::exists(mark) ? testenv::ReadFile(mark) : std::string(), row.marked);
    EXPECT_EQ(Items().size(), row.items ? 2u : 0u);
  }
  EXPECT_TRUE(boxes.calls.empty());
  unsetenv("TOLLIN_MARK");
}
