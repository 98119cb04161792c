#pragma once
// The pure decisions of reading: where a chunk of the reading copy ends, and which commands are
// available in which reading state.
#include <QString>
#include <vector>

#include "controltags.h"

// The most characters a reading may still have before it, from where a chunk starts to the end
// of the range.
constexpr int kMaxReadingRest = 0x78000;

struct ChunkPlan {
  enum Action {
    TooLong,   // the rest of the range is too long to be read
    Speak,     // speak from .. chunkEnd
    ActOnTag,  // a voice or audio tag stands right at the start: act on it first
  } action = Speak;
  int chunkEnd = 0;
  TagSpan tag;  // ActOnTag: the tag
};

// Cuts the next chunk from `from`. Without tags the chunk is the rest of the range. With tags it
// ends behind the next pause tag (engine kind 5 only; the older engine keeps them inside), or
// before the next voice or audio tag.
ChunkPlan PlanChunk(const QString& copy, int from, int rangeEnd, bool tagsEnabled, int engineKind);

// What the menus and the toolbar offer.
struct CommandInputs {
  bool reading = false;
  int speakState = 0;
  bool autoScroll = false;
  bool fullScreen = false;
  bool tagsEnabled = false;
  bool canUndo = false;
  bool hasSelection = false;
  bool clipboardHasText = false;
};
struct CommandState {
  int id;
  bool enabled;
  bool checked;
};
std::vector<CommandState> ComputeCommandStates(const CommandInputs& in);
