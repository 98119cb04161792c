/*
 * Maps locale tags to 16-bit language ids and back through ICU's LCID tables. LanguageIdFromTag
 * canonicalizes a tag, splits it into language, region and script, and tries exact and then
 * likely-subtag combinations until ICU returns a nonzero id. TagFromLanguageId and
 * EnglishLanguageName go the other way, first turning the id into an ICU locale name.
 * UserLanguageId passes the first nonempty locale environment variable to LanguageIdFromTag.
 */
#include "langids.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdlib>

namespace plat::locale {
namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; "de-DE" -> "de_DE".
std::string Canonical(std::string_view tag) {
  // Cutting at the first '.' or '@' drops codeset and modifier; with neither present find_first_of
  // gives npos and substr keeps the whole tag.
  std::string s(tag.substr(0, tag.find_first_of(".@")));
  UErrorCode status = U_ZERO_ERROR;
  char buf[ULOC_FULLNAME_CAPACITY] = {};
  // Passing capacity minus one keeps a zero at the end of buf, so std::string(buf) always stops
  // there; on failure the cut text is returned as it is.
  uloc_canonicalize(s.c_str(), buf, sizeof buf - 1, &status);
  return U_FAILURE(status) ? s : std::string(buf);
}

std::uint16_t Lcid(const std::string& id) {
  // Only the low 16 bits are kept, and an unknown locale gives 0, which every caller reads as "no
  // id, try the next form".
  return static_cast<std::uint16_t>(uloc_getLCID(id.c_str()) & 0xFFFF);
}

// One wrapper serves ICU's language, country and script getters; a failed call yields an empty
// string, which callers read as an absent part.
std::string Part(const std::string& id, int32_t (*getter)(const char*, char*, int32_t, UErrorCode*)) {
  UErrorCode status = U_ZERO_ERROR;
  char buf[ULOC_FULLNAME_CAPACITY] = {};
  getter(id.c_str(), buf, sizeof buf - 1, &status);
  return U_FAILURE(status) ? std::string() : std::string(buf);
}

}  // namespace

std::uint16_t LanguageIdFromTag(std::string_view tag) {
  std::string id = Canonical(tag);
  if (id.empty() || id == "c" || id == "posix" || id == "en_US_POSIX") return 0;
  std::string lang = Part(id, uloc_getLanguage);
  std::string region = Part(id, uloc_getCountry);
  std::string script = Part(id, uloc_getScript);
  if (lang.empty()) return 0;

  if (!region.empty()) {
    // The full canonical id is tried before language plus region alone, so a variant or script
    // that ICU maps keeps its own id.
    if (std::uint16_t l = Lcid(id)) return l;
    if (std::uint16_t l = Lcid(lang + "_" + region)) return l;
  }
  // A bare language (or one whose region has no id) takes its most likely region.
  UErrorCode status = U_ZERO_ERROR;
  char max[ULOC_FULLNAME_CAPACITY] = {};
  // ICU fills in the likely script and region, so "de" becomes a de_Latn_DE form and the
  // language-plus-region lookup below returns 1031.
  uloc_addLikelySubtags(id.c_str(), max, sizeof max - 1, &status);
  if (U_FAILURE(status)) return 0;
  std::string mscript = Part(max, uloc_getScript);
  std::string mregion = Part(max, uloc_getCountry);
  if (!script.empty()) {
    // A script the caller gave is paired with the likely region before the plain language-region
    // try, so it wins over the likely script.
    if (std::uint16_t l = Lcid(lang + "_" + script + "_" + mregion)) return l;
  }
  if (std::uint16_t l = Lcid(lang + "_" + mregion)) return l;
  if (std::uint16_t l = Lcid(lang + "_" + mscript + "_" + mregion)) return l;
  return 0;
}

std::string TagFromLanguageId(std::uint16_t id) {
  if (id == 0) return {};
  UErrorCode status = U_ZERO_ERROR;
  char buf[ULOC_FULLNAME_CAPACITY] = {};
  // ICU's reverse table yields a locale name such as "de_DE"; an empty name counts as unknown just
  // like a failure status.
  uloc_getLocaleForLCID(id, buf, sizeof buf - 1, &status);
  if (U_FAILURE(status) || !*buf) return {};
  char tag[ULOC_FULLNAME_CAPACITY] = {};
  status = U_ZERO_ERROR;
  // The non-strict conversion turns the ICU name into a hyphenated tag, "de_DE" into "de-DE".
  uloc_toLanguageTag(buf, tag, sizeof tag - 1, false, &status);
  return U_FAILURE(status) ? std::string() : std::string(tag);
}

std::string EnglishLanguageName(std::uint16_t id) {
  if (id == 0) return {};
  UErrorCode status = U_ZERO_ERROR;
  char buf[ULOC_FULLNAME_CAPACITY] = {};
  uloc_getLocaleForLCID(id, buf, sizeof buf - 1, &status);
  if (U_FAILURE(status) || !*buf) return {};
  UChar name[256] = {};
  status = U_ZERO_ERROR;
  // A name longer than the 255-unit buffer sets a failure status, so it yields an empty string
  // rather than a cut name.
  int32_t len = uloc_getDisplayName(buf, "en", name, 255, &status);
  if (U_FAILURE(status) || len <= 0) return {};
  char utf8[1024] = {};
  int32_t outLen = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8, sizeof utf8 - 1, &outLen, name, len, &status);
  return U_FAILURE(status) ? std::string() : std::string(utf8, static_cast<size_t>(outLen));
}

std::uint16_t UserLanguageId() {
  // LC_ALL beats LC_MESSAGES beats LANG; an empty variable is skipped, but the first nonempty one
  // decides even when it maps to 0.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LanguageIdFromTag(v);
  }
  return 0;
}

}  // namespace plat::locale
