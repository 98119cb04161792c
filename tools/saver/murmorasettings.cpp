/*
 * Reads and writes the saver's own numbers in the current user's store, and reads back the file
 * list that the settings dialog writes. Each number is read as text through RegReadValue and
 * turned into an int by atoi, with the text default used when the value is absent. Each number is
 * written back as a 32-bit DWORD. Save gathers its writes in one RegWriteGroup and reports what
 * Commit returned.
 */
#include "murmorasettings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "files.h"
#include "regsettings.h"

namespace murmora {
namespace {

constexpr const char* kVoiceKey = "Murmora\\Voice Settings";
constexpr const char* kActionKey = "Murmora\\Action";

// Text that is not a number gives 0 through atoi, and so does an empty default.
int ReadNumber(const char* key, const char* name, const char* def) {
  return std::atoi(RegReadValue(key, name, nullptr, nullptr, def, HKEY_CURRENT_USER).c_str());
}

void WriteNumber(const char* key, const char* name, int value) {
  // A negative int wraps on the cast, so -1 is written as 0xFFFFFFFF.
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  RegWriteValue(key, name, &v, REG_DWORD, sizeof v, HKEY_CURRENT_USER);
}

}  // namespace

CSettings::CSettings() : SpeechSettings(kSaverProfile) {}

void CSettings::Init() { programFolder = plat::files::FolderPart(plat::files::ProgramPath()); }

int CSettings::Load() {
  SavedOutputFormat = ReadNumber(kVoiceKey, "Default Output Format", "39");
  // Speaking starts with the stored format until something changes CurrentOutputFormat.
  CurrentOutputFormat = SavedOutputFormat;
  ReadingLanguageId = ReadNumber(kVoiceKey, "Default Language", "1033");
  TypingEffect = ReadNumber(kActionKey, "Typing Effect", "1");
  ReadingOrder = ReadNumber(kActionKey, "Reading Order", "0");
  return 1;
}

int CSettings::Save(unsigned groups) {
  // The group must exist before the writes so that they all go into it.
  RegWriteGroup group;
  if (groups & kVoice) {
    WriteNumber(kVoiceKey, "Default Output Format", SavedOutputFormat);
    WriteNumber(kVoiceKey, "Default Language", ReadingLanguageId);
  }
  if (groups & kAction) {
    WriteNumber(kActionKey, "Typing Effect", TypingEffect);
    WriteNumber(kActionKey, "Reading Order", ReadingOrder);
  }
  return group.Commit() ? 1 : 0;
}

// The empty default makes an absent Count 0. A value of -3 clamps to 0, and 40000 clamps to 32767.
int FileCount() { return std::clamp(ReadNumber(kFileListKey, "Count", ""), 0, kMaxFiles); }

std::string FilePath(int n) {
  // Numbering starts at 1, so the first entry is "File1".
  const std::string name = "File" + std::to_string(n);
  return RegReadValue(kFileListKey, name.c_str(), nullptr, nullptr, "", HKEY_CURRENT_USER);
}

}  // namespace murmora
