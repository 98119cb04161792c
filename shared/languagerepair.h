#pragma once
// The start-up's pass over every reading language's stored settings (the reader, the word bar
// and the screen saver each repair and write them once, before their window shows).
#include <functional>

#include "speechtables.h"

// Runs repair on each language record in table order as one group of store changes, and stops
// between two languages once a logout or kill has come. Written one value at a time, a fresh store
// took seconds on a busy machine, with the window not yet there to end.
void RepairEachLanguage(SpeechSettings& settings, const std::function<void(LanguageRecord&)>& repair);
