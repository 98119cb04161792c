/*
 * Tests shared helpers. They cover converting paths between absolute and folder-relative forms,
 * parsing hex language numbers and naming languages, and converting font heights between pixels
 * and twips. They also cover storing editor font settings per language, counting mouse-cursor
 * hides and shows, and pumping events while noticing a quit. Some tests change process state: one
 * sets LC_ALL and unsets it again, one writes the settings store, and one runs the application
 * event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "editorformat.h"
#include "regsettings.h"
#include "utilities.h"

TEST(Utilities, MakeAbsolutePath) {
  struct Row {
    const char* folder;
    const char* path;
    const char* result;
  };
  // Each ".." climbs one folder and stops at the root. Backslashes become slashes, so a
  // two-backslash server name turns into "//server/a.wav", and an empty path stays empty.
  const Row rows[] = {
      {"/Docs/Book/", "sound/a.wav", "/Docs/Book/sound/a.wav"},
      {"/Docs/Book/", "../a.wav", "/Docs/a.wav"},
      {"/Docs/Book/", "../../a.wav", "/a.wav"},
      {"/Docs/", "../../a.wav", "/a.wav"},  // never above the root
      {"/Docs/", "/x/a.wav", "/x/a.wav"},
      {"/Docs/", "a.wav", "/Docs/a.wav"},
      {"/Docs/Book/", "..\\sound\\a.wav", "/Docs/sound/a.wav"},  // written on another system
      {"/Docs/", "\\\\server\\a.wav", "//server/a.wav"},
      {"/Docs/", "", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(MakeAbsolutePath(r.folder, r.path), r.result) << r.path;
}

TEST(Utilities, MakeRelativePath) {
  struct Row {
    const char* folder;
    const char* path;
    const char* result;
  };
  // A path is made relative only when the folder's components match its leading ones exactly and
  // case-sensitively; otherwise it comes back unchanged.
  const Row rows[] = {
      {"/Docs/Book/", "/Docs/Book/a.wav", "a.wav"},
      {"/Docs/Book/", "/Docs/a.wav", "../a.wav"},
      {"/Docs/Book/Part/", "/Docs/a.wav", "../../a.wav"},
      {"/Docs/", "/Docs/Book/sound/a.wav", "Book/sound/a.wav"},
      {"/Docs/", "/Other/a.wav", "/Other/a.wav"},
      // A folder that merely contains the other's name somewhere is not above or below it.
      {"/home/me/Docs/Book/", "/Docs/a.wav", "/Docs/a.wav"},
      {"/Docs/", "/x/Docs/a.wav", "/x/Docs/a.wav"},
      {"/Docs/Book/", "/Docs/Bookshelf/a.wav", "/Docs/Bookshelf/a.wav"},  // a sibling
      {"/docs/", "/Docs/a.wav", "/Docs/a.wav"},  // names differ by case
      {"/Docs/", "sound/a.wav", "sound/a.wav"},  // relative already
      {"/Docs/", "", ""},
  };
  for (const Row& r : rows) {
    const std::string rel = MakeRelativePath(r.folder, r.path);
    EXPECT_EQ(rel, r.result) << r.folder << " " << r.path;
    // The round trip is checked only for absolute inputs, because a relative input comes back as
    // is and would be made absolute against the folder, which changes it.
    if (r.path[0] == '/') {
      EXPECT_EQ(MakeAbsolutePath(r.folder, rel), r.path) << r.folder << " " << r.path;
    }
  }
}

TEST(Utilities, HexAndLanguages) {
  struct Row {
    const char* text;
    std::uint32_t value;
  };
  // "0409" is 0x409, which is 1033 in decimal. Parsing stops at the first character that is not a
  // hex digit, so "407;409" gives 0x407.
  const Row rows[] = {{"0409", 1033}, {" 409", 1033}, {"", 0}, {"ffFF", 0xFFFF},
                      {"407;409", 0x407}, {"  1", 0}};
  for (const Row& r : rows) EXPECT_EQ(ParseHex(r.text), r.value) << r.text;
  EXPECT_EQ(GetLanguageName(1031), "German (Germany)");
  EXPECT_EQ(GetLanguageName(0x7777), "");
  // A French locale in LC_ALL must map to 1036; unsetting it afterwards keeps other tests on the
  // usual locale.
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  EXPECT_EQ(GetUserLanguageId(), 1036);
  unsetenv("LC_ALL");
}

TEST(Utilities, FontHeightsConvertRounded) {
  struct Row {
    int dpi;
    std::int32_t pixels;
    std::int32_t twips;
  };
  // Twips are |pixels| × 1440 / dpi, rounded. For example, 16 px at 110 dpi gives 23040 / 110 =
  // 209.45, which rounds to 209, and 13 px at 96 dpi gives exactly 195.
  const Row rows[] = {{96, -16, 240}, {96, 16, 240}, {120, -16, 192}, {110, -16, 209},
                      {144, -20, 200}, {96, -13, 195}};
  for (const Row& r : rows) {
    LOGFONT lf;
    lf.lfHeight = r.pixels;
    CHARFORMAT cf;
    LogFontToCharFormat(&cf, lf, r.dpi);
    EXPECT_EQ(cf.yHeight, r.twips) << r.dpi << " " << r.pixels;
    LOGFONT back;
    CharFormatToLogFont(cf, &back, r.dpi);
    // Converting back yields a negative character height that is rounded, not truncated. For
    // example, 209 twips at 110 dpi is 15.97, which must give -16.
    EXPECT_EQ(back.lfHeight, -std::abs(r.pixels)) << r.dpi << " " << r.pixels;
  }
}

TEST(Utilities, FontDescriptionAndCharacterFormat) {
  LOGFONT lf;
  lf.lfHeight = -16;
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  lf.lfCharSet = 238;
  lf.lfPitchAndFamily = 0x22;
  CopyFaceName(lf.lfFaceName, "DejaVu Sans");
  CHARFORMAT cf;
  cf.yOffset = 5;
  LogFontToCharFormat(&cf, lf, 96);
  // The font's face, charset and pitch are copied, while yOffset is a field the conversion does
  // not touch.
  EXPECT_EQ(cf.dwMask, 0xA8000003u);
  EXPECT_EQ(cf.dwEffects, CFE_BOLD | CFE_ITALIC);
  EXPECT_EQ(cf.bCharSet, 238);
  EXPECT_EQ(cf.bPitchAndFamily, 0x22);
  EXPECT_STREQ(cf.szFaceName, "DejaVu Sans");
  EXPECT_EQ(cf.yOffset, 5);  // left alone

  struct Row {
    std::uint32_t mask;
    std::uint32_t effects;
    std::uint32_t flags;
    std::int32_t weight;
    std::uint8_t italic, underline, charset;
    const char* face;
  };
  const Row rows[] = {
      {0xA8000003u, CFE_BOLD, 0, 700, 0, 0, 238, "DejaVu Sans"},
      {0xA8000003u | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR, CFE_ITALIC | CFE_UNDERLINE, CF_EFFECTS,
       400, 1, 1, 238, "DejaVu Sans"},
      {CFM_SIZE | CFM_BOLD, CFE_BOLD, CF_NOSTYLESEL | CF_NOSCRIPTSEL, 0, 0, 0, 7, ""},
  };
  for (const Row& r : rows) {
    cf.dwMask = r.mask;
    cf.dwEffects = r.effects;
    LOGFONT out;
    // Presetting the charset to 7 shows whether the call writes it. Only the last row, whose mask
    // lacks the charset bit, keeps the 7.
    out.lfCharSet = 7;
    EXPECT_EQ(CharFormatToLogFont(cf, &out, 96), r.flags) << std::hex << r.mask;
    EXPECT_EQ(out.lfWeight, r.weight);
    EXPECT_EQ(out.lfItalic, r.italic);
    EXPECT_EQ(out.lfUnderline, r.underline);
    EXPECT_EQ(out.lfCharSet, r.charset);
    EXPECT_STREQ(out.lfFaceName, r.face);
  }

  char face[LF_FACESIZE];
  // Thirty ASCII bytes plus the two-byte é would leave no room for the terminator. The é is
  // dropped whole, along with the z after it, rather than cut in half.
  CopyFaceName(face, (std::string(30, 'a') + "\xC3\xA9z").c_str());  // the é would straddle byte 31
  EXPECT_EQ(std::string(face), std::string(30, 'a'));
}

TEST(Utilities, EditorSettingsDefaultsAndRoundTrip) {
  const LOGFONT message = MessageFont();
  std::int32_t lfHeight = 0;
  // With nothing stored for language 1031, the height defaults to 555 twips and the face and
  // charset come from the message font.
  CHARFORMAT cf = LoadEditorSettings(1031, &lfHeight);
  EXPECT_EQ(cf.yHeight, 555);
  // With nothing stored the font description's height is the format's own (27.75 points).
  const int dpi = DisplayPixelsPerInchY();
  // The height is rounded to the nearest pixel: at 96 dpi, (53280 + 720) / 1440 = 37.5, which
  // integer division makes -37.
  EXPECT_EQ(lfHeight, -(555 * dpi + 720) / 1440);
  EXPECT_EQ(cf.dwMask, 0xA8000003u | CFM_COLOR);
  EXPECT_STREQ(cf.szFaceName, message.lfFaceName);
  EXPECT_EQ(cf.bCharSet, message.lfCharSet);
  const CHARFORMAT editor = LoadEditorSettings(0, &lfHeight);
  EXPECT_EQ(lfHeight, -(editor.yHeight * dpi + 720) / 1440);

  cf.dwMask = 0xE8000003u;
  cf.dwEffects = CFE_BOLD;
  cf.yHeight = 300;
  cf.yOffset = -20;
  cf.bCharSet = 204;
  cf.bPitchAndFamily = 0x31;
  CopyFaceName(cf.szFaceName, "Liberation Serif");
  // Saving writes the offset under the language's own key. Loading it back must return every field
  // and take the pixel height from the saved -20.
  EXPECT_EQ(SaveEditorSettings(1031, cf, -20), 1);
  EXPECT_EQ(RegReadValue("Parlanto\\Language\\1031", "Offset"), "-20");
  const CHARFORMAT back = LoadEditorSettings(1031, &lfHeight);
  EXPECT_EQ(back.dwMask, 0xE8000003u);
  EXPECT_EQ(back.dwEffects, CFE_BOLD);
  EXPECT_EQ(back.yHeight, 300);
  EXPECT_EQ(back.yOffset, -20);  // the offset comes back under the name it was saved with
  EXPECT_EQ(back.bCharSet, 204);
  EXPECT_EQ(back.bPitchAndFamily, 0x31);
  EXPECT_STREQ(back.szFaceName, "Liberation Serif");
  EXPECT_EQ(lfHeight, -20);

  // The screen saver keeps its own.
  LoadEditorSettings(1031, &lfHeight, true);
  // Passing true reads the screen saver's separate settings, so the saved -20 is not seen and the
  // default height returns.
  EXPECT_EQ(lfHeight, -(555 * dpi + 720) / 1440);
}

TEST(Utilities, MouseCursorCounter) {
  // Requires that no override cursor is set at the start, because the counter's steps below depend
  // on starting from the shown state.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(ShowMouseCursor(0), 1);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  EXPECT_EQ(ShowMouseCursor(0), 1);  // counter -2: still one override, not two
  EXPECT_EQ(ShowMouseCursor(1), 1);  // straight back to shown
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(ShowMouseCursor(1), 1);  // counter 1
  EXPECT_EQ(ShowMouseCursor(0), 1);  // steps down to -1: hidden
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(ShowMouseCursor(1), 1);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Utilities, PumpMessagesRunsEventsAndNoticesQuit) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_TRUE(ran);
  // A quit asked for during long work ends the work and then the program.
  int pumped = -1;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    // The quit is posted before this pump, so the pump sees it and returns 0. The outer exec then
    // ends too.
    pumped = PumpMessages();
  });
  QCoreApplication::exec();
  EXPECT_EQ(pumped, 0);
  EXPECT_EQ(GetWindowsVersionClass(), 7);
}
