#pragma once
// The reader's one dubbing scheme: how a single-step build is spoken and then changed.

struct DubbingScheme {
  int voice = 0;     // index into the voice table
  int Rate = 0;      // -10 .. 10
  int Volume = 0;    // 0 .. 100
  int Playback = 0;  // 1: apply tempo, pitch and speed
  int Tempo = 0;     // percent
  int Pitch = 0;     // semitones
  int Scale = 0;     // speed change in percent
};
