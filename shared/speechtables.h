#pragma once
// The installed voices and the reading languages they speak: the two tables every speaking program
// keeps in its settings object, filled by StartSpeech and emptied by ShutdownSpeech (the speech
// layer, speechengine.h). Lookups in them need no widgets and no engine.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "readingcolours.h"

// One installed voice.
struct VoiceRecord {
  int kind = 0;        // 4: older engine mode, 5: newer engine voice
  int languageId = 0;  // language id (1033 ...)
  std::string idText;  // what speaking needs to find the voice again
  std::string age;
  std::string gender;
  std::string name;  // shown to users and stored per language as its voice
  std::string vendor;
  std::string style;  // older engine only
};

// The reading settings of one language. Colours are 0x00BBGGRR.
struct LanguageRecord {
  int rate = 0;    // -10 .. 10
  int volume = 0;  // 0 .. 100
  int languageId = 0;
  int fontHeight = 0;
  std::string languageName;
  std::string voiceName;
  std::uint32_t backgroundColor = 0;
  std::uint32_t readingColor = 0;
  std::uint32_t readColor = 0;
  std::uint32_t unreadColor = 0;
  std::uint32_t bookmarkColor = 0;
  // The colours nobody chose, as this start's palette gave them. While the record still holds
  // one of them, saving writes the fixed colour in its place, so that the next start follows the
  // palette of its own day.
  StoredReadingColours followed;
};

constexpr int kMaxLanguages = 64;
constexpr int kMaxVoices = 128;

// What a lookup with FindVoice compares.
enum VoiceLookup : int {
  kFindLanguage = 0,   // language id as decimal text -> language index
  kFindVoiceName = 1,  // VoiceRecord::name -> voice index
  kFindVoiceId = 2,    // VoiceRecord::idText -> voice index
};

// Where each program keeps the per-language values that differ between the programs.
struct SpeechProfile {
  // Key (below the suite's family key) of a language's colours and reading font height; %d is
  // the decimal language id.
  const char* colourKey = "Parlanto\\Language\\%d";
  // Whether the key holds a "Bookmark Font Color".
  bool readsBookmarkColour = true;
  // Whether the older engine's "done" of a text it reports as aborted still reaches the
  // listener's finished reaction.
  bool finishesAbortedText = false;
  // "Background Color" of a language that has none stored (0x00BBGGRR).
  std::uint32_t defaultBackground = 0xFFFFFF;
  // Whether a language with no colours stored takes its text and background from the desktop's
  // palette rather than from defaultBackground.
  bool followsDesktop = false;
};

// The key of one language's values: a key format such as colourKey (one %d) with its id.
std::string LanguageKey(const char* format, int languageId);

// The programs' profiles. The reader keeps colours under "Parlanto\Language\%d" and, where
// none are kept, follows the desktop's light or dark palette; the word bar
// keeps them beside the voice values and hears the end of aborted texts; the screen saver keeps
// them under its own key and reads on black, so that its default unread colour (black) hides the
// text not yet spoken.
inline constexpr SpeechProfile kReaderProfile{"Parlanto\\Language\\%d", true, false, 0xFFFFFF, true};
inline constexpr SpeechProfile kWordBarProfile{"General\\Voice Settings\\%d", false, true};
inline constexpr SpeechProfile kSaverProfile{"Murmora\\Language\\%d", false, false, 0x000000};

// The part of a program's settings object that the speech layer fills and reads. Each program's
// settings class derives from it and names its own profile.
class SpeechSettings {
 public:
  explicit SpeechSettings(const SpeechProfile& profile = {}) : profile(profile) {}
  virtual ~SpeechSettings();
  SpeechSettings(const SpeechSettings&) = delete;
  SpeechSettings& operator=(const SpeechSettings&) = delete;

  std::array<std::unique_ptr<LanguageRecord>, kMaxLanguages> languages;
  std::array<std::unique_ptr<VoiceRecord>, kMaxVoices> voices;
  int languageCount = 0;
  int voiceCount = 0;
  // Stream format number (see OutputQualityTable) of every request to the newer engine; callers
  // that want another quality set it before Speak and put the default back afterwards.
  std::atomic<int> CurrentOutputFormat{39};

  const SpeechProfile profile;

  // The record at an index, or null outside the table.
  VoiceRecord* Voice(int index) const {
    return index >= 0 && index < voiceCount ? voices[static_cast<std::size_t>(index)].get() : nullptr;
  }
  LanguageRecord* Language(int index) const {
    return index >= 0 && index < languageCount ? languages[static_cast<std::size_t>(index)].get()
                                               : nullptr;
  }

  // Writes one language's "Rate", "Volume" and "Voice" under "General\Voice Settings\%d", and
  // its colours and "Font Height" under the profile's key, all of them or nothing. 1 when stored;
  // 0 with the last error set for a language id that is not in the table (nothing written) or
  // when the store kept what it had (a full disk).
  int SaveLanguageValues(int languageId) const;
};

// The tables of the running program (null before StartSpeech).
SpeechSettings* SpeechTables();
// The index of the first record of the running program's tables matching text (see
// VoiceLookup), or -1. An empty text matches no voice.
int FindVoice(const std::string& text, int kind);

// A language whose voice is not installed takes the first listed voice of its language; with none
// it keeps the name it had. True when the voice changed.
bool RepairLanguageVoice(const SpeechSettings& settings, LanguageRecord& record);
