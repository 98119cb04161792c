#pragma once
// The word bar's settings object: the shared reading values it speaks with (the default reading
// language, the output format, the interface language), the bar's own position, and the voice
// and language tables the speech layer fills.
//
// The shared values are the reader's too, and the reader may change them while the bar runs, so
// Save writes only the values the bar itself has changed since they were loaded or last saved.
#include <string>

#include "speechtables.h"

namespace glimra {

class CSettings : public SpeechSettings {
 public:
  // The values Save can write.
  enum Value : unsigned {
    kReadingLanguage = 0x1,  // "General\Voice Settings" "Default Language"
    kOutputFormat = 0x2,     // "General\Voice Settings" "Default Output Format"
    kFrameRectangle = 0x4,   // "Glimra\Main Frame" "Frame Rectangle"
  };

  CSettings();

  // Fills the program folder. Called once at start.
  void Init();
  // Reads the values; absent ones take their defaults. 1.
  int Load();
  // Writes the values marked as changed, all of them or none, then forgets the marks (a value
  // that was not stored is not written later either). 1 when stored; 0 with the last error set
  // when the store kept what it had.
  int Save();
  // Marks values the bar has changed (or the user chose again), so that Save writes them.
  void Changed(unsigned values) { m_changed |= values; }
  unsigned ChangedValues() const { return m_changed; }
  // Writes one language's "Rate", "Volume" and "Voice", all or none. 1 when stored; 0 with the
  // last error set for a language id no listed voice speaks (nothing written) or when the store
  // kept what it had.
  int SaveLanguageRecord(int languageId);

  int ReadingLanguageId = 1033;
  // Read for the language file; the bar never changes it.
  int InterfaceLanguageId = 1033;
  // The output format that is saved; the one speaking uses is CurrentOutputFormat.
  int SavedOutputFormat = 39;
  std::string programFolder;  // with its closing "/"
  std::string frameRectangle = "0,0,195,24";

 private:
  unsigned m_changed = 0;
};

// The default of "General\Language" "Default Language": the user's language id, else 1033.
std::string DefaultInterfaceLanguage();

}  // namespace glimra
