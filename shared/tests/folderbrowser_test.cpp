/*
 * Exercises CFolderBrowser against a scripted dialog service that is installed only for the scope
 * of each test. The fake records the arguments each dialog call receives and returns whatever
 * answer the test set beforehand. The first test covers the folder picker's return codes, the
 * dropping of a trailing slash, and passing the start folder on only when it exists. The second
 * covers file-dialog results, the filter conversion and the cancel path.
 */
#include <gtest/gtest.h>

#include "dialogservice.h"
#include "folderbrowser.h"
#include "lasterror.h"
#include "testenv.h"

namespace {

// Each override records its arguments in the last* fields and answers with folder or files;
// SaveFileName answers with the first entry of files, or an empty string when the list is empty.
struct ScriptedDialogs : plat::ui::DialogService {
  QString folder;
  QString lastInitial;
  QStringList files;
  bool lastMultiple = false;
  QString lastFilter;
  QString BrowseForFolder(QWidget*, const QString&, const QString& initial) override {
    lastInitial = initial;
    return folder;
  }
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString& filter, bool multiple) override {
    lastFilter = filter;
    lastMultiple = multiple;
    return files;
  }
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString& filter,
                       const QString&, const NameCheck&) override {
    lastFilter = filter;
    return files.value(0);
  }
};

struct Installed {
  ScriptedDialogs dialogs;
  // The constructor installs the fake and the destructor resets the service to null, so no later
  // test calls into a fake whose owner has gone.
  Installed() { plat::ui::SetDialogs(&dialogs); }
  ~Installed() { plat::ui::SetDialogs(nullptr); }
};

}  // namespace

TEST(CFolderBrowser, BrowseForFolderKeepsOnlyARealChoice) {
  Installed s;
  const QString dir = QString::fromStdString(testenv::MakeTempDir("pick"));
  CFolderBrowser browser;
  s.dialogs.folder = dir + "/";
  EXPECT_EQ(browser.BrowseForFolder("Pick", "/no/such/folder", 0x49, nullptr), 1);
  EXPECT_EQ(browser.GetFolderPath(), dir.toStdString());
  EXPECT_TRUE(s.dialogs.lastInitial.isEmpty());  // a missing start folder is not passed on

  s.dialogs.folder.clear();  // cancelled
  EXPECT_EQ(browser.BrowseForFolder("Pick", dir, 0x49, nullptr), 2);
  EXPECT_EQ(s.dialogs.lastInitial, dir);
  EXPECT_EQ(browser.GetFolderPath(), dir.toStdString());  // unchanged
}

TEST(CFolderBrowser, FileDialogResultsAndFilters) {
  Installed s;
  CFolderBrowser browser;
  // The filter is in the bar-separated form ending in two bars; the expected dialog filter below
  // shows the double-semicolon form, with a blank before each pattern and *.* turned into *.
  browser.fileDialog.filter = "Wave files(*.wav)|*.wav|All files(*.*)|*.*||";
  browser.fileDialog.flags = OFN_ALLOWMULTISELECT;
  s.dialogs.files = {"/a.wav", "/b.wav"};
  EXPECT_EQ(browser.ShowFileDialog(), 1);
  EXPECT_EQ(browser.FileNames(), QStringList({"/a.wav", "/b.wav"}));
  EXPECT_TRUE(s.dialogs.lastMultiple);
  EXPECT_EQ(s.dialogs.lastFilter, "Wave files (*.wav);;All files (*)");

  s.dialogs.files.clear();
  // A nonzero last error is set first so the later check proves that a cancelled dialog clears it
  // to zero.
  SetLastError(ERROR_ACCESS_DENIED);
  browser.openMode = 0;
  EXPECT_EQ(browser.ShowFileDialog(), 2);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(browser.FileNames().isEmpty());
}
