#pragma once
// The reader's settings object: its options kept in the registry store, the voice and language
// tables the speech layer fills, the loaded dubbing scheme, the editor's default character format
// and a few run-time values of the main window that several parts share.
//
// Constructing it touches nothing outside the object; Init() at start fills the program folder
// and records the program's path, and Load(kAllGroups) reads the options.
#include <cstdint>
#include <string>

#include "editorformat.h"
#include "dubbingscheme.h"
#include "speechtables.h"

class CSettings : public SpeechSettings {
 public:
  // Load and Save groups.
  enum Group : std::uint8_t {
    kActions = 0x01,       // "Parlanto\Action" (and "Delay")
    kPath = 0x02,          // "Parlanto\Path" "Temporary Path"
    kMainFrame = 0x04,     // "Parlanto\Main Frame"
    kVoice = 0x08,         // "General\Voice Settings": output format, reading language
    kLanguage = 0x10,      // "General\Language": interface language
    kEditor = 0x20,        // "Parlanto\Editor settings" (loaded only; see SaveLanguageRecord(0))
    kAllGroups = 0x3F,
  };

  CSettings();
  ~CSettings() override;

  // Fills the program folder and writes "Application Path". Called once at start.
  void Init();
  // Reads the groups of mask from the registry store; absent values take their defaults. 1.
  int Load(std::uint8_t mask);
  // Writes the groups of flags (kEditor is not written here), all of them or nothing. 1 when
  // stored; 0 with the last error set (a full disk) when the store kept what it had.
  int Save(std::uint8_t flags);
  // Writes one language's voice, rate, volume, colours and reading font height; id 0 writes the
  // editor's font height. 1 when stored; 0 for a language id no listed voice speaks (nothing
  // written), or with the last error set when the store kept what it had.
  int SaveLanguageRecord(int languageId);

  DubbingScheme dubbingScheme;
  CHARFORMAT editorFormat{};
  int editorFontHeight = 16;   // "Font Height" of the editor settings
  int synchronizeTime = 0;     // seconds; 0 never
  int minimizeToTray = 0;
  int closeMinimizes = 0;
  int hideCursor = 1;
  int untitled = 0;            // run-time
  int showVoiceSettings = 1;
  int TagsEnabled = 0;         // run-time
  int typingEffect = 0;
  int hideTags = 0;
  int dubbingEnabled = 0;      // run-time
  int showWarning = 0;
  int delay = 3;               // seconds the browser integration waits
  int defaultOutputFormat = 39;
  int buildOutputFormat = 39;  // run-time, set by Load
  int defaultLanguage = 1033;
  int defaultConversionFormat = 0;  // 0 MP3, 1 wave
  int interfaceLanguage = 1033;
  int windowState = 2;         // 2 maximized, else restored to frameRectangle
  std::string documentPath;    // run-time
  std::string programFolder;   // with its closing "/"
  std::string temporaryPath;   // as stored, usually with its closing "/"
  std::string frameRectangle = "0,0,640,480";
  std::string windowTitle;     // run-time
  std::string schemePath;      // run-time
};
