/*
 * Turns the engine's voice list into voice tokens, each with a language-id list, a display name, a
 * registry-style key and a set of attributes. The tokens are ordered with American English first,
 * then other English, then the user's language, then languages in speaker order. EnumVoiceTokens
 * builds the list under a mutex and caches it per engine instance and user language.
 * FindVoiceToken and GetAttribute look tokens up case-insensitively.
 */
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "speech5_engine.h"
#include "langids.h"
#include "speech5.h"

namespace plat::speech5 {
namespace {

// Primary language subtags by number of speakers, most first: with the caps on voices and
// languages that callers keep, these are the ones that stay.
constexpr const char* kWidelySpoken[] = {
    "zh", "cmn", "hi", "es", "fr", "ar", "bn", "pt", "ru", "ur", "id", "de", "ja", "mr", "te",
    "tr", "ta", "yue", "vi", "ko", "fa", "sw", "it", "pa", "gu", "th", "kn", "am", "pl", "uk",
    "ml", "or", "my", "ro", "nl", "ms", "ne", "si", "hu", "el", "cs", "sv", "he", "az", "kk",
    "uz", "sr", "hr", "bg", "da", "fi", "sk", "nb", "no", "ca", "ka", "hy", "af", "sq", "lt",
    "lv", "et", "sl", "mk", "bs", "is", "ga", "cy", "eu", "gl", "mt"};

// Lowers each byte; the cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values.
std::string Lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The part before the first hyphen or underscore, lowercased; a tag with neither comes back whole,
// e.g. "PT_br" gives "pt" and "de" gives "de".
std::string Primary(const std::string& tag) { return Lower(tag.substr(0, tag.find_first_of("-_"))); }

// The language id of an engine language tag; 0 when it has none.
std::uint16_t LanguageIdOf(const std::string& tag) {
  std::string t = Lower(tag);
  // A private-use part from "-x-" on is cut before the first lookup.
  if (auto x = t.find("-x-"); x != std::string::npos) t.resize(x);
  if (std::uint16_t id = locale::LanguageIdFromTag(t)) return id;
  // Tags the locale tables know under another name.
  static const std::pair<const char*, const char*> kAlias[] = {
      {"cmn", "zh-CN"}, {"yue", "zh-HK"}, {"hak", "zh-TW"}, {"en-us", "en-US"}, {"es-419", "es-MX"},
      {"fr-be", "fr-BE"}, {"pt-br", "pt-BR"}, {"vi-vn-x-central", "vi-VN"}};
  // An alias matches the whole tag or only its primary subtag, so "cmn-latn" resolves like "cmn".
  for (auto& [from, to] : kAlias)
    if (t == from || Primary(t) == from) return locale::LanguageIdFromTag(to);
  const std::string p = Primary(t);
  // The last resort is the primary subtag alone, e.g. "xx-yy" falls back to "xx"; a tag that is
  // already just a primary subtag gives 0 instead of being looked up again.
  return p == t ? 0 : locale::LanguageIdFromTag(p);
}

// Uppercase hex with no prefix or padding, e.g. 1033 gives "409".
std::string Hex(std::uint16_t id) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%X", id);
  return buf;
}

// Gender 1 and 2 map to Male and Female; every other value reads as Neutral.
std::string GenderText(int g) { return g == 1 ? "Male" : g == 2 ? "Female" : "Neutral"; }
// Age 0 and ages 18 to 64 read as Adult; e.g. 12 is Child, 15 Teen, 70 Senior.
std::string AgeText(int a) {
  if (a == 0) return "Adult";
  if (a < 13) return "Child";
  if (a < 18) return "Teen";
  if (a >= 65) return "Senior";
  return "Adult";
}

// The cached list holds only for the engine and user language it was built for; the engine is held
// weakly, so the cache does not keep it alive.
struct Cache {
  std::mutex mu;
  std::weak_ptr<IEngine> engine;
  std::uint16_t userLang = 0;
  std::vector<VoiceToken> tokens;
  bool valid = false;
};
Cache& TheCache() {
  static Cache c;
  return c;
}

std::vector<VoiceToken> Build(IEngine& engine, std::uint16_t userLang) {
  struct Item {
    VoiceToken token;
    int rank;
    std::size_t order;
  };
  std::vector<Item> items;
  const std::string userPrimary = Primary(locale::TagFromLanguageId(userLang));
  std::size_t order = 0;
  // A voice is skipped when its first language has no id, because the rank and the Language
  // attribute start from that language.
  for (const EngineVoice& v : engine.Voices()) {
    if (v.languages.empty()) continue;
    const std::uint16_t first = LanguageIdOf(v.languages.front());
    if (first == 0) continue;
    std::vector<std::uint16_t> ids{first};
    for (std::size_t i = 1; i < v.languages.size(); ++i) {
      std::uint16_t id = LanguageIdOf(v.languages[i]);
      // Later languages with no id, or whose id is already listed, are dropped.
      if (id && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    std::string lang;
    // e.g. ids 1033 and 2057 give "409;809".
    for (auto id : ids) lang += (lang.empty() ? "" : ";") + Hex(id);
    std::string name = v.name;
    // Underscores become spaces and trailing spaces are dropped for the display name.
    std::replace(name.begin(), name.end(), '_', ' ');
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string key = "eSpeak-NG." + v.identifier;
    // Path separators in the identifier become dots, so the key stays a single name under the
    // tokens root.
    std::replace(key.begin(), key.end(), '/', '.');
    std::replace(key.begin(), key.end(), '\\', '.');
    Item it;
    it.token.keyName = key;
    it.token.id = std::string(kVoiceTokensRoot) + "\\" + key;
    it.token.engineVoice = v.identifier;
    it.token.attributes = {{"Name", name},
                           {"Language", lang},
                           {"Gender", GenderText(v.gender)},
                           {"Age", AgeText(v.age)},
                           {"Vendor", "eSpeak NG"}};
    const std::string p = Primary(locale::TagFromLanguageId(first));
    // American English first: it is the voice a new user hears.
    if (first == 1033) {
      it.rank = 0;
    } else if (p == "en") {
      it.rank = 1;
    } else if (!userPrimary.empty() && p == userPrimary) {
      it.rank = 2;
    } else {
      // Other voices rank by their place in kWidelySpoken, checked against both the id's primary
      // subtag and the engine's own first tag, which differ when an alias was used; e.g. index 3
      // gives rank 6, and unlisted languages stay at 1000.
      it.rank = 1000;
      const std::string own = Primary(v.languages.front());
      for (std::size_t i = 0; i < std::size(kWidelySpoken); ++i)
        if (p == kWidelySpoken[i] || own == kWidelySpoken[i]) {
          it.rank = 3 + int(i);
          break;
        }
    }
    it.order = order++;
    items.push_back(std::move(it));
  }
  // stable_sort keeps the engine's order among voices of equal rank.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.rank < b.rank; });
  // Names are unique: a repeated name gets a number.
  std::vector<VoiceToken> out;
  for (auto& it : items) {
    // attributes[0] is the Name set above.
    std::string& name = it.token.attributes[0].second;
    std::string base = name;
    // e.g. a third "English" becomes "English (3)" once "English" and "English (2)" are taken;
    // each round checks every token already in out.
    for (int n = 2;; ++n) {
      bool taken = std::any_of(out.begin(), out.end(), [&](const VoiceToken& t) {
        return t.attributes[0].second == name;
      });
      if (!taken) break;
      name = base + " (" + std::to_string(n) + ")";
    }
    out.push_back(std::move(it.token));
  }
  return out;
}

}  // namespace

// Attribute names compare case-insensitively and the first match wins; value may be null to test
// presence only.
bool VoiceToken::GetAttribute(std::string_view name, std::string* value) const {
  for (auto& [k, v] : attributes)
    if (Lower(k) == Lower(std::string(name))) {
      if (value) *value = v;
      return true;
    }
  return false;
}

std::vector<VoiceToken> EnumVoiceTokens(HRESULT* hr) {
  std::shared_ptr<IEngine> engine = DefaultEngine();
  // hr gets the engine's Init result, or SPERR_UNINITIALIZED when there is no engine; on failure
  // the list is empty.
  HRESULT r = engine ? engine->Init() : SPERR_UNINITIALIZED;
  if (hr) *hr = r;
  if (audio::Failed(r)) return {};
  const std::uint16_t user = locale::UserLanguageId();
  Cache& c = TheCache();
  std::lock_guard lock(c.mu);
  // Rebuilt when it was never built, when the cached engine is gone or is another instance, or
  // when the user language changed; otherwise the cached list is copied out.
  if (!c.valid || c.engine.lock() != engine || c.userLang != user) {
    c.tokens = Build(*engine, user);
    c.engine = engine;
    c.userLang = user;
    c.valid = true;
  }
  return c.tokens;
}

// Token ids compare case-insensitively; an enumeration failure is returned as it is, and an
// unknown id gives SPERR_NOT_FOUND.
HRESULT FindVoiceToken(std::string_view tokenId, VoiceToken* out) {
  HRESULT hr = S_OK;
  auto tokens = EnumVoiceTokens(&hr);
  if (audio::Failed(hr)) return hr;
  const std::string want = Lower(std::string(tokenId));
  for (auto& t : tokens)
    if (Lower(t.id) == want) {
      if (out) *out = t;
      return S_OK;
    }
  return SPERR_NOT_FOUND;
}

}  // namespace plat::speech5
