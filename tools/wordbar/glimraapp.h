#pragma once
// The word bar's application object: one bar per user, start-up, the bar's run, shut-down.
namespace glimra {
class CSettings;
}

class CGlimraApp {
 public:
  // Runs the whole program; returns the process's exit code.
  int InitInstance();
  // True when no other bar runs; otherwise the running one is brought to the front (also out of
  // the tray) and this start is to end. A bar that closed meanwhile is waited for, and this start
  // then runs as the bar.
  bool ActivateRunningInstance();
};

// The bar's one settings object.
glimra::CSettings& GlimraSettings();

// After the voices are listed: a reading language no voice speaks becomes the first voice's
// (saved at once), a language's voice that is not installed becomes the first voice of that
// language, and every language's rate, volume and voice are written.
void FixLanguageVoiceSettings(glimra::CSettings& settings);
