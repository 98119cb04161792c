#pragma once
// Small helpers the programs share: hexadecimal numbers, language names and ids, keeping the UI
// responsive during long work, the mouse cursor, and paths relative to a document's folder.
#include <cstdint>
#include <string>

// Hexadecimal digits, most significant first; one leading blank is skipped; reading stops at the
// first other character ("" gives 0).
std::uint32_t ParseHex(const char* text);

// The English name of a language id ("German (Germany)"); "" for an unknown id.
std::string GetLanguageName(int languageId);
// The user's language id from the environment's locale; 0 when unknown.
int GetUserLanguageId();

// Handles the events waiting for this thread. 0 once the program has been asked to quit (the
// caller stops its long work), else 1. Kept for a long loop on the UI thread; today's waits use
// local event loops instead.
int PumpMessages();

// Steps the cursor's show counter at least once and until the cursor is shown (counter 0 or
// more) or hidden (below 0). 0 when there is no cursor at all (no display), else 1.
int ShowMouseCursor(int show);

// The system class a program may choose its tray picture by (7 or more: the full-colour one);
// none asks yet. This system always answers 7, a current desktop.
int GetWindowsVersionClass();

// A path read from a document ("/" or "\" as separators) made absolute against a document's
// folder (which ends with "/"); "../" steps up, never above the root.
std::string MakeAbsolutePath(const std::string& folder, const std::string& path);
// An absolute path made relative to a document's folder when it lies in, above or below it;
// any other path unchanged.
std::string MakeRelativePath(const std::string& folder, const std::string& path);
