#pragma once
// Language ids (the desktop platform's 16-bit LANGID numbers, stored in settings and file names)
// and their locale tags and English names, over ICU.
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::locale {

// "de", "de-DE", "de_DE.UTF-8", "pt-BR", "zh" ... -> language id; a bare language takes its most
// likely region ("de" is 1031). 0 when the tag has no language id.
std::uint16_t LanguageIdFromTag(std::string_view tag);

// 1031 -> "de-DE"; "" for an id ICU does not know.
std::string TagFromLanguageId(std::uint16_t id);

// 1031 -> "German (Germany)"; "" for an id ICU does not know.
std::string EnglishLanguageName(std::uint16_t id);

// The user's language from LC_ALL, LC_MESSAGES or LANG (the first that is set); 0 when unknown
// ("C" and "POSIX" are unknown).
std::uint16_t UserLanguageId();

}  // namespace plat::locale
