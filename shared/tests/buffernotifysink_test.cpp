/*
 * Tests CBufferNotifySink, which passes the engine's notices to a SpeechListener. The tests cover
 * which notice reaches which listener call, and show that a forgotten listener hears nothing while
 * the finisher still runs. They also cover how byte offsets become UTF-16 word ranges, and how
 * positions in text with pause markup map back to the document text. Recorder logs each listener
 * call as a string, so each case compares a whole log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "buffernotifysink.h"
#include "speechengine.h"

namespace {

class Recorder : public SpeechListener {
 public:
  std::vector<std::string> log;
  void onSpeechStarted() override { log.push_back("started"); }
  void onSpeechFinished() override { log.push_back("finished"); }
  void onSpeechWord(int start, int end) override {
    log.push_back("word " + std::to_string(start) + "-" + std::to_string(end));
  }
  void onSpeechBookmark(int mark) override { log.push_back("bookmark " + std::to_string(mark)); }
};

struct RouteCase {
  const char* what;
  // Passed to the sink's constructor: with false an aborted TextDataDone (second argument 1)
  // reaches nobody, with true only the listener's "finished"; the finisher runs in neither case.
  bool finishesAborted;  // the program's rule
  std::function<void(CBufferNotifySink&)> call;
  std::vector<std::string> expected;
};

TEST(BufferNotifySink, RoutesEachNoticeToTheRequestsListener) {
  // A normal done runs the finisher before the listener hears "finished"; a word at byte 4 of "one
  // two three" is reported as 4-7, the word "two".
  const RouteCase cases[] = {
      {"start", false, [](CBufferNotifySink& s) { s.TextDataStarted(0); }, {"started"}},
      {"done", false, [](CBufferNotifySink& s) { s.TextDataDone(0, 0); }, {"finisher", "finished"}},
      {"aborted, reader and saver", false, [](CBufferNotifySink& s) { s.TextDataDone(0, 1); }, {}},
      {"aborted, word bar", true, [](CBufferNotifySink& s) { s.TextDataDone(0, 1); }, {"finished"}},
      {"bookmark", false, [](CBufferNotifySink& s) { s.BookMark(0, 500); }, {"bookmark 500"}},
      {"word", false, [](CBufferNotifySink& s) { s.WordPosition(0, 4); }, {"word 4-7"}},
  };
  for (const auto& c : cases) {
    Recorder r;
    CBufferNotifySink sink(c.finishesAborted);
    sink.SetWindow(&r);
    sink.SetText("one two three");
    sink.SetFinisher([&r] { r.log.push_back("finisher"); });
    c.call(sink);
    EXPECT_EQ(r.log, c.expected) << c.what;
  }
}

TEST(BufferNotifySink, AListenerThatWentAwayHearsNothing) {
  CBufferNotifySink sink;
  sink.SetText("a b");
  // Notices sent before any listener is set must not fail.
  sink.TextDataStarted(0);  // no listener at all
  int finished = 0;
  sink.SetFinisher([&] { ++finished; });
  {
    Recorder r;
    sink.SetWindow(&r);
    // Forgetting the same pointer that was set means the Recorder can be destroyed at the closing
    // brace with no listener left pointing at it.
    sink.ForgetListener(&r);
    sink.TextDataStarted(0);
    sink.WordPosition(0, 0);
    EXPECT_TRUE(r.log.empty());
  }
  // Completion does not depend on the listener: the finisher runs once even with none.
  sink.TextDataDone(0, 0);  // the file is still completed
  EXPECT_EQ(finished, 1);
}

struct WordCase {
  std::string text;
  std::uint32_t offset;
  int start;
  int end;
};

TEST(BufferNotifySink, WordRangesInUtf16Positions) {
  // Offsets are bytes into the UTF-8 text and results are UTF-16 units: in "été ok" byte 6 is "o"
  // (5 bytes of "été" plus a blank), so 4-6; in the four-byte case byte 5 is "x", after 2 units
  // plus a blank, so 3-4; an offset past the end gives an empty range at the end.
  const WordCase cases[] = {
      {"one two three", 0, 0, 3},
      {"one two three", 8, 8, 13},  // the last word runs to the end
      {"one\r\ntwo", 0, 0, 3},
      // Lines broken by a bare line feed, and tabs, end words too.
      {"one\ntwo three", 0, 0, 3},
      {"one\ttwo", 0, 0, 3},
      {"C:\\\\x y", 0, 0, 2},
      {"\xC3\xA9t\xC3\xA9 ok", 0, 0, 3},       // "été": 5 bytes, 3 characters
      {"\xC3\xA9t\xC3\xA9 ok", 6, 4, 6},
      {"\xF0\x9D\x84\x9E x", 5, 3, 4},          // one character outside the BMP: 2 units
      {"ab", 99, 2, 2},                         // beyond the text
  };
  for (const auto& c : cases) {
    CBufferNotifySink sink;
    sink.SetText(c.text);
    int start = -1, end = -1;
    sink.WordRange(c.offset, &start, &end);
    EXPECT_EQ(start, c.start) << c.text << " @" << c.offset;
    EXPECT_EQ(end, c.end) << c.text << " @" << c.offset;
  }
}

TEST(BufferNotifySink, PositionsBehindPauseMarkupAreToldInTheDocumentText) {
  // Two pause tags, one with a blank before "/>", which counting digits would get wrong.
  const std::string doc = "Hi <pause value=\"500\"/>there <pause value=\"1500\" />you";
  PauseMarkupList pauses;
  // Kind 4 selects the engine directly; the list records where each tag stood and where its markup
  // stands, which the sink needs to shift positions back.
  const std::string spoken = ConvertPauseTagsForKind(4, doc, &pauses);
  Recorder r;
  CBufferNotifySink sink;
  sink.SetWindow(&r);
  sink.SetText(spoken);
  sink.SetPauses(pauses);
  // Offsets are found in the converted text; the expected ranges below are found in the original,
  // so the sink must undo the markup's growth.
  for (const char* word : {"Hi", "there", "you"})
    sink.WordPosition(0, static_cast<std::uint32_t>(spoken.find(word)));
  auto at = [&](const char* word) {
    const int p = static_cast<int>(doc.find(word));
    return "word " + std::to_string(p) + "-" + std::to_string(p + static_cast<int>(std::string(word).size()));
  };
  EXPECT_EQ(r.log, (std::vector<std::string>{at("Hi"), at("there"), at("you")}));
}

}  // namespace
