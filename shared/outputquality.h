#pragma once
// The output qualities offered for speech and built files: 16-bit stereo PCM at seven rates. The
// number is the newer engine's stream format number, which is what settings store.

struct OutputQuality {
  const char* text;  // English; shown translated
  int streamFormat;
  int sampleRate;
};

constexpr int kOutputQualityCount = 7;
extern const OutputQuality OutputQualityTable[kOutputQualityCount];

// The row of a stream format number, or -1.
int OutputQualityRow(int streamFormat);
