#pragma once
// Dubbing scheme files (.sch): the section "Scheme" of a private-profile file, with "Playback",
// "Token" (the voice's name), "Rate", "Scale", "Pitch", "Tempo" and "Volume", written in this
// order as decimal text. A missing file or key reads as 0 (the voice as the default reading
// language's), and every number is held to the range of its control in the scheme dialog.
#include <string>

#include "dubbingscheme.h"

class SpeechSettings;

// Reads the file into scheme; the voice is looked up by name in the listed voices, and a voice
// that is not listed becomes the voice of defaultLanguage in tables (the reader passes its
// settings for both). 1; 0 with the last error set when the file exists but cannot be read, in
// which case the scheme holds the defaults.
int LoadScheme(DubbingScheme& scheme, const SpeechSettings& tables, int defaultLanguage,
               const std::string& path);
// Writes scheme into the file, keeping its other lines; the voice by its name in tables. 1; 0
// with the last error set, the file then as it was.
int SaveScheme(const DubbingScheme& scheme, const SpeechSettings& tables, const std::string& path);
// What the dialogs show of a scheme path: its file name without the extension.
std::string SchemeName(const std::string& path);
