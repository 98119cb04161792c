#include "speechtables.h"

#include <cstdlib>

#include "speechengine.h"
#include "speechtags.h"

namespace speechstate {
// The settings object whose tables the layer filled (set by StartSpeech).
SpeechSettings* tables = nullptr;
}  // namespace speechstate

SpeechSettings* SpeechTables() { return speechstate::tables; }

SpeechSettings::~SpeechSettings() {
  if (speechstate::tables == this) speechstate::tables = nullptr;
}

int FindVoice(const std::string& text, int kind) {
  const SpeechSettings* s = speechstate::tables;
  if (!s) return -1;
  if (kind == kFindLanguage) {
    const int id = TagNumber(text);
    for (int i = 0; i < s->languageCount; ++i)
      if (s->languages[static_cast<std::size_t>(i)]->languageId == id) return i;
    return -1;
  }
  if (kind != kFindVoiceName && kind != kFindVoiceId) return -1;
  if (text.empty()) return -1;  // an absent text matches nothing
  for (int i = 0; i < s->voiceCount; ++i) {
    const VoiceRecord& v = *s->voices[static_cast<std::size_t>(i)];
    if ((kind == kFindVoiceName ? v.name : v.idText) == text) return i;
  }
  return -1;
}

int VoiceKindOf(int voice) {
  const SpeechSettings* s = speechstate::tables;
  const VoiceRecord* v = s ? s->Voice(voice) : nullptr;
  return v ? v->kind : 0;
}
