/*
 * Checks tag-to-id mapping across region, codeset and likely-region forms, the reverse mapping to
 * tags and English names, and the variable precedence of UserLanguageId.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "langids.h"

using namespace plat::locale;

TEST(Locale, TagsToIds) {
  struct Row { const char* tag; std::uint16_t id; };
  const Row rows[] = {
      {"en", 1033},     {"en-US", 1033}, {"en_GB.UTF-8", 2057}, {"de", 1031},
      {"de_DE.UTF-8", 1031}, {"de-AT", 3079}, {"fr", 1036},  {"pt-BR", 1046},
      {"pt", 1046},     {"es", 3082},    {"zh", 2052},       {"ja", 1041},
      {"C", 0},         {"POSIX", 0},    {"", 0},            {"xx-not-a-language", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(LanguageIdFromTag(r.tag), r.id) << r.tag;
}

TEST(Locale, IdsToTagsAndNames) {
  EXPECT_EQ(TagFromLanguageId(1031), "de-DE");
  EXPECT_EQ(EnglishLanguageName(1031), "German (Germany)");
  EXPECT_EQ(EnglishLanguageName(1033), "English (United States)");
  EXPECT_EQ(EnglishLanguageName(0), "");
  EXPECT_EQ(TagFromLanguageId(0x7777), "");
}

TEST(Locale, UserLanguageFromEnvironment) {
  // An empty LC_ALL counts as unset, so LC_MESSAGES decides the first expectation.
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(UserLanguageId(), 1036);
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(UserLanguageId(), 1031);
  // "C.UTF-8" gives 0 with no fallback, because LANG is the last variable still set. These calls
  // change the process environment and leave it changed.
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(UserLanguageId(), 0);
}
