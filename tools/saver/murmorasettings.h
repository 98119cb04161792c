#pragma once
// The screen saver's settings object: its reading language and output format (its own pair, apart
// from the reader's), the typing effect, the reading order, and the voice and language tables the
// speech layer fills. A language's colours, line height and reading font live under
// "Murmora\Language\<id>"; its voice, rate and volume are the reader's, under
// "General\Voice Settings\<id>".
//
// The list of files to read is not kept here: the settings dialog stores it and the reading window
// reads it from the store at every change of file (see FileCount and FilePath).
#include <string>

#include "speechtables.h"

namespace murmora {

class CSettings : public SpeechSettings {
 public:
  CSettings();

  // Fills the program folder. Called once at start.
  void Init();
  // Reads the values; absent ones take their defaults. 1.
  int Load();
  // What Save writes.
  enum Group : unsigned {
    kVoice = 0x1,   // "Murmora\Voice Settings": output format, reading language
    kAction = 0x2,  // "Murmora\Action": typing effect, reading order
    kAllGroups = 0x3,
  };
  // Writes the groups, all of them or nothing. 1 when stored; 0 with the last error set when the
  // store kept what it had.
  int Save(unsigned groups = kAllGroups);
  // Writes one language's voice values, colours and line height, all or none. 1 when stored; 0
  // with the last error set for a language id no listed voice speaks (nothing written) or when
  // the store kept what it had.
  int SaveLanguageRecord(int languageId) { return SaveLanguageValues(languageId); }

  int ReadingLanguageId = 1033;
  // The output format that is saved; the one speaking uses is CurrentOutputFormat.
  int SavedOutputFormat = 39;
  int TypingEffect = 1;
  // Nonzero: the files are read in list order; 0: at random.
  int ReadingOrder = 0;
  std::string programFolder;  // with its closing "/"
};

// The stored file list: "Murmora\FileList" "Count" (0 when absent, not a number or below 0; at
// most kMaxFiles) and "File<n>", n from 1.
constexpr int kMaxFiles = 32767;
constexpr const char* kFileListKey = "Murmora\\FileList";
int FileCount();
std::string FilePath(int n);

}  // namespace murmora
