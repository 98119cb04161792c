#include "runtimewarning.h"

#include <sys/stat.h>
#include <unistd.h>

#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "translatedformat.h"

namespace {

// Why the folder is refused, in the user's words rather than as a bare "access denied".
std::string Reason(const std::string& path, std::uint32_t error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return Translate("it is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return Translate("it is not a folder");
    if (st.st_uid != ::getuid()) return Translate("it belongs to another user");
  }
  std::string reason = SystemErrorText(error);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
    reason.pop_back();
  return reason;
}

}  // namespace

std::string RuntimeFolderProblemText(const char* program) {
  if (!plat::files::RuntimeFolder().empty()) return {};
  const std::uint32_t error = GetLastError();
  const std::string path = plat::files::RuntimeFolderPath();
  const std::string reason = Reason(path, error);
  return FormatTranslated(
      "The runtime folder %s cannot be used: %s\n\n%s cannot find a copy of itself that is already running, "
      "so a second start opens a second window.",
      path.c_str(), reason.c_str(), program);
}

void WarnAboutUnusableRuntimeFolder(const char* program) {
  static bool told = false;
  if (told) return;
  const std::string text = RuntimeFolderProblemText(program);
  if (text.empty()) return;
  told = true;
  // The text is translated already; ShowMessage looks it up once more and finds nothing.
  ShowMessage(text.c_str(), MB_OK | MB_ICONEXCLAMATION, nullptr);
}
