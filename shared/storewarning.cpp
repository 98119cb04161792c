#include "storewarning.h"

#include "errortext.h"
#include "lasterror.h"
#include "registry.h"
#include "translatedformat.h"

std::string StoreProblemText(const char* program) {
  const plat::registry::StoreState state = plat::registry::CheckStore();
  std::string reason = SystemErrorText(state.error);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  switch (state.mode) {
    case plat::registry::StoreMode::Writable:
      return {};
    case plat::registry::StoreMode::ReadOnly:
      return FormatTranslated(
          "The settings file %s cannot be written: %s\n\n%s uses the settings stored in it, but no change "
          "you make will be saved.",
          state.path.c_str(), reason.c_str(), program);
    case plat::registry::StoreMode::Unusable:
      break;
  }
  return FormatTranslated(
      "The settings file %s cannot be used: %s\n\n%s runs with its default settings, and no change you "
      "make will be saved.",
      state.path.c_str(), reason.c_str(), program);
}

void WarnAboutUnusableStore(const char* program) {
  static bool told = false;
  if (told) return;
  const std::string text = StoreProblemText(program);
  if (text.empty()) return;
  told = true;
  // The text is translated already; ShowMessage looks it up once more and finds nothing.
  ShowMessage(text.c_str(), MB_OK | MB_ICONEXCLAMATION, nullptr);
}
