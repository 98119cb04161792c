#pragma once
// Control tags in speech text: escaping for the engine, pause tags turned into the engine's
// silence-and-bookmark markup, and finding the voice and audio tags where a text is cut.
// Pure functions; texts are UTF-8, positions are byte positions unless said otherwise.
#include <string>
#include <string_view>
#include <vector>

class QString;

// Tag kinds found by ParseControlTag.
enum ControlTagKind : int { kVoiceTag = 1, kAudioTag = 2 };

// One pause tag that ConvertPauseTags replaced: where the tag stood in its input and where its
// markup stands in the output (byte positions).
struct PauseMarkup {
  int sourceStart = 0;
  int sourceLength = 0;
  int outputStart = 0;
  int outputLength = 0;
};
using PauseMarkupList = std::vector<PauseMarkup>;

// The number a tag field stands for: leading blanks skipped, an optional sign, then the leading
// digits; anything after them is ignored. Saturates instead of overflowing.
int TagNumber(std::string_view text);

// The voice table entry's engine kind (4 or 5); 0 for an index outside the table.
int VoiceKindOf(int voice);

// Escapes what the voice's engine would take for markup: "<" and ">" become "&lt" and "&gt"
// (no semicolon) for the newer engine, which keeps accepted pause tags (in small letters);
// every "\" is doubled for the older engine.
std::string EscapeTagText(int voice, const std::string& text);
std::string EscapeTagTextForKind(int kind, const std::string& text);

// Replaces every accepted pause tag by the engine's silence and bookmark markup. When produced is
// given it receives one entry per replaced tag, in text order.
std::string ConvertPauseTags(int voice, const std::string& text, PauseMarkupList* produced = nullptr);
std::string ConvertPauseTagsForKind(int kind, const std::string& text,
                                    PauseMarkupList* produced = nullptr);

// Finds the first voice or audio tag. True: start is the position of its "<", end the position
// after its "/>", kind a ControlTagKind. False: none; the out values are untouched.
bool ParseControlTag(const std::string& text, int* start, int* end, int* kind);
// The same over text held by a widget: positions are UTF-16 positions.
bool ParseControlTag(const QString& text, int* start, int* end, int* kind);

// How far the markup in a converted text has moved a byte position of the output against the
// input: the sum of (markup length - tag length) of the markups that end at or before it.
int PauseMarkupShift(const PauseMarkupList& produced, int outputPosition);
