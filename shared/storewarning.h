#pragma once
// A settings store that cannot be written or read would leave the user wondering why nothing they
// change is kept: each program says so once, at start, naming the file and what it does instead.

#include <string>

// The text for the store as it is now, or empty when it works. program names the program.
std::string StoreProblemText(const char* program);

// Shows that text in a message box, once per run; nothing when the store works.
void WarnAboutUnusableStore(const char* program);

class QWidget;

// A save of settings that did not go through (a full disk, a store that cannot be written): the
// text naming the store's file and the last error's reason.
std::string SettingsNotSavedText();
// Shows that text in a message box owned by owner. The caller then goes on with what the store
// holds.
void ShowSettingsNotSaved(QWidget* owner);
// While one lives on this thread, a save that did not go through is said once however many more
// fail (a sheet's OK saving every changed page into one full store).
class SettingsNotSavedOnce {
 public:
  SettingsNotSavedOnce();
  ~SettingsNotSavedOnce();
  SettingsNotSavedOnce(const SettingsNotSavedOnce&) = delete;
  SettingsNotSavedOnce& operator=(const SettingsNotSavedOnce&) = delete;
};
// The same for what a program keeps as it ends (its window's place): said only of a store that
// takes changes, since one that cannot was told of at start.
void ShowSettingsNotSavedAtExit(QWidget* owner);
