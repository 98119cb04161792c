#pragma once
// A settings store that cannot be written or read would leave the user wondering why nothing they
// change is kept: each program says so once, at start, naming the file and what it does instead.

#include <string>

// The text for the store as it is now, or empty when it works. program names the program.
std::string StoreProblemText(const char* program);

// Shows that text in a message box, once per run; nothing when the store works.
void WarnAboutUnusableStore(const char* program);
