#pragma once
// The screen saver's application object: start-up (language file, settings, speech, repair of the
// stored voices), then the settings dialog or the reading window, then shut-down.
#include "commandline.h"

namespace murmora {
class CSettings;
}

class CMurmoraApp {
 public:
  // Runs the whole program; returns the process's exit code.
  int InitInstance(const SaverCommandLine& command);
};

// The saver's one settings object.
murmora::CSettings& MurmoraSettings();

// After the voices are listed: a reading language no voice speaks becomes the first voice's (saved
// at once); a language's voice that is not installed becomes the first voice of that language;
// then every language's voice values, colours, line height and reading font are written back.
void FixLanguageVoiceSettings(murmora::CSettings& settings);
