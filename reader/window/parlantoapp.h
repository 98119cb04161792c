#pragma once
// The reader's application object: single instance, start-up, the main window's run, shut-down.
#include <string>
#include <vector>

class CParlantoApp {
 public:
  // Runs the whole program; returns the process's exit code.
  int InitInstance(const std::vector<std::string>& arguments);
};

// Tells a running reader what this start is for. True when this start is to go on (no live
// reader); false when the running one was told (or nothing was to be told) and this start quits.
// Of starts made at one moment one goes on; the others wait for its window and hand over to it.
// A hand-over the running reader does not take is said on standard error and *exitCode becomes 1;
// a document it was to open is then opened by this start (true), so that it is not lost. A reader
// that turned it away because it was closing is waited for: this start then hands over to the
// reader found next, or is the reader itself.
bool HandOverToRunningInstance(const std::vector<std::string>& arguments, int* exitCode = nullptr);

class CSettings;

// Repairs a default reading language or a language's voice that names nothing installed, and
// writes every language's reading settings once, so that they all exist in the registry. A logout
// or kill meanwhile stops it between two languages.
void FixLanguageVoiceSettings(CSettings& settings);

// How long a second start waits for the running reader to take its request.
constexpr int kHandOverTimeoutMs = 10000;
// How often a start looks again for a reader after the one it found closed meanwhile.
constexpr int kHandOverRounds = 3;
// How long a second start waits for a reader that is still starting to show its window.
constexpr int kStartWaitMs = 30000;
// The name of the reader's one-instance lock in the runtime folder.
inline constexpr const char* kInstanceName = "parlanto";
