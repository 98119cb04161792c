/*
 * Reads and writes a dubbing scheme as the "Scheme" section of an ini profile. LoadScheme fills
 * every field whether or not the file loaded, and each number is clamped by Number. The voice
 * token is resolved by name, and an unknown name falls back to the default language's voice.
 * SaveScheme loads the existing file first so its other content survives, sets the keys in file
 * order, and saves only if every set succeeded. SchemeName strips the directory and extension for
 * display.
 */
#include "schemefile.h"

#include <algorithm>

#include "ini.h"
#include "speechtables.h"
#include "speechtags.h"

namespace {

constexpr const char* kSection = "Scheme";
// The size of the buffer each value is read into.
constexpr std::size_t kValueBytes = 256;

// The leading decimal number of a value (0 when there is none), held to the control's range.
int Number(const plat::ini::Profile& file, const char* key, SchemeRange range) {
  // The clamp turns out-of-range stored values into the nearest bound. For example, "7" under
  // Playback's {0, 1} loads as 1, and a missing key parses as 0 and then clamps up to range.low.
  return std::clamp(TagNumber(file.Get(kSection, key, "", kValueBytes)), range.low, range.high);
}

}  // namespace

int LoadScheme(DubbingScheme& scheme, const SpeechSettings& tables, int defaultLanguage,
               const std::string& path) {
  plat::ini::Profile file;
  // The result is kept rather than returned early, so a failed load still leaves every field set
  // from empty values.
  const bool read = file.Load(path);
  scheme.Playback = Number(file, "Playback", {0, 1});
  scheme.voice = FindVoice(file.Get(kSection, "Token", "", kValueBytes), kFindVoiceName);
  // A negative index means the name matched no listed voice, including an empty Token.
  if (scheme.voice < 0) {
    // A voice that is not installed: the default reading language's.
    const LanguageRecord* language =
        tables.Language(FindVoice(std::to_string(defaultLanguage), kFindLanguage));
    // The voice stays -1 when the language has no record.
    scheme.voice = language ? FindVoice(language->voiceName, kFindVoiceName) : -1;
  }
  scheme.Rate = Number(file, "Rate", kSchemeRate);
  scheme.Scale = Number(file, "Scale", kSchemeScale);
  scheme.Pitch = Number(file, "Pitch", kSchemePitch);
  scheme.Tempo = Number(file, "Tempo", kSchemeTempo);
  scheme.Volume = Number(file, "Volume", kSchemeVolume);
  // The return reports only the load; the voice fallback and clamping never cause a 0.
  return read ? 1 : 0;
}

int SaveScheme(const DubbingScheme& scheme, const SpeechSettings& tables, const std::string& path) {
  plat::ini::Profile file;
  // Loading first keeps the file's other keys and sections. A load failure returns before anything
  // is changed.
  if (!file.Load(path)) return 0;
  const VoiceRecord* voice = tables.Voice(scheme.voice);
  // An index with no voice record writes an empty Token, which on load falls back to the default
  // language's voice.
  const std::pair<const char*, std::string> values[] = {
      {"Playback", std::to_string(scheme.Playback)},
      {"Token", voice ? voice->name : std::string()},
      {"Rate", std::to_string(scheme.Rate)},
      {"Scale", std::to_string(scheme.Scale)},
      {"Pitch", std::to_string(scheme.Pitch)},
      {"Tempo", std::to_string(scheme.Tempo)},
      {"Volume", std::to_string(scheme.Volume)},
  };
  for (const auto& [key, value] : values)
    if (!file.Set(kSection, key, value)) return 0;
  return file.Save(path) ? 1 : 0;
}

std::string SchemeName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // rfind runs on the name after the last slash, so a dot in a folder is never used.
  // "C:\s\My.Voice.sch" gives "My.Voice", and "notes" stays unchanged.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
