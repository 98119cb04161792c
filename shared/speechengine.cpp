#include "speechengine.h"

std::atomic<int> SpeakState{0};

SpeechListener::~SpeechListener() {}
void SpeechListener::onSpeechBookmark(int) {}
