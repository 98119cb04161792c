// The user manual that Help > User manual opens: shipped beside the programs, and true to the
// reader's menus.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <set>

#include <QCheckBox>

#include "actionsdlg.h"
#include "commands.h"
#include "featurewiring.h"
#include "maindialog.h"
#include "readersettings.h"
#include "settings.h"
#include "testenv.h"

namespace {

QString Manual() { return QString::fromStdString(testenv::ReadFile(PARLANTO_BIN_DIR "/Parlanto.html")); }
QString Readme() { return QString::fromStdString(testenv::ReadFile(PARLANTO_SOURCE_DIR "/README.md")); }

// A text as a reader of the page sees it: one blank wherever the source breaks a line.
QString Flowing(const QString& text) { return QString(text).replace(QRegularExpression("\\s+"), " "); }

// "&Build..." as the manual writes it: "Build".
QString PlainName(std::string_view menuText) {
  QString name = QString::fromUtf8(menuText.data(), qsizetype(menuText.size())).remove('&');
  if (name.endsWith("...")) name.chop(3);
  return name;
}

}  // namespace

TEST(UserManual, IsShippedAndNamesEveryMenuCommandShortcutAndTag) {
  const QString manual = Manual();
  ASSERT_FALSE(manual.isEmpty()) << "no Parlanto.html in the program folder";
  EXPECT_TRUE(manual.contains("<title>"));
  for (const MenuLayout& menu : MainMenuLayout()) {
    for (int id : menu.items) {
      if (id == 0) continue;
      const CommandInfo* command = FindCommand(id);
      ASSERT_NE(command, nullptr) << id;
      EXPECT_TRUE(manual.contains(PlainName(command->text), Qt::CaseInsensitive)) << command->text;
      if (!command->key.empty()) {
        EXPECT_TRUE(manual.contains(QString::fromUtf8(command->key.data(), qsizetype(command->key.size()))))
            << command->key;
      }
    }
  }
  for (const char* tag : {"&lt;pause value=\"N\"/&gt;", "&lt;voice value=\"NAME\" rate=\"RR\" volume=\"VVV\"/&gt;",
                          "&lt;audio src=\"PATH\"/&gt;"})
    EXPECT_TRUE(manual.contains(tag)) << tag;
}

// The manual lists exactly the commands that have no handler in the reader with all its
// features, and has no such list when every command has one. A command that gains one must
// leave that list (and the README's).
TEST(UserManual, ListsTheCommandsThisVersionDoesNotHave) {
  std::set<std::string> listed;
  const QString manual = Manual();
  const qsizetype start = manual.indexOf("<ul id=\"unavailable\">");
  if (start >= 0) {
    const QString list = manual.mid(start, manual.indexOf("</ul>", start) - start);
    for (const QRegularExpressionMatch& item : QRegularExpression("<li>([^<]*)</li>").globalMatch(list))
      listed.insert(item.captured(1).trimmed().toStdString());
    EXPECT_FALSE(listed.empty()) << "an empty list of commands this version does not have";
  }

  CMainDialog dialog;
  CFeatureWiring features(dialog, ReaderSettings());
  std::set<std::string> missing;
  for (const CommandInfo& command : CommandTable())
    if (!dialog.HasCommandHandler(command.id)) missing.insert(PlainName(command.text).toStdString());
  EXPECT_EQ(listed, missing);
}

// Both the manual and the README name the tray menu's commands, and the Actions option that hides
// the cursor, as the reader shows them.
TEST(UserManual, ManualAndReadmeNameTheTrayMenuAndTheCursorOptionAsShown) {
  CActionsDlg actions(ReaderSettings());
  const QString option = PlainName(actions.HideCursorBox()->text().toStdString());
  for (const auto& [name, text] : {std::pair{"manual", Manual()}, std::pair{"README", Readme()}}) {
    SCOPED_TRACE(name);
    const QString flowing = Flowing(text);
    EXPECT_TRUE(flowing.contains(option)) << option.toStdString();
    const qsizetype at = flowing.indexOf("tray icon's menu holds");
    ASSERT_GE(at, 0);
    const QString sentence = flowing.mid(at, flowing.indexOf('.', at) - at);
    for (int id : TrayMenuLayout().items) {
      if (id == 0) continue;
      EXPECT_TRUE(sentence.contains(PlainName(FindCommand(id)->text))) << FindCommand(id)->text;
    }
  }
}
