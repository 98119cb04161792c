/*
 * Holds the seven output qualities, each with its stream format number and sample rate, and finds
 * the row of a format number by a linear search.
 */
#include "outputquality.h"

const OutputQuality OutputQualityTable[kOutputQualityCount] = {
    {"Telephone", 7, 8000},
    {"Poor quality AM radio", 11, 11025},
    {"Good compromise between 11kHz & 22kHz", 19, 16000},
    {"Near FM radio quality", 23, 22050},
    {"Better than FM radio quality", 31, 32000},
    {"CD quality", 35, 44100},
    {"DAT Quality", 39, 48000},
};

int OutputQualityRow(int streamFormat) {
  for (int i = 0; i < kOutputQualityCount; ++i)
    if (OutputQualityTable[i].streamFormat == streamFormat) return i;
  return -1;
}
