/*
 * Reads and writes the word bar's settings in the per-user store. Load takes every value, with its
 * text default when it is absent, and clears the change marks. Save writes, inside one
 * RegWriteGroup, only the values marked through Changed, so unmarked values keep whatever another
 * program stored. SaveLanguageRecord writes one language's rate, volume and voice as one group.
 */
#include "glimrasettings.h"

#include <cstdint>
#include <cstdlib>

#include "files.h"
#include "regsettings.h"
#include "utilities.h"

namespace glimra {
namespace {

constexpr const char* kVoiceKey = "General\\Voice Settings";
constexpr const char* kLanguageKey = "General\\Language";
constexpr const char* kFrameKey = "Glimra\\Main Frame";

// The value is read as text and parsed by atoi, so a non-numeric text gives 0 and "39x" gives 39.
int ReadNumber(const char* key, const char* name, const std::string& def) {
  return std::atoi(RegReadValue(key, name, nullptr, nullptr, def.c_str(), HKEY_CURRENT_USER).c_str());
}

void WriteNumber(const std::string& key, const char* name, int value) {
  // The cast keeps the 32-bit pattern of a negative value such as a rate of -5.
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  RegWriteValue(key.c_str(), name, &v, REG_DWORD, sizeof v, HKEY_CURRENT_USER);
}

}  // namespace

std::string DefaultInterfaceLanguage() {
  const int user = GetUserLanguageId();
  // A user language id of 0 means none was found.
  return user != 0 ? std::to_string(user) : "1033";
}

CSettings::CSettings() : SpeechSettings(kWordBarProfile) {}

void CSettings::Init() { programFolder = plat::files::FolderPart(plat::files::ProgramPath()); }

int CSettings::Load() {
  SavedOutputFormat = ReadNumber(kVoiceKey, "Default Output Format", "39");
  CurrentOutputFormat = SavedOutputFormat;
  ReadingLanguageId = ReadNumber(kVoiceKey, "Default Language", "1033");
  InterfaceLanguageId = ReadNumber(kLanguageKey, "Default Language", DefaultInterfaceLanguage());
  frameRectangle = RegReadValue(kFrameKey, "Frame Rectangle", nullptr, nullptr, "0,0,195,24", HKEY_CURRENT_USER);
  m_changed = 0;
  return 1;
}

int CSettings::Save() {
  RegWriteGroup group;
  if (m_changed & kOutputFormat) WriteNumber(kVoiceKey, "Default Output Format", SavedOutputFormat);
  if (m_changed & kReadingLanguage) WriteNumber(kVoiceKey, "Default Language", ReadingLanguageId);
  if (m_changed & kFrameRectangle)
    RegWriteValue(kFrameKey, "Frame Rectangle", frameRectangle.c_str(), REG_SZ, 0, HKEY_CURRENT_USER);
  // The marks are cleared even when Commit fails, so a value that could not be stored is not
  // retried by a later Save.
  m_changed = 0;
  return group.Commit() ? 1 : 0;
}

int CSettings::SaveLanguageRecord(int languageId) {
  const LanguageRecord* record = nullptr;
  // The first record with the id wins; the loop stops there.
  for (int i = 0; i < languageCount && !record; ++i)
    if (Language(i)->languageId == languageId) record = Language(i);
  if (!record) {
    // With an unknown language id nothing is written.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string key = "General\\Voice Settings\\" + std::to_string(languageId);
  RegWriteGroup group;
  WriteNumber(key, "Rate", record->rate);
  WriteNumber(key, "Volume", record->volume);
  RegWriteValue(key.c_str(), "Voice", record->voiceName.c_str(), REG_SZ, 0, HKEY_CURRENT_USER);
  return group.Commit() ? 1 : 0;
}

}  // namespace glimra
