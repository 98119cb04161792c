/*
 * Shared helpers: hexadecimal parsing, language names, an event pump that reports a quit request,
 * a counted hiding of the mouse cursor, and path conversion against a document's folder with
 * either separator. PumpMessages relies on a quit filter that is installed on the application the
 * first time it is needed. ShowMouseCursor keeps one counter across calls and touches the override
 * cursor only when the counter crosses zero.
 */
#include "utilities.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

#include "langids.h"

std::uint32_t ParseHex(const char* text) {
  if (!text) return 0;
  if (*text == ' ') ++text;
  std::uint32_t value = 0;
  for (;; ++text) {
    const char c = *text;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return value;
    // Unsigned arithmetic keeps only the low 32 bits when more than eight digits are given.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
}

std::string GetLanguageName(int languageId) {
  if (languageId <= 0 || languageId > 0xFFFF) return {};
  return plat::locale::EnglishLanguageName(static_cast<std::uint16_t>(languageId));
}

int GetUserLanguageId() { return plat::locale::UserLanguageId(); }

namespace {

// Notices the application's quit request, which a nested event pump would otherwise swallow.
class QuitWatch : public QObject {
 public:
  bool quitting = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) quitting = true;
    return false;
  }
};

QuitWatch* Watch() {
  static QuitWatch* watch = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (!watch && app) {
    watch = new QuitWatch;
    // An event filter must live in the thread of the object it watches. Parenting the filter to
    // the application deletes it along with the application.
    watch->moveToThread(app->thread());
    watch->setParent(app);
    app->installEventFilter(watch);
  }
  return watch;
}

int gCursorCounter = 0;

}  // namespace

int PumpMessages() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application there is nothing to pump and no quit request to see, so the caller's
  // work continues.
  if (!app) return 1;
  QuitWatch* watch = Watch();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return watch->quitting || QCoreApplication::closingDown() ? 0 : 1;
}

int ShowMouseCursor(int show) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const bool wasShown = gCursorCounter >= 0;
  // From -3, showing steps the counter to 0; from 2, hiding steps it to -1. Only a change between
  // shown and hidden touches the override cursor, so each set is paired with a restore.
  if (show) {
    do ++gCursorCounter;
    while (gCursorCounter < 0);
  } else {
    do --gCursorCounter;
    while (gCursorCounter >= 0);
  }
  const bool shown = gCursorCounter >= 0;
  if (wasShown && !shown) QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  if (!wasShown && shown) QGuiApplication::restoreOverrideCursor();
  return 1;
}

int GetWindowsVersionClass() { return 7; }

namespace {

std::string Slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

std::string MakeAbsolutePath(const std::string& folder, const std::string& rawPath) {
  if (rawPath.empty()) return {};
  std::string path = Slashes(rawPath);
  if (path[0] == '/') return path;
  size_t ups = 0;
  // "../../c" against the folder "/a/b/" removes two steps, taking the base from "/a/b" to "/a" to
  // "", which gives "/c". Further steps are dropped once the base is empty.
  while (path.compare(0, 3, "../") == 0) {
    path.erase(0, 3);
    ++ups;
  }
  if (ups == 0) return folder + path;
  std::string base = folder;
  while (!base.empty() && base.back() == '/') base.pop_back();
  for (size_t i = 0; i < ups && !base.empty(); ++i) {
    size_t slash = base.rfind('/');
    base = slash == std::string::npos ? std::string() : base.substr(0, slash);
  }
  // Above the root is the root; a relative folder that runs out leaves the path relative.
  if (base.empty()) return !folder.empty() && folder[0] == '/' ? "/" + path : path;
  return base + "/" + path;
}

std::string MakeRelativePath(const std::string& folder, const std::string& rawPath) {
  if (rawPath.empty()) return {};
  const std::string path = Slashes(rawPath);
  if (path[0] != '/' || folder.empty()) return rawPath;  // relative already
  const size_t slash = path.rfind('/');
  const std::string pathFolder = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  if (folder.compare(0, pathFolder.size(), pathFolder) == 0) {
    // The file lies in the folder or above it.
    std::string out;
    // Each slash left in the folder is one level up: the folder "/a/b/c/" and the path "/a/x.txt"
    // leave "b/c/", which gives "../../x.txt".
    for (size_t i = pathFolder.size(); i < folder.size(); ++i)
      if (folder[i] == '/') out += "../";
    return out + name;
  }
  // A file below the folder keeps the part of its own folder that lies beyond the document's
  // folder.
  if (pathFolder.compare(0, folder.size(), folder) == 0)
    return pathFolder.substr(folder.size()) + name;
  return rawPath;
}
