/*
 * Converts between pixel-based font descriptions and twip-based character formats, and loads and
 * stores each language's editor settings. LoadEditorSettings starts from the message font, lays
 * each stored value that is present over it, and derives a pixel height that agrees with the
 * stored twip height at this display's dpi. FormatToStore reloads those settings, so that a pixel
 * height left unchanged keeps its exact twip size. SaveEditorSettings writes every value in one
 * group.
 */
#include "editorformat.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "regsettings.h"

namespace {

// Language 0 outside the saver has its own editor key; every other id, and every saver id, gets a
// per-language key.
std::string EditorKey(int languageId, bool saver) {
  if (saver) return "Murmora\\Language\\" + std::to_string(languageId);
  return languageId == 0 ? std::string("Parlanto\\Editor settings")
                         : "Parlanto\\Language\\" + std::to_string(languageId);
}

// Stored numbers come back as signed decimal text.
std::uint32_t Number(const std::string& text) {
  // strtoll followed by a 32-bit cast keeps a negative value's bit pattern: "-16" becomes
  // 0xFFFFFFF0.
  return static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

// A stored size beyond what a rich-text box can show (1638 points) is no size: the default
// takes its place, so a damaged value never makes glyphs of absurd size.
constexpr std::int64_t kMaxTwips = 1638 * 20;
constexpr std::int64_t kMaxPixels = 1638 * 96 / 72;

bool InRange(std::uint32_t value, std::int64_t low, std::int64_t high) {
  // The value is read back as signed, so a stored 0xFFFFFFF0 compares as -16.
  const std::int64_t v = static_cast<std::int32_t>(value);
  return v >= low && v <= high;
}

bool WriteDword(const std::string& key, const char* name, std::uint32_t value) {
  return RegWriteValue(key.c_str(), name, &value, REG_DWORD) == 1;
}

}  // namespace

void CopyFaceName(char (&out)[LF_FACESIZE], const char* text) {
  std::memset(out, 0, sizeof out);
  if (!text) return;
  size_t n = std::strlen(text);
  // Text longer than 31 bytes is cut to 31; if byte 31 is a UTF-8 continuation byte, n steps back
  // to the lead byte of that sequence, so no partial character is copied and the memset keeps the
  // terminator.
  if (n > LF_FACESIZE - 1) {
    n = LF_FACESIZE - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text, n);
}

int DisplayPixelsPerInchY() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = app->primaryScreen())
      return std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
  return 96;
}

void LogFontToCharFormat(CHARFORMAT* cf, const LOGFONT& lf, int dpi) {
  if (dpi <= 0) dpi = 96;
  cf->dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC;
  cf->dwEffects = 0;
  CopyFaceName(cf->szFaceName, lf.lfFaceName);
  cf->bPitchAndFamily = lf.lfPitchAndFamily;
  cf->bCharSet = lf.lfCharSet;
  const std::int64_t pixels = std::llabs(static_cast<std::int64_t>(lf.lfHeight));
  // Rounded to the nearest twip, with the sign of lfHeight dropped: 16 pixels at 96 dpi give (16 *
  // 1440 + 48) / 96 = 240.
  cf->yHeight = static_cast<std::int32_t>((pixels * 1440 + dpi / 2) / dpi);
  if (lf.lfWeight >= FW_BOLD) cf->dwEffects |= CFE_BOLD;
  if (lf.lfItalic == 1) cf->dwEffects |= CFE_ITALIC;
}

std::uint32_t CharFormatToLogFont(const CHARFORMAT& cf, LOGFONT* lf, int dpi) {
  if (dpi <= 0) dpi = 96;
  std::uint32_t flags = 0;
  if (cf.dwMask & CFM_SIZE) {
    const std::int64_t twips = std::llabs(static_cast<std::int64_t>(cf.yHeight));
    // The inverse, rounded and negative for a character height: 240 twips at 96 dpi give -((240 *
    // 96 + 720) / 1440) = -16.
    lf->lfHeight = -static_cast<std::int32_t>((twips * dpi + 720) / 1440);
  } else {
    lf->lfHeight = 0;
  }
  lf->lfWidth = lf->lfEscapement = lf->lfOrientation = 0;
  // A style is set only when the format fixes both bold and italic; otherwise the dialog is told
  // not to preselect one.
  if ((cf.dwMask & CFM_BOLD) && (cf.dwMask & CFM_ITALIC)) {
    lf->lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf->lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  } else {
    lf->lfWeight = 0;
    lf->lfItalic = 0;
    flags |= CF_NOSTYLESEL;
  }
  // CF_EFFECTS is returned only when underline, strikeout and colour are all known.
  if ((cf.dwMask & CFM_UNDERLINE) && (cf.dwMask & CFM_STRIKEOUT) && (cf.dwMask & CFM_COLOR)) {
    lf->lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
    lf->lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
    flags |= CF_EFFECTS;
  } else {
    lf->lfUnderline = lf->lfStrikeOut = 0;
  }
  if (cf.dwMask & CFM_CHARSET)
    lf->lfCharSet = cf.bCharSet;
  else
    flags |= CF_NOSCRIPTSEL;
  lf->lfOutPrecision = lf->lfClipPrecision = lf->lfQuality = 0;
  if (cf.dwMask & CFM_FACE) {
    lf->lfPitchAndFamily = cf.bPitchAndFamily;
    CopyFaceName(lf->lfFaceName, cf.szFaceName);
  } else {
    lf->lfPitchAndFamily = 0;
    CopyFaceName(lf->lfFaceName, "");
  }
  return flags;
}

LOGFONT MessageFont() {
  LOGFONT lf;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfWeight = FW_NORMAL;
  // Without a GUI application there is no font to ask, so a 16-pixel "Sans Serif" description is
  // returned.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    lf.lfHeight = -16;
    CopyFaceName(lf.lfFaceName, "Sans Serif");
    return lf;
  }
  const QFont font = qobject_cast<QApplication*>(QCoreApplication::instance())
                         ? QApplication::font("QMessageBox")
                         : QGuiApplication::font();
  const QFontInfo info(font);
  lf.lfHeight = -info.pixelSize();
  lf.lfWeight = info.weight();
  lf.lfItalic = info.italic() ? 1 : 0;
  CopyFaceName(lf.lfFaceName, info.family().toUtf8().constData());
  return lf;
}

CHARFORMAT LoadEditorSettings(int languageId, std::int32_t* lfHeight, bool saver) {
  const std::string key = EditorKey(languageId, saver);
  CHARFORMAT cf;
  LogFontToCharFormat(&cf, MessageFont());

  auto read = [&](const char* name) { return RegReadValue(key.c_str(), name, nullptr, nullptr, ""); };
  std::string v = read("Mask");
  // A missing mask keeps the message font's bits and adds colour.
  if (!v.empty())
    cf.dwMask = Number(v);
  else
    cf.dwMask |= CFM_COLOR;
  if (!(v = read("Effects")).empty()) cf.dwEffects = Number(v);
  v = read("Height");
  // Only heights from 1 to 32760 twips are taken; otherwise a language other than 0 gets 555
  // twips, and language 0 keeps the message font's size.
  if (!v.empty() && InRange(Number(v), 1, kMaxTwips))
    cf.yHeight = static_cast<std::int32_t>(Number(v));
  else if (languageId != 0)
    cf.yHeight = 555;
  if (!(v = read("Offset")).empty()) cf.yOffset = static_cast<std::int32_t>(Number(v));
  if (!(v = read("Charset")).empty()) cf.bCharSet = static_cast<std::uint8_t>(Number(v) & 0xff);
  if (!(v = read("Pitch And Family")).empty())
    cf.bPitchAndFamily = static_cast<std::uint8_t>(Number(v) & 0xff);
  if (!(v = read("Face Name")).empty()) CopyFaceName(cf.szFaceName, v.c_str());

  if (lfHeight) {
    // A record whose two heights disagree (the defaults did: 36 points beside 27.75) showed one
    // size in the dialog and stored it over the other on an unchanged OK; so did one written at
    // another dpi.
    const int dpi = DisplayPixelsPerInchY();
    const std::int64_t twips = std::llabs(static_cast<std::int64_t>(cf.yHeight));
    *lfHeight = -static_cast<std::int32_t>(std::max<std::int64_t>(1, (twips * dpi + 720) / 1440));
    v = read("lfHeight");
    if (!v.empty() && InRange(Number(v), -kMaxPixels, -1)) {
      LOGFONT stored;
      stored.lfHeight = static_cast<std::int32_t>(Number(v));
      CHARFORMAT back;
      LogFontToCharFormat(&back, stored, dpi);
      // The stored pixel height wins only if it converts back to the same twip height, so a value
      // written at another dpi, or beside a different Height, is dropped.
      if (back.yHeight == cf.yHeight) *lfHeight = stored.lfHeight;
    }
  }
  return cf;
}

CHARFORMAT FormatToStore(const LOGFONT& lf, int languageId, bool saver) {
  CHARFORMAT cf;
  LogFontToCharFormat(&cf, lf);
  std::int32_t storedPixels = 0;
  const CHARFORMAT stored = LoadEditorSettings(languageId, &storedPixels, saver);
  // Example: 555 twips at 144 dpi load as -56 pixels, and -56 converts back to 560 twips; an
  // unchanged -56 therefore keeps the stored 555.
  if (lf.lfHeight == storedPixels) cf.yHeight = stored.yHeight;
  return cf;
}

int SaveEditorSettings(int languageId, const CHARFORMAT& cf, std::int32_t lfHeight, bool saver) {
  const std::string key = EditorKey(languageId, saver);
  // One group: another program never sees half of the new settings.
  RegWriteGroup group;
  WriteDword(key, "Mask", cf.dwMask);
  WriteDword(key, "Effects", cf.dwEffects);
  WriteDword(key, "Height", static_cast<std::uint32_t>(cf.yHeight));
  WriteDword(key, "lfHeight", static_cast<std::uint32_t>(lfHeight));
  WriteDword(key, "Offset", static_cast<std::uint32_t>(cf.yOffset));
  WriteDword(key, "Charset", cf.bCharSet);
  WriteDword(key, "Pitch And Family", cf.bPitchAndFamily);
  RegWriteValue(key.c_str(), "Face Name", cf.szFaceName, REG_SZ);
  // The result rests on Commit alone: 1 when the group was stored, else 0.
  return group.Commit() ? 1 : 0;
}
