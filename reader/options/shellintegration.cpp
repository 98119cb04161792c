#include "shellintegration.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "files.h"
#include "languagetable.h"
#include "regsettings.h"

namespace {

constexpr const char* kBrowserKey = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";
constexpr const char* kVerbText = "&Read with Parlanto";
constexpr const char* kDesktopEntryName = "parlanto-read.desktop";
constexpr std::uint32_t kContextPage = 0x01;
constexpr std::uint32_t kContextSelection = 0x10;

struct BrowserItem {
  const char* menuText;
  const char* page;
  std::uint32_t contexts;
};

// In the order the relabelling tries them; the reader writes only the last two.
constexpr BrowserItem kSiblingCurrent{"Read current page with Quorvel", "Zindra_Current.htm", kContextPage};
constexpr BrowserItem kSiblingSelection{"Read selected with Quorvel", "Zindra_Selection.htm", kContextSelection};
constexpr BrowserItem kReaderCurrent{"Read current page with Parlanto", "Parlanto_Current.htm", kContextPage};
constexpr BrowserItem kReaderSelection{"Read selected with Parlanto", "Parlanto_Selection.htm", kContextSelection};

std::vector<std::string> BrowserSubKeys() {
  std::string key = kBrowserKey;
  key.pop_back();
  std::vector<std::string> names;
  if (plat::registry::EnumKeys(HKEY_CURRENT_USER, key, &names) != ERROR_SUCCESS) names.clear();
  return names;
}

// Whether the item's default value names the page in this program folder (letter case aside).
bool Matches(const std::string& subKey, const std::string& programFolder, const char* page) {
  const std::string value =
      RegReadValue((kBrowserKey + subKey).c_str(), "", nullptr, nullptr, "", HKEY_CURRENT_USER);
  return QString::fromStdString(value).compare(QString::fromStdString(programFolder + page), Qt::CaseInsensitive) == 0;
}

void WriteBrowserItem(const std::string& programFolder, const std::string& name, const BrowserItem& item) {
  const std::string key = kBrowserKey + name;
  const std::string page = programFolder + item.page;
  RegWriteValue(key.c_str(), "", page.c_str(), REG_SZ, 0, HKEY_CURRENT_USER);
  RegWriteValue(key.c_str(), "contexts", &item.contexts, REG_DWORD, sizeof item.contexts, HKEY_CURRENT_USER);
}

// A translated menu text names a store key: one with a "\\" in it would name a key further down,
// which no later walk finds, so the English text stands in for it.
std::string ItemName(const std::string& translated, const char* english) {
  return translated.empty() || translated.find('\\') != std::string::npos ? english : translated;
}

void DeleteBrowserItem(const std::string& name) {
  RegDeleteEntry(kBrowserKey, name.c_str(), HKEY_CURRENT_USER, 1);
}

std::string VerbKey(const std::string& textClass) { return textClass + "\\shell\\speech"; }

std::string VerbText(const std::string& textClass) {
  return RegReadValue(VerbKey(textClass).c_str(), "", nullptr, nullptr, "", HKEY_CLASSES_ROOT);
}

// A desktop entry's string value: backslashes and control characters escaped.
QString EscapeValue(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == u'\\') out += QStringLiteral("\\\\");
    else if (c == u'\n') out += QStringLiteral("\\n");
    else if (c == u'\t') out += QStringLiteral("\\t");
    else if (c == u'\r') out += QStringLiteral("\\r");
    else out += c;
  }
  return out;
}

// One quoted argument of an Exec line, so that no folder name can add arguments or field codes.
QString QuoteExecArgument(const QString& argument) {
  QString out = QStringLiteral("\"");
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
    if (c == u'%') out += u'%';
    out += c;
  }
  return out + u'"';
}

// The menu text as a desktop shows it: no mnemonic marks, never empty.
QString PlainMenuText(const std::string& menuText) {
  QString text = QString::fromStdString(menuText);
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(u'&');
  text.replace(u'\x01', u'&');
  text = text.trimmed();
  return text.isEmpty() ? QStringLiteral("Read with Parlanto") : text;
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  return plat::files::ReplaceFileWhole(QFile::encodeName(path).toStdString(),
                                       std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                       plat::files::NewFileMode(), true);
}

// A file manager finds applications by file type through the folder's cache, and trusts it over
// the entries themselves: the cache is made anew wherever the tool that makes it is installed.
void RefreshApplicationsCache() {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  const QString folder = QFileInfo(DesktopEntryPath()).path();
  if (tool.isEmpty() || !QFileInfo(folder).isDir()) return;
  QProcess update;
  update.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  update.setStandardOutputFile(QProcess::nullDevice());
  update.start(tool, {QStringLiteral("--quiet"), folder});
  if (!update.waitForFinished(10000)) {
    update.kill();
    update.waitForFinished(1000);
  }
}

void RelabelDesktopEntry(const QString& menuText) {
  QFile file(DesktopEntryPath());
  if (!file.open(QIODevice::ReadOnly)) return;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  file.close();
  QStringList out;
  for (const QString& line : lines)
    out << (line.startsWith(QStringLiteral("Name=")) ? QStringLiteral("Name=") + EscapeValue(menuText) : line);
  WriteWhole(DesktopEntryPath(), out.join(u'\n').toUtf8());
}

}  // namespace

QString DesktopEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + u'/' +
         QString::fromLatin1(kDesktopEntryName);
}

QString DesktopEntryText(const std::string& programFolder, const QString& menuText) {
  const QString program = QString::fromStdString(programFolder + kReaderProgram);
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.0\n"
                        "Name=%1\n"
                        "Exec=%2 %f\n"
                        "Icon=parlanto\n"
                        "MimeType=text/plain;\n"
                        "Categories=Utility;Accessibility;\n"
                        "Terminal=false\n")
      .arg(EscapeValue(menuText), EscapeValue(QuoteExecArgument(program)));
}

std::string FindTextFileClass() {
  return RegReadValue(".txt", "", nullptr, nullptr, "txtfile", HKEY_CLASSES_ROOT);
}

ShellIntegrationState ReadShellIntegrationState(const std::string& programFolder) {
  ShellIntegrationState state;
  state.textFileVerb = !VerbText(FindTextFileClass()).empty();
  for (const std::string& name : BrowserSubKeys()) {
    if (Matches(name, programFolder, kReaderCurrent.page) || Matches(name, programFolder, kReaderSelection.page)) {
      state.browserItems = true;
      break;
    }
  }
  return state;
}

bool ApplyShellIntegration(const std::string& programFolder, bool verbWanted, bool itemsWanted) {
  const std::string textClass = FindTextFileClass();
  // The store's part goes in whole or not at all: one that took only part of it (a full disk)
  // would lose the verb and the items removed before they are written again.
  RegWriteGroup group;
  // The command key first: a key that still has sub keys cannot be deleted.
  RegDeleteEntry(VerbKey(textClass).c_str(), "command", HKEY_CLASSES_ROOT, 1);
  RegDeleteEntry((textClass + "\\shell\\").c_str(), "speech", HKEY_CLASSES_ROOT, 1);
  const std::string menuText = Translate(std::string(kVerbText));
  if (verbWanted) {
    RegWriteValue((VerbKey(textClass) + "\\").c_str(), "", menuText.c_str(), REG_SZ, 0, HKEY_CLASSES_ROOT);
    const std::string command = "\"" + programFolder + kReaderProgram + "\" \"%1\"";
    RegWriteValue((VerbKey(textClass) + "\\command\\").c_str(), "", command.c_str(), REG_SZ, 0, HKEY_CLASSES_ROOT);
  }
  // Every matching item goes, whatever its name; the names are taken before the first delete.
  for (const std::string& name : BrowserSubKeys())
    if (Matches(name, programFolder, kReaderCurrent.page) || Matches(name, programFolder, kReaderSelection.page))
      DeleteBrowserItem(name);
  if (itemsWanted)
    for (const BrowserItem& item : {kReaderCurrent, kReaderSelection})
      WriteBrowserItem(programFolder, ItemName(Translate(item.menuText), item.menuText), item);
  const bool stored = group.Commit();
  const std::uint32_t error = GetLastError();

  // An entry that is written again replaces the old one whole; none is removed before.
  const bool hadEntry = QFileInfo::exists(DesktopEntryPath());
  if (verbWanted)
    WriteWhole(DesktopEntryPath(), DesktopEntryText(programFolder, PlainMenuText(menuText)).toUtf8());
  else if (hadEntry)
    QFile::remove(DesktopEntryPath());
  if (hadEntry || verbWanted) RefreshApplicationsCache();
  if (itemsWanted) RegisterBrowserAddIn(programFolder);
  SetLastError(error);
  return stored;
}

void RegisterBrowserAddIn(const std::string& programFolder) {
  const std::string path = programFolder + kBrowserAddIn;
  if (!QFileInfo(QString::fromStdString(path)).isFile()) return;
  // An absolute path: the library beside the program, never one found on a search path.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return;
  using RegisterEntry = std::int32_t (*)();
  if (auto entry = reinterpret_cast<RegisterEntry>(::dlsym(library, "DllRegisterServer"))) entry();
  ::dlclose(library);
}

bool RelabelShellIntegration(const std::string& programFolder, int languageId) {
  std::string menuText;
  bool stored = true;
  {
    // Each item is deleted and written again: all of them or none.
    RegWriteGroup group;
    for (const std::string& name : BrowserSubKeys()) {
      for (const BrowserItem& item : {kSiblingCurrent, kSiblingSelection, kReaderCurrent, kReaderSelection}) {
        if (!Matches(name, programFolder, item.page)) continue;
        DeleteBrowserItem(name);
        WriteBrowserItem(programFolder, ItemName(TranslateInto(languageId, item.menuText), item.menuText), item);
        break;
      }
    }
    const std::string textClass = FindTextFileClass();
    if (!VerbText(textClass).empty()) {
      menuText = TranslateInto(languageId, kVerbText);
      RegWriteValue(VerbKey(textClass).c_str(), "", menuText.c_str(), REG_SZ, 0, HKEY_CLASSES_ROOT);
    }
    stored = group.Commit();
  }
  if (stored && !menuText.empty()) RelabelDesktopEntry(PlainMenuText(menuText));
  return stored;
}
