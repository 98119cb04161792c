/*
 * Checks that a translated printf-style format is used only when its conversions match the English
 * one in number, order and argument type, and when its widths and precisions stay bounded. It also
 * checks that a loaded language file falls back to the English text for any entry that does not
 * fit.
 */
#include <gtest/gtest.h>

#include "languagetable.h"
#include "testenv.h"
#include "translatedformat.h"

TEST(TranslatedFormat, ConversionsMustTakeTheSameArguments) {
  struct Row {
    const char* english;
    const char* translated;
    bool same;
  };
  // Flags, widths and letter case may change as long as each argument is read at the same size. So
  // %u against %d passes, but %*d against %d fails because the star takes an extra int. Widths and
  // precisions up to 64 pass, while 65 and above fail.
  const Row rows[] = {
      {"Converting %s ", "Konvertiere %s ", true},
      {"Elapsed: %02d:%02d:%02d", "Vergangen: %d:%2d:%-3d", true},
      {"%d%% done", "%d %% fertig", true},
      {"%u of %x", "%d von %X", true},  // same width of argument
      {"%5.1f s", "%g s", true},
      {"%*d", "%*d", true},
      {"No format", "Kein Format", true},
      {"Converting %s ", "Konvertiere ", false},          // fewer
      {"Elapsed: %d", "Vergangen: %d %d", false},         // more
      {"%d of %s", "%s: %d", false},                      // reordered
      {"%d", "%s", false},
      {"%d", "%ld", false},
      {"%s", "%ls", false},
      {"%d", "%f", false},
      {"%*d", "%d", false},
      {"%d", "%n", false},
      {"%s", "%1$s", false},
      {"%d", "%d%", false},                               // lone percent at the end
      {"%d", "%y", false},
      {"%s", nullptr, false},
      // Widths and precisions are bounded: a file cannot have huge texts built.
      {"%f", "%64.64f", true},
      {"%s", "%064s", true},
      {"%s is %fG", "%s: %200000000fG", false},
      {"%f", "%.65f", false},
      {"%d", "%99999999999999999999d", false},
      {"%s", "%-0000065s", false},
      {"%u", "%.4294967297u", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SameConversions(r.english, r.translated), r.same)
        << r.english << " / " << (r.translated ? r.translated : "(null)");
    // CheckedFormat hands back the translation only when it matches; otherwise, including for a
    // null translation, it returns the English text.
    EXPECT_STREQ(CheckedFormat(r.english, r.translated), r.same ? r.translated : r.english);
  }
}

TEST(TranslatedFormat, UsesTheTranslationOnlyWhenItFits) {
  const std::string folder = testenv::MakeTempDir("suite");
  // Each line pairs English and translated text between bars; the file name is the decimal
  // language number.
  testenv::WriteFile(folder + "/Language/1031.lng",
                     "|Converting %s ||Konvertiere %s |\n"
                     "|Elapsed: %02d:%02d:%02d||Vergangen: %s|\n"
                     "|%d files||%d Dateien (%s)|\n"
                     "|Free space available in %s is %fG bytes||Frei in %s: %200000000fG|");
  ASSERT_EQ(LoadLanguageFileFrom(folder, "1031"), 1);
  EXPECT_EQ(FormatTranslated("Converting %s ", "a.wav"), "Konvertiere a.wav ");
  // The translation asks for a %s where three ints are passed, so the English wording is printed.
  EXPECT_EQ(FormatTranslated("Elapsed: %02d:%02d:%02d", 1, 2, 3), "Elapsed: 01:02:03");
  // The translation has an extra %s with no argument for it, so the English text is used.
  EXPECT_EQ(FormatTranslated("%d files", 3), "3 files");
  EXPECT_EQ(FormatTranslated("Untranslated %d", 7), "Untranslated 7");
  const std::string big(1000, 'x');
  // A 1000-character argument comes back whole, so the result is not held to a short fixed buffer.
  EXPECT_EQ(FormatTranslated("Converting %s ", big.c_str()), "Konvertiere " + big + " ");
  EXPECT_EQ(FormatTranslated("Free space available in %s is %fG bytes", "/home", 1.5),
            "Free space available in /home is 1.500000G bytes");
  // Unloads the table so later tests start with no translation active.
  UnloadLanguageFile();
}
