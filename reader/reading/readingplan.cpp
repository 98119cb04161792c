/*
 * Decides, without touching any widget, where the next spoken chunk of the reading copy ends and
 * which menu and toolbar commands are enabled or checked, from plain values passed in.
 */
#include "readingplan.h"

#include "commands.h"

// Pause tags stay inside the chunk. A voice or audio tag ends the chunk just before itself; if it
// stands right at from, it is acted on, with chunkEnd behind it so the next chunk starts after it.
// Example: from 2 in "ab<audio src="x"/>cd" gives ActOnTag and chunkEnd 18.
ChunkPlan PlanChunk(const QString& copy, int from, int rangeEnd, bool tagsEnabled, int engineKind) {
  ChunkPlan plan;
  if (rangeEnd - from > kMaxReadingRest) {
    plan.action = ChunkPlan::TooLong;
    return plan;
  }
  plan.chunkEnd = rangeEnd;
  if (!tagsEnabled) return plan;
  TagSpan tag;
  if (!FindChunkTag(copy, from, rangeEnd, engineKind, tag)) return plan;
  if (tag.kind == TagPause) {
    plan.chunkEnd = tag.end;
  } else if (tag.start > from) {
    plan.chunkEnd = tag.start;
  } else {
    plan.action = ChunkPlan::ActOnTag;
    plan.chunkEnd = tag.end;
    plan.tag = tag;
  }
  return plan;
}

// Editing and tag commands need the idle state; Auto Scroll and Full Screen can show checked only
// while reading.
std::vector<CommandState> ComputeCommandStates(const CommandInputs& in) {
  const bool idle = !in.reading;
  const bool tags = idle && in.tagsEnabled;
  return {
      {ID_START, idle, false},
      {ID_RESUME, idle, false},
      {ID_STOP, in.reading, false},
      {ID_AUTO_SCROLL, in.reading, in.reading && in.autoScroll},
      {ID_FULL_SCREEN, in.reading, in.reading && in.fullScreen},
      {ID_SKIP_SENTENCE, in.reading && in.speakState == 5, false},
      {ID_JUMP_TO_CURRENT, in.reading && !in.autoScroll, false},
      {ID_UNDO, idle && in.canUndo, false},
      {ID_CUT, idle && in.hasSelection, false},
      {ID_COPY, idle && in.hasSelection, false},
      {ID_DELETE, idle && in.hasSelection, false},
      {ID_PASTE, idle && in.clipboardHasText, false},
      {ID_FIND, idle, false},
      {ID_FIND_NEXT, idle, false},
      {ID_REPLACE, idle, false},
      {ID_PRINT, idle, false},
      {ID_BUILD, idle, false},
      {ID_ENABLE_TAGS, idle, in.tagsEnabled},
      {ID_INSERT_TAGS, tags, false},
      {ID_NEXT_TAG, tags, false},
      {ID_PREVIOUS_TAG, tags, false},
  };
}
