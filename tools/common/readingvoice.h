#pragma once
// What a small program reads its reading language with: the language's rate and volume, and its
// own voice, else the first voice listed for it.
#include <optional>

#include "speechtables.h"

struct ReadingVoice {
  int rate = 0;
  int volume = 0;
  int voice = -1;  // index into the voice table; -1 when no listed voice speaks the language
};

// Nothing when the language has no record in the tables the speech layer filled.
std::optional<ReadingVoice> FindReadingVoice(const SpeechSettings& settings, int languageId);

// The program's rate, volume and voice index for reading in that language; all stay as they were
// when the language has no record, and the voice stays when no listed voice speaks it.
void TakeReadingVoice(const SpeechSettings& settings, int languageId, int* rate, int* volume, int* voiceIndex);
