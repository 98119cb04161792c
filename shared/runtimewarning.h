#pragma once
// The runtime folder is where a second start finds the running program. When it cannot be used
// (a link, another user's, not a folder) the programs refuse it, and each says so once at start:
// otherwise a second window would open with no word why.
#include <string>

// The text for the runtime folder as it is now, or empty when it works. program names the program.
std::string RuntimeFolderProblemText(const char* program);

// Shows that text in a message box, once per run; nothing when the folder works.
void WarnAboutUnusableRuntimeFolder(const char* program);
