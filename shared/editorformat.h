#pragma once
// Font descriptions, rich-text character formats and the editor settings kept per language.
#include <cstdint>

inline constexpr int LF_FACESIZE = 32;

// Character-format mask bits and effects.
inline constexpr std::uint32_t CFM_BOLD = 0x00000001;
inline constexpr std::uint32_t CFM_ITALIC = 0x00000002;
inline constexpr std::uint32_t CFM_UNDERLINE = 0x00000004;
inline constexpr std::uint32_t CFM_STRIKEOUT = 0x00000008;
inline constexpr std::uint32_t CFM_PROTECTED = 0x00000010;
inline constexpr std::uint32_t CFM_LINK = 0x00000020;
inline constexpr std::uint32_t CFM_CHARSET = 0x08000000;
inline constexpr std::uint32_t CFM_OFFSET = 0x10000000;
inline constexpr std::uint32_t CFM_FACE = 0x20000000;
inline constexpr std::uint32_t CFM_COLOR = 0x40000000;
inline constexpr std::uint32_t CFM_SIZE = 0x80000000;

inline constexpr std::uint32_t CFE_BOLD = 0x00000001;
inline constexpr std::uint32_t CFE_ITALIC = 0x00000002;
inline constexpr std::uint32_t CFE_UNDERLINE = 0x00000004;
inline constexpr std::uint32_t CFE_STRIKEOUT = 0x00000008;
inline constexpr std::uint32_t CFE_PROTECTED = 0x00000010;
inline constexpr std::uint32_t CFE_LINK = 0x00000020;
inline constexpr std::uint32_t CFE_AUTOCOLOR = 0x40000000;

// Font-dialog flags returned by CharFormatToLogFont.
inline constexpr std::uint32_t CF_EFFECTS = 0x00000100;
inline constexpr std::uint32_t CF_NOSTYLESEL = 0x00100000;
inline constexpr std::uint32_t CF_NOSCRIPTSEL = 0x00800000;

inline constexpr std::int32_t FW_NORMAL = 400;
inline constexpr std::int32_t FW_BOLD = 700;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;

// A font description; the height in pixels (negative: the character height).
struct LOGFONT {
  std::int32_t lfHeight = 0;
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 0;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};  // UTF-8, zero-terminated
};

// A rich-text character format; the height in twips (1/1440 inch).
struct CHARFORMAT {
  std::uint32_t cbSize = sizeof(CHARFORMAT);
  std::uint32_t dwMask = 0;
  std::uint32_t dwEffects = 0;
  std::int32_t yHeight = 0;
  std::int32_t yOffset = 0;
  std::uint32_t crTextColor = 0;
  std::uint8_t bCharSet = 0;
  std::uint8_t bPitchAndFamily = 0;
  char szFaceName[LF_FACESIZE] = {};  // UTF-8, zero-terminated
};

// Copies text into a face-name field, cut on a character boundary so it stays zero-terminated.
void CopyFaceName(char (&out)[LF_FACESIZE], const char* text);

// The display's logical pixels per inch (vertical); 96 without a screen.
int DisplayPixelsPerInchY();

// Size, face, character set, bold (weight 700 or more) and italic into the format; the other
// members are left as they were. Heights convert rounded: 16 pixels are 240 twips at 96 dpi.
void LogFontToCharFormat(CHARFORMAT* cf, const LOGFONT& lf, int dpi = DisplayPixelsPerInchY());
// Returns the font-dialog flags for what the format leaves open.
std::uint32_t CharFormatToLogFont(const CHARFORMAT& cf, LOGFONT* lf, int dpi = DisplayPixelsPerInchY());

// The application's message font as a font description.
LOGFONT MessageFont();

// The editor settings of a language id (0: the reader's own editor), stored under
// "Parlanto\Editor settings" or "Parlanto\Language\<id>"; the screen saver keeps them under
// "Murmora\Language\<id>". lfHeight, when given, receives the stored font-description height.
// The size is the format's "Height", which the views show; the lfHeight reported is its pixel
// height at this display's dpi unless the stored one stands for the same size.
CHARFORMAT LoadEditorSettings(int languageId, std::int32_t* lfHeight = nullptr, bool saver = false);
// Writes them all or none: 1 when stored, else 0 with the last error set.
int SaveEditorSettings(int languageId, const CHARFORMAT& cf, std::int32_t lfHeight, bool saver = false);
// The format to store for a font description a dialog started from the stored font of that id:
// a pixel height left as it was keeps the stored height to the twip (whole pixels cannot carry
// every size: 555 twips are 55.5 pixels at 144 dpi).
CHARFORMAT FormatToStore(const LOGFONT& lf, int languageId, bool saver = false);
