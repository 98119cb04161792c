#pragma once
// The speech layer: the voice and language tables of the running program, speaking to the sound
// device or into a wave file, stop and skip, and the speech notifications of the speaking
// window. Free functions over the layer's state; everything but a wave-file write of the newer
// engine runs on the user-interface thread.
#include <atomic>
#include <string>

#include "speechtables.h"
#include "speechtags.h"

// What a speaking window (or any other speaking object) hears about its request. Reactions
// arrive on the user-interface thread. A listener that goes away while its speech still runs is
// forgotten and simply not told.
class SpeechListener {
 public:
  SpeechListener() = default;
  SpeechListener(const SpeechListener&) = delete;
  SpeechListener& operator=(const SpeechListener&) = delete;
  virtual ~SpeechListener();

  // The engine began the text.
  virtual void onSpeechStarted() = 0;
  // The engine has finished the text; for the older engine writing a file, the file is complete.
  virtual void onSpeechFinished() = 0;
  // The older engine's wave file refused the text's sound (a full disk, sound past what a wave
  // file can hold): the request failed, as Speak says. Only requests into a file get it; a
  // listener that never writes one keeps the finished reaction.
  virtual void onSpeechFailed();
  // A word is being spoken: [start, end) in UTF-16 positions of the text given to Speak (for the
  // older engine with pause markup given to Speak: of the text before ConvertPauseTags).
  virtual void onSpeechWord(int start, int end) = 0;
  // The older engine passed a bookmark (a converted pause tag).
  virtual void onSpeechBookmark(int mark);
};

// The interface of the latest successful speak request: 0 none, 4 older engine, 5 newer engine.
// Not reset when speech ends by itself; a successful stop sets it to 0.
extern std::atomic<int> SpeakState;

enum : int { kSpeakNone = 0, kSpeakOlder = 4, kSpeakNewer = 5 };

// Forgets the engines and the tables' owner without releasing anything.
int ResetSpeechState();
// Lists the older engine's modes, then the newer engine's voices, into the settings' tables.
// 1 when at least one listing ran (a voice count of 0 is for the caller to treat as a failure).
int StartSpeech(SpeechSettings& settings);
// Frees the records (counts back to 0) and the engines. 1.
int ShutdownSpeech();
// Reads one language's record again as the store holds it (after a save that did not go
// through, so that the program goes on with what is stored); a voice that is not installed is
// replaced as at start. Nothing for a language that is not in the table.
void ReloadLanguageValues(SpeechSettings& settings, int languageId);
// The two listings StartSpeech runs: 1 when the engine's enumeration ran.
int ListSapi4Voices();
int ListSapi5Voices();

// Speaks text with a voice of the table. outputFile null or empty: to the sound device,
// asynchronously; the listener hears about the speech. Otherwise into that wave file: for the
// newer engine the call returns when the file is complete or the speech was stopped and no
// listener is told anything; for the older engine the call returns at once and the listener's
// finished reaction says the file is complete. tagged: the text carries the engine's markup.
// pauses: the list ConvertPauseTags produced for this text, so that word positions of the older
// engine are told in the text before conversion. False with LastErrorText set on failure.
// A file that refuses the sound fails the request (for the older engine through the listener's
// failed reaction): LastErrorText says which file and why, and SpeechFileRefusal the code.
bool Speak(SpeechListener* listener, int rate, int volume, int voice, const std::string& text,
           const char* outputFile, bool tagged, const PauseMarkupList* pauses = nullptr);
// The code of the refusal that failed this thread's latest speech into a file
// (ERROR_FILE_TOO_LARGE for sound past what a wave file can hold); 0 when none did.
std::uint32_t SpeechFileRefusal();
// Stops whatever speaks; true also when nothing spoke.
bool StopSpeaking();
// Skips to the next sentence of the newer engine's speech; false for anything else.
bool SkipSentence();
