/*
 * Builds and shows the warnings about a settings store that cannot be used and about saves that
 * fail. StoreProblemText asks the registry layer for the store's state and picks a text by its
 * mode, and WarnAboutUnusableStore shows that text at most once per process. ShowSettingsNotSaved
 * reports the last error after a failed save. While SettingsNotSavedOnce objects are alive on a
 * thread, only the first failure is shown.
 */
#include "storewarning.h"

#include <utility>

#include "errortext.h"
#include "lasterror.h"
#include "registry.h"
#include "translatedformat.h"

namespace {

// Count of SettingsNotSavedOnce objects alive on this thread; tOnceTold records whether a failure
// was already shown since the outermost one began.
thread_local int tOnceDepth = 0;
thread_local bool tOnceTold = false;

}  // namespace

std::string StoreProblemText(const char* program) {
  const plat::registry::StoreState state = plat::registry::CheckStore();
  const std::string reason = SystemErrorLine(state.error);
  switch (state.mode) {
    case plat::registry::StoreMode::Writable:
      return {};
    case plat::registry::StoreMode::ReadOnly:
      return FormatTranslated(
          "The settings file %s cannot be written: %s\n\n%s uses the settings stored in it, but no change "
          "you make will be saved.",
          state.path.c_str(), reason.c_str(), program);
    // Unusable, and any mode the switch does not list, falls through to the default-settings text
    // below.
    case plat::registry::StoreMode::Unusable:
      break;
  }
  return FormatTranslated(
      "The settings file %s cannot be used: %s\n\n%s runs with its default settings, and no change you "
      "make will be saved.",
      state.path.c_str(), reason.c_str(), program);
}

void WarnAboutUnusableStore(const char* program) {
  // Set only once a non-empty text is shown, so a call while the store works leaves a later call
  // free to warn.
  static bool told = false;
  if (told) return;
  const std::string text = StoreProblemText(program);
  if (text.empty()) return;
  told = true;
  // The text is translated already; ShowMessage looks it up once more and finds nothing.
  ShowMessage(text.c_str(), MB_OK | MB_ICONEXCLAMATION, nullptr);
}

std::string SettingsNotSavedText() {
  const std::string reason = SystemErrorLine(GetLastError());
  return FormatTranslated("The settings could not be saved in %s: %s", plat::registry::StorePath().c_str(),
                          reason.c_str());
}

SettingsNotSavedOnce::SettingsNotSavedOnce() {
  // Only the outermost object resets tOnceTold; nested ones share its run.
  if (tOnceDepth++ == 0) tOnceTold = false;
}

SettingsNotSavedOnce::~SettingsNotSavedOnce() { --tOnceDepth; }

void ShowSettingsNotSaved(QWidget* owner) {
  // Outside any guard every failure is shown; inside one, exchange returns false only for the
  // first.
  if (tOnceDepth > 0 && std::exchange(tOnceTold, true)) return;
  const std::string text = SettingsNotSavedText();
  // The text is translated already; ShowMessage looks it up once more and finds nothing.
  ShowMessage(text.c_str(), MB_OK | MB_ICONEXCLAMATION, owner);
}

void ShowSettingsNotSavedAtExit(QWidget* owner) {
  // The save's error is kept across CheckStore and put back, so the message names the save's
  // reason rather than whatever the check leaves.
  const std::uint32_t reason = GetLastError();
  if (plat::registry::CheckStore().mode != plat::registry::StoreMode::Writable) return;
  SetLastError(reason);
  ShowSettingsNotSaved(owner);
}
