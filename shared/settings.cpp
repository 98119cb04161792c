/*
 * Keeps the CSettings options in the registry store, each member tied to one named value under one
 * of the keys below. Load reads only the groups set in its mask and gives every absent value a
 * default passed as text. It also checks the stored temporary path before taking it. Save writes
 * the groups set in its flags inside one RegWriteGroup, so they are stored together or not at all,
 * and returns what Commit reports. Init fills programFolder, which Load and Save leave alone.
 */
#include "settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "files.h"
#include "regsettings.h"
#include "utilities.h"


namespace {

constexpr const char* kVoiceKey = "General\\Voice Settings";
constexpr const char* kLanguageKey = "General\\Language";
constexpr const char* kPathKey = "Parlanto\\Path";
constexpr const char* kFrameKey = "Parlanto\\Main Frame";
constexpr const char* kActionKey = "Parlanto\\Action";
// "Delay" is read here by the browser integration's side; it is saved where it is read.
constexpr const char* kDelayKey = "Brevant\\Action";
constexpr const char* kEditorKey = "Parlanto\\Editor settings";

// When the value is absent or cannot be read, def comes back unchanged; numbers come back as
// decimal text.
std::string ReadText(const char* key, const char* name, const std::string& def) {
  return RegReadValue(key, name, nullptr, nullptr, def.c_str(), HKEY_CURRENT_USER);
}

// atoi gives 0 for text that is not a number, so a stored "abc" reads as 0 and not as def.
int ReadNumber(const char* key, const char* name, const char* def) {
  return std::atoi(ReadText(key, name, def).c_str());
}

// Stored as a 4-byte REG_DWORD, so -1 goes in as 0xFFFFFFFF and reads back as "-1". The write's
// result is dropped here: inside a group, a failure shows at Commit.
void WriteNumber(const std::string& key, const char* name, int value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  RegWriteValue(key.c_str(), name, &v, REG_DWORD, sizeof v, HKEY_CURRENT_USER);
}

// For REG_SZ the size argument is not used; the text is written without its terminating zero.
void WriteText(const std::string& key, const char* name, const std::string& text) {
  RegWriteValue(key.c_str(), name, text.c_str(), REG_SZ, 0, HKEY_CURRENT_USER);
}

}  // namespace

CSettings::CSettings() : SpeechSettings(kReaderProfile) {}

CSettings::~CSettings() = default;

// This write happens outside any RegWriteGroup, so it is stored on its own.
void CSettings::Init() {
  const std::string path = plat::files::ProgramPath();
  WriteText(kPathKey, "Application Path", path);
  programFolder = plat::files::FolderPart(path);
}

int CSettings::Load(std::uint8_t mask) {
  if (mask & kVoice) {
    defaultOutputFormat = ReadNumber(kVoiceKey, "Default Output Format", "39");
    // The current and build formats both start from the stored default.
    CurrentOutputFormat = defaultOutputFormat;
    buildOutputFormat = defaultOutputFormat;
    defaultLanguage = ReadNumber(kVoiceKey, "Default Language", "1033");
  }
  if (mask & kLanguage) {
    const unsigned user = GetUserLanguageId();
    // When the user's language id is 0, English (1033) is the default.
    const std::string def = user != 0 ? std::to_string(user) : "1033";
    interfaceLanguage = ReadNumber(kLanguageKey, "Default Language", def.c_str());
  }
  if (mask & kPath) {
    // The default is the private per-user folder, not a shared one.
    std::string def = plat::files::UserTempFolder();
    // The default gets a closing "/" so that it has the same form as a stored path.
    if (!def.empty() && def.back() != '/') def += '/';
    temporaryPath = ReadText(kPathKey, "Temporary Path", def);
    std::string folder = temporaryPath;
    // The closing "/" is dropped for the file calls below, so "/tmp/x/" is checked as "/tmp/x".
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    // A stored number or relative path would put the build's files into whatever folder the
    // program was started from: only an absolute folder this user can write to is taken.
    const bool absolute = !folder.empty() && folder.front() == '/';
    struct stat st;
    // mkdir runs only when nothing at all exists at that name. A failed mkdir is caught by the
    // stat test below, which then falls back to def.
    if (absolute && folder.size() > 2 && ::lstat(folder.c_str(), &st) != 0) ::mkdir(folder.c_str(), 0700);
    if (!absolute || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(folder.c_str(), W_OK | X_OK) != 0)
      temporaryPath = def;
  }
  if (mask & kMainFrame) {
    hideCursor = ReadNumber(kFrameKey, "Hide Cursor", "1");
    windowState = ReadNumber(kFrameKey, "Window State", "2");
    frameRectangle = ReadText(kFrameKey, "Frame Rectangle", "0,0,640,480");
  }
  if (mask & kActions) {
    minimizeToTray = ReadNumber(kActionKey, "Minimize To Tray", "0");
    closeMinimizes = ReadNumber(kActionKey, "Close Minimizes", "0");
    // This value is read from the browser integration's key, not the reader's.
    delay = ReadNumber(kDelayKey, "Delay", "3");
    synchronizeTime = ReadNumber(kActionKey, "Synchronize Time", "0");
    showVoiceSettings = ReadNumber(kActionKey, "Show Voice Settings", "1");
    // The value name must match in Load and Save, or stored values stop reading back.
    defaultConversionFormat = ReadNumber(kActionKey, "Default Convertion Format", "0");
    hideTags = ReadNumber(kActionKey, "Hide Tags", "0");
    typingEffect = ReadNumber(kActionKey, "Typing Effect", "0");
    showWarning = ReadNumber(kActionKey, "Show Warning", "0");
  }
  if (mask & kEditor) {
    editorFormat = LoadEditorSettings(0, nullptr);
    // Adding CFM_COLOR makes the format's colour field take effect.
    editorFormat.dwMask |= CFM_COLOR;
    const std::string height = ReadText(kEditorKey, "Font Height", "");
    // The height is read as text so that an absent value gives 16 and not atoi's 0.
    editorFontHeight = height.empty() ? 16 : std::atoi(height.c_str());
  }
  return 1;
}

int CSettings::Save(std::uint8_t flags) {
  // The group lives until the function returns; every write below joins it, and Commit decides
  // whether any of them is kept.
  RegWriteGroup group;
  if (flags & kVoice) {
    WriteNumber(kVoiceKey, "Default Output Format", defaultOutputFormat);
    WriteNumber(kVoiceKey, "Default Language", defaultLanguage);
  }
  if (flags & kLanguage) WriteNumber(kLanguageKey, "Default Language", interfaceLanguage);
  if (flags & kActions) {
    WriteNumber(kActionKey, "Close Minimizes", closeMinimizes);
    WriteNumber(kActionKey, "Minimize To Tray", minimizeToTray);
    WriteNumber(kDelayKey, "Delay", delay);
    WriteNumber(kActionKey, "Show Voice Settings", showVoiceSettings);
    WriteNumber(kActionKey, "Default Convertion Format", defaultConversionFormat);
    WriteNumber(kActionKey, "Hide Tags", hideTags);
    WriteNumber(kActionKey, "Typing Effect", typingEffect);
    WriteNumber(kActionKey, "Show Warning", showWarning);
  }
  if (flags & kMainFrame) {
    WriteNumber(kFrameKey, "Hide Cursor", hideCursor);
    WriteNumber(kFrameKey, "Window State", windowState);
    WriteText(kFrameKey, "Frame Rectangle", frameRectangle);
  }
  // The path written is the one Load settled on, which may be the fallback default.
  if (flags & kPath) WriteText(kPathKey, "Temporary Path", temporaryPath);
  return group.Commit() ? 1 : 0;
}

int CSettings::SaveLanguageRecord(int languageId) {
  // Id 0 stores only the editor's font height, in its own group.
  if (languageId == 0) {
    RegWriteGroup group;
    WriteNumber(kEditorKey, "Font Height", editorFontHeight);
    return group.Commit() ? 1 : 0;
  }
  return SaveLanguageValues(languageId);
}
