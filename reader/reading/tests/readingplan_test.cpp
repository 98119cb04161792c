/*
 * Checks PlanChunk and ComputeCommandStates against tables of expected results. PlanChunk takes
 * the text, a start, a range end, whether tags are on and an engine kind. It returns what to do
 * next (Speak, ActOnTag or TooLong) and where that chunk ends. ComputeCommandStates turns a
 * CommandInputs into enabled and checked flags for each command id. Each table row is run in a
 * loop, and the start and kind are streamed into failure messages so a failing row can be found.
 */
#include <gtest/gtest.h>

#include <map>

#include "commands.h"
#include "readingplan.h"

namespace {

TEST(ReadingPlan, ChunksEndAtTags) {
  const QString text = QStringLiteral(
      R"(one <pause value="300"/> two <voice value="V" rate="10" volume="050"/>three<audio src="a.wav"/>)");
  // The first "/>" in the text closes the pause tag, and +2 steps past it: "one " takes 4
  // characters and the tag takes 20, so pauseEnd is 24.
  const int pauseEnd = text.indexOf(QStringLiteral("/>")) + 2;
  const int voiceStart = text.indexOf(QStringLiteral("<voice"));
  // "three" follows the voice tag directly, so its index is also where that tag ends.
  const int voiceEnd = text.indexOf(QStringLiteral("three"));
  const int audioStart = text.indexOf(QStringLiteral("<audio"));
  const int n = text.size();
  // One row per call: the PlanChunk arguments, then the expected action and chunk end.
  struct {
    int from, rangeEnd;
    bool tags;
    int kind;
    ChunkPlan::Action action;
    int chunkEnd;
  } cases[] = {
      {0, n, false, 5, ChunkPlan::Speak, n},                 // tags off: the whole rest
      {0, n, true, 5, ChunkPlan::Speak, pauseEnd},           // newer engine: behind the pause
      {0, n, true, 4, ChunkPlan::Speak, voiceStart},         // older engine keeps the pause
      {pauseEnd, n, true, 5, ChunkPlan::Speak, voiceStart},  // before the voice tag
      {voiceStart, n, true, 5, ChunkPlan::ActOnTag, voiceEnd},
      {voiceEnd, n, true, 5, ChunkPlan::Speak, audioStart},
      {audioStart, n, true, 4, ChunkPlan::ActOnTag, n},
      {audioStart, n - 1, true, 4, ChunkPlan::Speak, n - 1},  // a tag beyond the range is text
      {0, 3, true, 5, ChunkPlan::Speak, 3},
  };
  for (const auto& c : cases) {
    const ChunkPlan p = PlanChunk(text, c.from, c.rangeEnd, c.tags, c.kind);
    EXPECT_EQ(p.action, c.action) << c.from << " kind " << c.kind;
    EXPECT_EQ(p.chunkEnd, c.chunkEnd) << c.from << " kind " << c.kind;
  }
}

TEST(ReadingPlan, RestLimit) {
  // The kMaxReadingRest + 10 characters hold no tags, so only the length of the range decides the
  // action.
  const QString text(kMaxReadingRest + 10, u'a');
  EXPECT_EQ(PlanChunk(text, 0, kMaxReadingRest, false, 5).action, ChunkPlan::Speak);
  EXPECT_EQ(PlanChunk(text, 0, kMaxReadingRest + 1, false, 5).action, ChunkPlan::TooLong);
  // The limit holds for the rest of the range, however short the chunk would be.
  QString tagged = QStringLiteral(R"(a<pause value="5"/>)") + text;
  // The 19-character prefix puts the tag's end at 19, but the rest from 0 is kMaxReadingRest + 29
  // characters, which is over the limit.
  EXPECT_EQ(PlanChunk(tagged, 0, tagged.size(), true, 5).action, ChunkPlan::TooLong);
  // From 29 the rest is exactly kMaxReadingRest, which the first check shows is still speakable.
  EXPECT_EQ(PlanChunk(tagged, 29, tagged.size(), true, 5).action, ChunkPlan::Speak);
}

TEST(ReadingPlan, CommandStates) {
  // Collects id to (enabled, checked). Looking up an id the result lacks through m[id] inserts
  // (false, false), so a missing command reads as disabled and unchecked.
  auto states = [](const CommandInputs& in) {
    std::map<int, std::pair<bool, bool>> m;
    for (const CommandState& s : ComputeCommandStates(in)) m[s.id] = {s.enabled, s.checked};
    return m;
  };
  CommandInputs idle;
  idle.tagsEnabled = true;
  idle.canUndo = true;
  idle.clipboardHasText = true;
  auto m = states(idle);
  for (int id : {ID_START, ID_RESUME, ID_FIND, ID_FIND_NEXT, ID_REPLACE, ID_PRINT, ID_BUILD,
                 ID_ENABLE_TAGS, ID_INSERT_TAGS, ID_NEXT_TAG, ID_PREVIOUS_TAG, ID_UNDO, ID_PASTE})
    EXPECT_TRUE(m[id].first) << id;
  for (int id : {ID_STOP, ID_AUTO_SCROLL, ID_FULL_SCREEN, ID_SKIP_SENTENCE, ID_JUMP_TO_CURRENT,
                 ID_CUT, ID_COPY, ID_DELETE})
    EXPECT_FALSE(m[id].first) << id;
  EXPECT_TRUE(m[ID_ENABLE_TAGS].second);
  // Only the tags flag changes, so the two checks below isolate its effect on inserting tags and
  // on the Enable Tags check mark.
  idle.tagsEnabled = false;
  m = states(idle);
  EXPECT_FALSE(m[ID_INSERT_TAGS].first);
  EXPECT_FALSE(m[ID_ENABLE_TAGS].second);

  // Skip Sentence is enabled only for speakState 5. Jump to Current is off only while auto scroll
  // is on. The Auto Scroll check mark follows autoScroll.
  struct {
    int speakState;
    bool autoScroll;
    bool skip, jump, autoChecked;
  } reading[] = {
      {5, false, true, true, false},
      {5, true, true, false, true},
      {4, false, false, true, false},
  };
  for (const auto& r : reading) {
    CommandInputs in = idle;
    in.reading = true;
    in.tagsEnabled = true;
    // A selection is set so the cut check below shows that reading disables it even with something
    // selected.
    in.hasSelection = true;
    in.speakState = r.speakState;
    in.autoScroll = r.autoScroll;
    m = states(in);
    EXPECT_EQ(m[ID_SKIP_SENTENCE].first, r.skip);
    EXPECT_EQ(m[ID_JUMP_TO_CURRENT].first, r.jump);
    EXPECT_EQ(m[ID_AUTO_SCROLL].second, r.autoChecked);
    EXPECT_TRUE(m[ID_STOP].first);
    EXPECT_TRUE(m[ID_AUTO_SCROLL].first);
    for (int id : {ID_START, ID_RESUME, ID_UNDO, ID_CUT, ID_PASTE, ID_FIND, ID_PRINT, ID_BUILD,
                   ID_ENABLE_TAGS, ID_INSERT_TAGS, ID_NEXT_TAG})
      EXPECT_FALSE(m[id].first) << id;
  }
}

}  // namespace
