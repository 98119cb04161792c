/*
 * Looks up a language's record, takes its rate, volume and named voice, and falls back to the
 * first table voice of that language.
 */
#include "readingvoice.h"

#include <string>

#include "speechengine.h"

std::optional<ReadingVoice> FindReadingVoice(const SpeechSettings& settings, int languageId) {
  const LanguageRecord* record = settings.Language(FindVoice(std::to_string(languageId), kFindLanguage));
  if (!record) return std::nullopt;
  ReadingVoice v{record->rate, record->volume, FindVoice(record->voiceName, kFindVoiceName)};
  // The loop condition stops at the first match, so the earliest listed voice wins.
  for (int i = 0; v.voice < 0 && i < settings.voiceCount; ++i)
    if (settings.Voice(i)->languageId == languageId) v.voice = i;
  return v;
}

void TakeReadingVoice(const SpeechSettings& settings, int languageId, int* rate, int* volume, int* voiceIndex) {
  if (const std::optional<ReadingVoice> v = FindReadingVoice(settings, languageId)) {
    *rate = v->rate;
    *volume = v->volume;
    if (v->voice >= 0) *voiceIndex = v->voice;
  }
}
