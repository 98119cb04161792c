/*
 * Holds the pointer to the running program's settings tables and looks records up in them:
 * FindVoice and VoiceKindOf read through that pointer, which StartSpeech sets and the settings
 * object's destructor clears when it is the object pointed at. SaveLanguageValues writes one
 * language's record through a single registry write group, and RepairLanguageVoice swaps a voice
 * that is not installed for an installed voice of the same language.
 */
#include "speechtables.h"

#include <cstdio>
#include <cstdlib>

#include "regsettings.h"
#include "speechtags.h"

namespace speechstate {
// The settings object whose tables the layer filled (set by StartSpeech).
SpeechSettings* tables = nullptr;
}  // namespace speechstate

SpeechSettings* SpeechTables() { return speechstate::tables; }

// The key is cut to 95 characters if the format with its id runs longer; with "General\\Voice
// Settings\\%d" and 1033 it is General\Voice Settings\1033.
std::string LanguageKey(const char* format, int languageId) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, languageId);
  return buf;
}

SpeechSettings::~SpeechSettings() {
  // Clearing the pointer here means later lookups see no tables at all rather than reading a
  // destroyed object.
  if (speechstate::tables == this) speechstate::tables = nullptr;
}

int SpeechSettings::SaveLanguageValues(int languageId) const {
  const LanguageRecord* rec = nullptr;
  for (int i = 0; i < languageCount && !rec; ++i)
    if (Language(i)->languageId == languageId) rec = Language(i);
  if (!rec) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // All writes below are collected by this group, and Commit alone decides whether the method
  // returns 1.
  RegWriteGroup group;
  auto number = [](const std::string& key, const char* name, std::uint32_t value) {
    RegWriteValue(key.c_str(), name, &value, REG_DWORD, sizeof value, HKEY_CURRENT_USER);
  };
  const std::string voiceKey = LanguageKey("General\\Voice Settings\\%d", languageId);
  number(voiceKey, "Rate", static_cast<std::uint32_t>(rec->rate));
  number(voiceKey, "Volume", static_cast<std::uint32_t>(rec->volume));
  RegWriteValue(voiceKey.c_str(), "Voice", rec->voiceName.c_str(), REG_SZ, 0, HKEY_CURRENT_USER);
  const std::string colourKey = LanguageKey(profile.colourKey, languageId);
  // A colour still equal to the palette colour it followed is written as the fixed colour. For
  // example, with followed.reading holding 0x000000 and readingColor still 0x000000, fixed.reading
  // is stored. An empty followed value never compares equal, so the record's own colour is
  // written.
  auto colour = [&](const char* name, std::uint32_t value, const std::optional<std::uint32_t>& followed,
                    std::uint32_t fixed) { number(colourKey, name, followed == value ? fixed : value); };
  const ReadingColours& fixed = kFixedReadingColours;
  const StoredReadingColours& followed = rec->followed;
  colour("Background Color", rec->backgroundColor, followed.background, profile.defaultBackground);
  colour("Reading Font Color", rec->readingColor, followed.reading, fixed.reading);
  colour("Read Font Color", rec->readColor, followed.read, fixed.read);
  colour("Unread Font Color", rec->unreadColor, followed.unread, fixed.unread);
  if (profile.readsBookmarkColour)
    colour("Bookmark Font Color", rec->bookmarkColor, followed.tagged, fixed.tagged);
  number(colourKey, "Font Height", static_cast<std::uint32_t>(rec->fontHeight));
  return group.Commit() ? 1 : 0;
}

// Languages are compared by number: the text goes through TagNumber, so "1033" finds the language
// whose id is 1033. Both voice lookups compare exactly, case included. Missing tables or an
// unknown kind give -1.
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

bool RepairLanguageVoice(const SpeechSettings& settings, LanguageRecord& record) {
  // The installed check goes through FindVoice and so reads the running program's tables, while
  // the replacement comes from settings. An empty voiceName is never found, so it is replaced
  // whenever settings lists a voice of that language.
  if (FindVoice(record.voiceName, kFindVoiceName) >= 0) return false;
  for (int v = 0; v < settings.voiceCount; ++v) {
    if (settings.Voice(v)->languageId == record.languageId) {
      record.voiceName = settings.Voice(v)->name;
      return true;
    }
  }
  return false;
}

int VoiceKindOf(int voice) {
  const SpeechSettings* s = speechstate::tables;
  // This gives 0 when there are no tables or the index is outside the voice table; the tag
  // functions test only for 5, so they handle 0 like the older engine.
  const VoiceRecord* v = s ? s->Voice(voice) : nullptr;
  return v ? v->kind : 0;
}
