/*
 * Builds the translated failure message naming a file and the current wave data limit.
 */
#include "wavelimits.h"

#include "translatedformat.h"

std::string WaveLimitContext(const std::string& file) {
  const std::string limit = std::to_string(WaveDataLimit());
  return FormatTranslated("%s would pass the %s bytes of sound a wave file can hold", file.c_str(), limit.c_str());
}
