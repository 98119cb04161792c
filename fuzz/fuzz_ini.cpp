// Private-profile files and the dubbing schemes kept in them: whatever a file holds, it is written
// back byte for byte, a write changes only the keys it names, and a scheme read from it holds
// numbers its controls can show and reads back the same once saved.
#include <string>
#include <vector>

#include "dubbingscheme.h"
#include "fuzzsupport.h"
#include "ini.h"
#include "schemefile.h"
#include "settings.h"

namespace {

constexpr const char* kKeys[] = {"Playback", "Token", "Rate", "Scale", "Pitch", "Tempo", "Volume"};

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

bool InRange(int value, SchemeRange range) { return value >= range.low && value <= range.high; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Expand(data, size, 20000);
  plat::ini::Profile profile;
  profile.Parse(bytes);
  fuzz::Check(profile.Text() == bytes, "a profile read and not changed wrote other bytes");

  // The same keys in another section, which a write to "Scheme" must leave as they are.
  std::vector<std::string> others;
  for (const char* key : kKeys) {
    const std::string value = profile.Get("Scheme", key, "", 256);
    fuzz::Check(value.size() <= 255, "a value longer than its buffer", key);
    others.push_back(profile.Get("Other", key, "-", 256));
  }
  for (const char* key : kKeys) fuzz::Check(profile.Set("Scheme", key, std::string(key) + " 1"), "set", key);
  plat::ini::Profile written;
  written.Parse(profile.Text());
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    fuzz::Check(written.Get("Scheme", kKeys[i], "", 256) == std::string(kKeys[i]) + " 1", "written value", kKeys[i]);
    fuzz::Check(written.Get("Other", kKeys[i], "-", 256) == others[i], "another section changed", kKeys[i]);
  }
  // At most a section header and the seven keys are added (and a line end the last line lacked).
  fuzz::Check(LineCount(profile.Text()) <= LineCount(bytes) + 1 + std::size(kKeys) + 1, "lines added");

  // The scheme: no voice is listed here, so the voice reads as none.
  static CSettings settings;
  const std::string path =
      fuzz::WriteScratch("in.sch", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (LoadScheme(settings.dubbingScheme, settings, settings.defaultLanguage, path) != 1) return 0;
  const DubbingScheme read = settings.dubbingScheme;
  fuzz::Check(InRange(read.Playback, {0, 1}) && InRange(read.Rate, kSchemeRate) &&
                  InRange(read.Volume, kSchemeVolume) && InRange(read.Tempo, kSchemeTempo) &&
                  InRange(read.Pitch, kSchemePitch) && InRange(read.Scale, kSchemeScale),
              "a scheme number outside its control's range");
  fuzz::Check(SaveScheme(settings.dubbingScheme, settings, path) == 1, "saving the scheme back");
  settings.dubbingScheme = {};
  fuzz::Check(LoadScheme(settings.dubbingScheme, settings, settings.defaultLanguage, path) == 1, "reading the saved scheme");
  const DubbingScheme again = settings.dubbingScheme;
  fuzz::Check(again.voice == read.voice && again.Playback == read.Playback && again.Rate == read.Rate &&
                  again.Volume == read.Volume && again.Tempo == read.Tempo && again.Pitch == read.Pitch &&
                  again.Scale == read.Scale,
              "a saved scheme read back other values");
  return 0;
}
