#pragma once
// The reader's one dubbing scheme: how a single-step build is spoken and then changed.

struct DubbingScheme {
  int voice = -1;    // index into the voice table; -1 none (no voice listed yet)
  int Rate = 0;      // -10 .. 10
  int Volume = 0;    // 0 .. 100
  int Playback = 0;  // 1: apply tempo, pitch and speed
  int Tempo = 0;     // percent
  int Pitch = 0;     // semitones
  int Scale = 0;     // speed change in percent
};

// The ranges of the scheme dialog's controls, to which every number of a scheme is held.
struct SchemeRange {
  int low;
  int high;
};
inline constexpr SchemeRange kSchemeRate{-10, 10};
inline constexpr SchemeRange kSchemeVolume{0, 100};
inline constexpr SchemeRange kSchemeTempo{-95, 150};
inline constexpr SchemeRange kSchemePitch{-30, 30};
inline constexpr SchemeRange kSchemeScale{-95, 250};
